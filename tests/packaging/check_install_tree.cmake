# Installs the build into a fresh DESTDIR with the package's prefix and compares the files with
# the expected list; then checks that the installed program runs and that every icon has the
# size its folder names.
#   cmake -DBUILD=<build dir> -DEXPECTED=<list> -DWORK=<scratch dir> -DVERSION=<x.y.z.w> -P ...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
file(STRINGS ${EXPECTED} expected)
list(SORT found)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${found})
set(extra ${found})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " missing)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "install tree differs from ${EXPECTED}\nmissing:\n  ${missing}\nnot expected:\n  ${extra}")
endif()

execute_process(COMMAND ${WORK}/usr/bin/VareredaduzudEvavDlg --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^VareredaduzudEvavDlg ${VERSION}\n")
  message(FATAL_ERROR "the installed program does not answer --version (${rc}): ${out}")
endif()

# A PNG's width and height are the big-endian words at bytes 16 and 20.
foreach(path IN LISTS found)
  if(path MATCHES "/hicolor/([0-9]+)x([0-9]+)/apps/.*\\.png$")
    set(folder_width ${CMAKE_MATCH_1})
    set(folder_height ${CMAKE_MATCH_2})
    file(READ ${WORK}/${path} header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING ${header} 0 8 w)
    string(SUBSTRING ${header} 8 8 h)
    math(EXPR width "0x${w}")
    math(EXPR height "0x${h}")
    if(NOT width EQUAL folder_width OR NOT height EQUAL folder_height)
      message(FATAL_ERROR "${path} is ${width}x${height}")
    endif()
  endif()
endforeach()
message(STATUS "install tree matches ${EXPECTED}")
