# The build of VOSTANE_PRINTING_ONLY (preset windows): the print spooler and the printing bridge,
# with their tests under tests/windows, which builds its own GoogleTest.
if(VOSTANE_TESTS)
  enable_testing()
endif()
add_subdirectory(${PROJECT_SOURCE_DIR}/platform/spooler ${PROJECT_BINARY_DIR}/platform/spooler)
add_subdirectory(${PROJECT_SOURCE_DIR}/src/printing ${PROJECT_BINARY_DIR}/src/printing)
if(VOSTANE_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${PROJECT_BINARY_DIR}/tests/windows)
endif()
