# Cross build for Windows (AMD64) with Debian's mingw-w64 compilers (g++-mingw-w64-x86-64, libz-mingw-w64-dev).
#   cmake -S src/loader/windows -B BUILD -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(DV_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${DV_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DV_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${DV_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${DV_MINGW_TRIPLET}-objdump)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
