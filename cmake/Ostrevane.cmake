# Helpers shared by every subsystem folder.

# ost_object_library(NAME SOURCES ... [LIBS ...] [PCH ...])
# Subsystem code is built as object libraries so that objects holding only
# start-up registrations (file-scope initialisers) always reach the program.
function(ost_object_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PCH" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(A_PCH)
    target_precompile_headers(${name} PRIVATE ${A_PCH})
  endif()
  if(OST_UNITY_LIBRARIES)
    ost_unity_batches(${name} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt ${A_SOURCES})
  endif()
  if(OST_FUZZ AND name IN_LIST OST_FUZZ_STEERED)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# ost_unity_batches(TARGET BASE SKIPFILE SOURCES ...)
# Compiles TARGET a few source files at a time (CMake unity batches): the Qt,
# standard and project headers those files share are parsed once per batch
# instead of once per file. SOURCES named in SKIPFILE (paths relative to BASE)
# are compiled on their own.
function(ost_unity_batches target base skipfile)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  file(STRINGS ${skipfile} skip REGEX "^[^#]")
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${base} ${abs})
    if(rel IN_LIST skip)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()


# ost_test_registrations(TARGET LIBS ...)
# Compiles the registrations the program's start-up makes for the floors a
# test program links (tests/floorregistrations.h) into TARGET: a generated
# source names each program library of LIBS as OST_TEST_LINKS_<library>
# before it includes tests/floorregistrations.cpp (the target's other sources
# keep their flags).
function(ost_test_registrations target)
  set(content "")
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^ost_[a-z_]+$")
      string(APPEND content "#define OST_TEST_LINKS_${lib}\n")
    endif()
  endforeach()
  string(APPEND content "#include \"tests/floorregistrations.cpp\"\n")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_floorregistrations.cpp)
  file(GENERATE OUTPUT ${generated} CONTENT "${content}")
  target_sources(${target} PRIVATE ${generated})
  set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# ost_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [FIXTURES ...] [LOCKS ...])
# One GoogleTest executable; its cases are registered with CTest one by one.
# Every executable runs in a private home folder of its own. FIXTURES names
# CTest fixtures (such as shared test media) every case needs; LOCKS names
# resources no two cases of a run may use at once (CTest RESOURCE_LOCK).
function(ost_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;ENV;FIXTURES;LOCKS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/privatehome_env.cpp
                         ${PROJECT_SOURCE_DIR}/tests/floorregistrations_env.cpp)
  ost_test_registrations(${name} ${A_LIBS})
  # The labels asan and tsan put the program into the AddressSanitizer and
  # ThreadSanitizer runs (see ost_sanitizer_groups).
  foreach(sanitizer asan tsan)
    if(sanitizer IN_LIST A_LABELS)
      set_property(GLOBAL APPEND PROPERTY OST_${sanitizer}_PROGRAMS ${name})
    endif()
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  if(OST_UNITY_TESTS)
    ost_unity_batches(${name} ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/unity-skip.txt ${A_SOURCES})
  endif()
  set(props "")
  if(A_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${A_FIXTURES}")
  endif()
  if(A_LOCKS)
    list(APPEND props RESOURCE_LOCK "${A_LOCKS}")
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "OST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${A_ENV})
  # Test discovery passes a list-valued ENVIRONMENT on as its first entry only,
  # so each case is started through env(1) with the whole environment.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  include(GoogleTest)
  # Listing the cases takes a moment; a sanitizer build on a busy machine
  # takes many times that.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 300
    TEST_LIST ${name}_TESTS
    PROPERTIES ${props} TIMEOUT 300)
  # The discovery writes each property value as separate words, so a list of
  # labels would lose all but its first: the labels are given to the cases by
  # a file CTest reads after the discovered ones.
  if(A_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# ost_webengine_test(NAME SOURCES ...): a test program of the program's
# windows on the real web engine, on an X server of its own (label gui), with
# its screenshots in its build folder.
function(ost_webengine_test name)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets Network Test WebEngineWidgets)
  ost_test(${name}
    SOURCES ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/ui/main.cpp
    LIBS ${OST_PROGRAM_LIBS} Qt5::Widgets Qt5::Network Qt5::Test Qt5::WebEngineWidgets
    LABELS gui)
  target_compile_definitions(${name} PRIVATE OST_GUI_TESTS OST_WEBENGINE_TESTS
                             OST_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# ost_library_fuzz(NAME SOURCES ... [LIBS ...] [DEFINES ...] [SEEDS folder] [TIME seconds])
# A libFuzzer run linked with subsystem libraries (object libraries, like the
# tests), built only where OST_FUZZ is on. The test NAME (label fuzz) fuzzes
# for TIME seconds (default 20) into a corpus folder in the build folder; the
# committed SEEDS folder (kept crash inputs and hand-made cases) is read as a
# second corpus, so every run replays them first. The program runs in a
# private home folder and with the offscreen platform, like the tests.
# A crash input found locally is kept by copying it into the SEEDS folder.
function(ost_library_fuzz name)
  if(NOT OST_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SEEDS;TIME" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT A_TIME)
    set(A_TIME 20)
  endif()
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/privatehome_env.cpp)
  ost_test_registrations(${name} ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
                                             ${PROJECT_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_DEFINES)
    target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(seeds "")
  if(A_SEEDS)
    set(seeds ${A_SEEDS})
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${A_TIME} -timeout=10 -rss_limit_mb=3072 -print_final_stats=1
                   ${corpus} ${seeds})
  math(EXPR limit "${A_TIME} * 6 + 60")
  # Built with AddressSanitizer, these runs belong to its group too.
  set_property(GLOBAL APPEND PROPERTY OST_asan_PROGRAMS ${name})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;asan" TIMEOUT ${limit}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# ost_sanitizer_groups(): one target a sanitizer, ost_asan_programs and
# ost_tsan_programs, that builds every program labelled asan or tsan; called
# once, after every test folder. scripts/test builds these targets in its
# sanitizer folders and runs the tests of the same label there, so a program
# joins (or leaves) a sanitizer run by its label alone.
function(ost_sanitizer_groups)
  foreach(sanitizer asan tsan)
    get_property(programs GLOBAL PROPERTY OST_${sanitizer}_PROGRAMS)
    add_custom_target(ost_${sanitizer}_programs)
    if(programs)
      add_dependencies(ost_${sanitizer}_programs ${programs})
    endif()
  endforeach()
endfunction()
