# The package's maintainer scripts reload the device rules when udev is there and never fail
# the installation or removal when it is not, or when it refuses (a container, a chroot).
#   cmake -DSCRIPTS=<packaging/debian> -DWORK=<scratch dir> -P ...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/working ${WORK}/failing ${WORK}/none)
# Stub udevadm programs, alone on PATH: one records its calls and succeeds, one fails like udev
# outside a boot, and "none" has no udevadm at all.
file(WRITE ${WORK}/working/udevadm "#!/bin/sh\necho \"$*\" >> ${WORK}/calls\n")
file(WRITE ${WORK}/failing/udevadm "#!/bin/sh\necho 'Failed to send reload request' >&2\nexit 1\n")
file(CHMOD ${WORK}/working/udevadm ${WORK}/failing/udevadm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(failures "")
# script | argument | udevadm stub | udevadm calls expected ('+' between them)
set(cases
    "postinst|configure|working|control --reload-rules+trigger --subsystem-match=hidraw --action=change"
    "postinst|configure|failing|"
    "postinst|configure|none|"
    "postinst|abort-upgrade|working|"
    "postrm|remove|working|control --reload-rules"
    "postrm|purge|failing|"
    "postrm|upgrade|working|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 script)
  list(GET fields 1 argument)
  list(GET fields 2 stub)
  list(GET fields 3 want)
  string(REPLACE "+" ";" want "${want}")
  file(REMOVE ${WORK}/calls)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/${stub}
                          /bin/sh -e ${SCRIPTS}/${script} ${argument}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(calls "")
  if(EXISTS ${WORK}/calls)
    file(STRINGS ${WORK}/calls calls)
  endif()
  if(NOT rc EQUAL 0 OR NOT "${calls}" STREQUAL "${want}")
    string(APPEND failures "\n${script} ${argument} with ${stub} udevadm: exit ${rc}, calls '${calls}' (want '${want}') ${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
