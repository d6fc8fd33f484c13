# Makes shared test media with the ffmpeg program, once per test run (a CTest
# fixture): cmake -DOUT=<folder> -DFILES=<name>|<ffmpeg arguments>@... -P makemedia.cmake
# Each file is written under a temporary name first, so a reader never sees half a file.
find_program(FFMPEG ffmpeg REQUIRED)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
string(REPLACE "@" ";" FILES "${FILES}")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 args)
  separate_arguments(args UNIX_COMMAND "${args}")
  get_filename_component(ext "${name}" EXT)
  execute_process(
    COMMAND "${FFMPEG}" -nostdin -hide_banner -v error -y ${args} "${OUT}/part${ext}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}: ${status}")
  endif()
  file(RENAME "${OUT}/part${ext}" "${OUT}/${name}")
endforeach()
