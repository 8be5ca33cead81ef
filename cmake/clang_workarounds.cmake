# clang 16 with libstdc++ 12: <expected> is only declared when __cpp_concepts >= 202002L, which
# clang 16 supports but does not yet advertise (it reports 201907L). Advertise it, so that the
# fuzz build (clang only: libFuzzer) compiles the same sources as g++. Remove with clang >= 19.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
endif()
