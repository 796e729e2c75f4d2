# One switch for the sanitizer builds that scripts/test offers.
if(STATION_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(STATION_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT STATION_SANITIZE STREQUAL "")
  message(FATAL_ERROR "STATION_SANITIZE must be empty, 'asan' or 'tsan'")
endif()
if(NOT STATION_SANITIZE STREQUAL "")
  # Later on the command line than the build type's -O2 -g, so these win: the sanitizers'
  # reports need line tables only, and -O1 -g1 compiles a Qt source in half the time.
  add_compile_options(-O1 -g1)
endif()
