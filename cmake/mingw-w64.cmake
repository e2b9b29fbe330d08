# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, for std::thread), run under wine:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Programs are linked statically, so they need no DLL of the compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVT7_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVT7_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT7_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KVT7_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVT7_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery start the programs through wine.
find_program(KVT7_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KVT7_WINE})
