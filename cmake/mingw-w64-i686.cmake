# Cross build for Windows (x86) with Debian's mingw-w64 compilers (g++-mingw-w64-i686, libz-mingw-w64-dev).
#   cmake -S src/loader/windows -B BUILD -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DV_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${DV_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DV_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${DV_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${DV_MINGW_TRIPLET}-objdump)

# Plain binary64 arithmetic in SSE2 registers, as on x64 (the height query's predicates need it; x87 would round
# differently), and no assumption about the stack alignment of the caller.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
