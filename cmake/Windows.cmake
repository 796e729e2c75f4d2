# The Windows build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake): the Qt-free libraries and
# their tests only, GoogleTest built from Debian's sources, the tests run under wine64.
set(STATION_CORE_ONLY ON CACHE BOOL "" FORCE)

# Debian's googletest package ships the sources; the host's libgtest is of no use here.
set(STATION_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Debian's wine64 keeps its loader out of PATH. The prefix lives in the build folder; Wine
  # prints nothing of its own and needs no display for console programs.
  find_program(STATION_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(STATION_WINE64)
    set(STATION_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${STATION_WINEPREFIX}
        WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${STATION_WINE64})
  else()
    message(WARNING "wine64 not found: the Windows tests are built but cannot run here")
  endif()
endif()

# GCC 12's -Wrestrict misfires inside libstdc++'s string concatenation at -O2 (GCC bug 105329).
add_compile_options(-Wno-restrict)
