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
