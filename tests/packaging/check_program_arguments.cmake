# Runs the programs as a user would, without a display: --help and --version answer on stdout
# with exit code 0; a bad option is one line on stderr with exit code 2.
#   cmake "-DPROGRAMS=<station>;<records tool>" -DVERSION=<x.y.z.w> -P ...
cmake_minimum_required(VERSION 3.25)
set(failures "")
function(expect program args code out_regex err_regex)
  get_filename_component(name ${program} NAME)
  string(REPLACE "@" ";" argv "${args}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${program} ${argv}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT "${rc}" STREQUAL "${code}" OR NOT out MATCHES "${out_regex}" OR NOT err MATCHES "${err_regex}")
    set(failures "${failures}\n${name} ${args}: exit ${rc} (want ${code})\n  stdout: ${out}\n  stderr: ${err}"
        PARENT_SCOPE)
  endif()
endfunction()

list(GET PROGRAMS 0 station)
string(REPLACE "." "\\." version "${VERSION}")
set(see_help "; see 'VareredaduzudEvavDlg --help'\n$")
# arguments ('@' between them) | exit code | stdout | stderr
expect(${station} "--help" 0 "^Usage: VareredaduzudEvavDlg .*STATION_HEAD=sim.*STATION_SIM_LAYOUT.*STATION_SCREENSHOT" "^$")
expect(${station} "-h" 0 "^Usage: VareredaduzudEvavDlg " "^$")
expect(${station} "--version" 0 "^VareredaduzudEvavDlg ${version}\n" "^$")
expect(${station} "logo@--no-such-option" 2 "^$" "^VareredaduzudEvavDlg: unknown option '--no-such-option'${see_help}")
expect(${station} "--exchange-log" 2 "^$" "^VareredaduzudEvavDlg: option --exchange-log needs a FILE${see_help}")

# The records tool, where it is built, answers --help and --version with exit code 0 too.
list(LENGTH PROGRAMS count)
if(count GREATER 1)
  list(GET PROGRAMS 1 records)
  expect(${records} "--help" 0 "." "")
  expect(${records} "--version" 0 "${version}" "")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
