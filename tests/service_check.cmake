# Installs the build into a scratch prefix and checks the service there: the
# unit template names the program and the environment file of that prefix,
# the man page names both, `systemd-analyze verify` finds nothing to say about garland@tty1 (an
# ExecStart that is not there, a key it does not know, a man page in
# Documentation= that is not installed), and `systemd-analyze security`
# rates the unit's exposure 2.0 or lower while it keeps what the show needs.
cmake_policy(VERSION 3.25)
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT SYSTEMD_ANALYZE)
  message("systemd-analyze is not installed: the unit is not verified")
  return()
endif()
set(prefix "${BUILD_DIR}/service-check")
include("${CMAKE_CURRENT_LIST_DIR}/scratch_install.cmake")
scratch_install("${prefix}")
set(unit "${prefix}/lib/systemd/system/garland@.service")
foreach(f "${unit}" "${prefix}/etc/default/garland" "${prefix}/lib/sysusers.d/garland.conf"
          "${prefix}/lib/tmpfiles.d/garland.conf")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "missing from the install tree: ${f}")
  endif()
endforeach()
file(STRINGS "${unit}" lines REGEX "^(ExecStart|EnvironmentFile)=")
set(expected "EnvironmentFile=-${prefix}/etc/default/garland;ExecStart=${prefix}/bin/garland $GARLAND_OPTS")
if(NOT lines STREQUAL expected)
  message(FATAL_ERROR "the unit does not name the installed program and options: ${lines}")
endif()
file(READ "${prefix}/share/man/man1/garland.1" page)
foreach(f "${unit}" "${prefix}/etc/default/garland")
  string(FIND "${page}" "${f}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed man page does not name ${f}")
  endif()
endforeach()
# The instance for the first console; the man page comes from the prefix.
set(ENV{MANPATH} "${prefix}/share/man")
execute_process(COMMAND "${SYSTEMD_ANALYZE}" verify "${prefix}/lib/systemd/system/garland@tty1.service"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify garland@tty1.service: ${status}\n${out}${err}")
endif()
# The exposure, in tenths (--threshold): the sandbox holds. The settings
# that would take from garland what it needs stay off: RestrictRealtime
# (--realtime), PrivateUsers (the group lp of the ports), PrivateNetwork
# (olad on the loopback), PrivateDevices (the ports and the sound card),
# ProcSubset=pid (/proc/locks).
execute_process(COMMAND "${SYSTEMD_ANALYZE}" security --offline=yes --threshold=20 --json=short "${unit}"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  execute_process(COMMAND "${SYSTEMD_ANALYZE}" security --offline=yes "${unit}" OUTPUT_VARIABLE table)
  message(FATAL_ERROR "systemd-analyze security rates the unit over 2.0: ${status}\n${table}${err}")
endif()
string(JSON count LENGTH "${report}")
math(EXPR last "${count} - 1")
set(open "")
foreach(i RANGE ${last})
  string(JSON name GET "${report}" ${i} name)
  string(JSON exposure GET "${report}" ${i} exposure)
  if(NOT exposure STREQUAL "null" AND NOT exposure STREQUAL "")
    list(APPEND open "${name}")
  endif()
endforeach()
foreach(needed RestrictRealtime= PrivateUsers= PrivateNetwork= PrivateDevices= ProcSubset=)
  if(NOT needed IN_LIST open)
    message(FATAL_ERROR "the unit sets ${needed}, which takes from garland what it needs")
  endif()
endforeach()
file(STRINGS "${unit}" allowed REGEX "^DeviceAllow=")
foreach(device "char-ppdev rw" "char-gpiochip rw" "/dev/%I rw" "char-alsa rw")
  if(NOT "DeviceAllow=${device}" IN_LIST allowed)
    message(FATAL_ERROR "the unit's devices leave out ${device}: ${allowed}")
  endif()
endforeach()
file(REMOVE_RECURSE "${prefix}")
