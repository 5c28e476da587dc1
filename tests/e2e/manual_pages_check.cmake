# Renders each manual page in PAGES with groff, every warning turned on;
# any warning (a misspelt macro, a bad escape, a line that cannot be set)
# fails the test.
find_program(GROFF groff REQUIRED)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${page}
                  RESULT_VARIABLE code ERROR_VARIABLE warnings OUTPUT_QUIET)
  if(NOT code EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page}: groff exited with ${code}:\n${warnings}")
  endif()
endforeach()
