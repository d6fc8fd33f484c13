# Turns HTML files into PDF files of the same names in OUT with LibreOffice:
#   cmake -DSOFFICE=<soffice> -DPROFILE=<folder> -DOUT=<folder> -DINPUTS=<a.html|b.html> -P topdf.cmake
# The sources are read as Writer documents (not web pages), which keeps their
# headings, tables and fonts. Fails when a PDF is not made.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
file(MAKE_DIRECTORY ${OUT})
set(expected "")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(REMOVE ${OUT}/${name}.pdf)
  list(APPEND expected ${OUT}/${name}.pdf)
endforeach()
execute_process(
  COMMAND ${SOFFICE} --headless --norestore --nologo "-env:UserInstallation=file://${PROFILE}"
          "--infilter=HTML (StarWriter)" --convert-to pdf:writer_pdf_Export --outdir ${OUT} ${INPUTS}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 900)
foreach(pdf IN LISTS expected)
  if(NOT EXISTS ${pdf})
    message(FATAL_ERROR "LibreOffice did not make ${pdf} (${result}):\n${output}\n${errors}")
  endif()
endforeach()
