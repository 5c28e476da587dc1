# Runs the cardtool binary and checks its exit codes: 2 for a bad command
# line, 1 for a file that cannot be verified.
execute_process(COMMAND ${CARDTOOL} RESULT_VARIABLE usage_code OUTPUT_QUIET ERROR_QUIET)
if(NOT usage_code EQUAL 2)
  message(FATAL_ERROR "cardtool without a command exited with ${usage_code}, not 2")
endif()
execute_process(COMMAND ${CARDTOOL} verify no-such-file.dat RESULT_VARIABLE verify_code
                OUTPUT_VARIABLE verify_out ERROR_QUIET)
if(NOT verify_code EQUAL 1 OR NOT verify_out MATCHES "no-such-file.dat: cannot be opened")
  message(FATAL_ERROR "cardtool verify of a missing file: ${verify_code}, ${verify_out}")
endif()
# Standard output on a full disk: exit code 1 and the reason, whatever the
# command (the help text, and an export of a card file made here).
set(work ${CMAKE_CURRENT_BINARY_DIR}/cardtool_exit_codes)
file(REMOVE_RECURSE ${work})
file(WRITE ${work}/in.csv "\"adams\",\"ann\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n")
execute_process(COMMAND ${CARDTOOL} import ${work}/in.csv ${work}/cards RESULT_VARIABLE import_code
                OUTPUT_QUIET ERROR_QUIET)
if(NOT import_code EQUAL 0)
  message(FATAL_ERROR "cardtool import into ${work}/cards exited with ${import_code}")
endif()
foreach(command "--help" "export;${work}/cards" "list;${work}/cards")
  execute_process(COMMAND ${CARDTOOL} ${command} OUTPUT_FILE /dev/full RESULT_VARIABLE full_code
                  ERROR_VARIABLE full_err)
  if(NOT full_code EQUAL 1 OR NOT full_err MATCHES "cardtool: standard output: No space left on device\n$")
    message(FATAL_ERROR "cardtool ${command} onto a full disk: ${full_code}, ${full_err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
