# Test programs that need a print spooler with queues. On Linux each runs under tests/with-cups,
# which starts a private CUPS scheduler with raw queues that capture their jobs (exit 77, a skip,
# when not root). In the Windows build the lane runs the whole test set under one such scheduler,
# so there they are plain test programs.
function(vostane_spooler_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} spooler_test_support GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  vostane_warnings(${name})
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/with-cups $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()
