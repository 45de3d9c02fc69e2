# Runs the tool example of the guide in an empty folder and compares what it prints with the
# output the guide shows.  cmake -DEXAMPLE=... -DTOOL=... -DWORK=... -P tool_example_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{SORVEL} ${TOOL})
execute_process(COMMAND bash ${EXAMPLE}/movies.sh WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(READ ${EXAMPLE}/movies.expected expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "status ${status}\nexpected:\n${expected}\nprinted:\n${output}\n${errors}")
endif()
