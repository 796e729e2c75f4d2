# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# posix thread model, which std::thread, std::mutex and std::condition_variable need).
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Only the Qt-free libraries and their tests are built there (STATION_CORE_ONLY).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STATION_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STATION_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STATION_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${STATION_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STATION_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime, libstdc++ and winpthreads linked in: each .exe runs alone, no DLL search.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The test programs run under wine64: see cmake/Windows.cmake.
