# Cross-compiling for 64-bit Windows with mingw-w64. The posix flavour of the compiler: the win32
# one has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: under Wine a missing DLL fails silently (exit status 53).
# --allow-multiple-definition: in C++23 mode GCC 12 emits std::type_info::operator== inline, and
# mingw's static libstdc++ defines it too (GCC bug 110572, fixed in GCC 14); drop it with GCC 14.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# Test programs run under Wine.
find_program(VOSTANE_WINE wine)
if(VOSTANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTANE_WINE})
endif()
