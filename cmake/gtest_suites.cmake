# Writes a ctest file with one test per gtest suite of a test program (the program runs
# that suite's tests in one process), from the program's own list of its tests.
# In: PROGRAM (the built test program), OUT (the ctest file to write), TIMEOUT (seconds a
# suite may take).
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot; a parameterised
  # suite's carries a comment after it. Test names are indented under their suite.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND tests "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND tests "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
if(tests STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests named no suite:\n${listing}")
endif()
file(WRITE "${OUT}" "${tests}")
