# Installs the build into a scratch prefix and checks that the tree holds the
# program with its OLA helper, the man page (naming the demo files where they
# are installed) and the demo files.
set(prefix "${BUILD_DIR}/install-check")
include("${CMAKE_CURRENT_LIST_DIR}/scratch_install.cmake")
scratch_install("${prefix}")
foreach(f bin/garland share/man/man1/garland.1 share/garland/data_1.qz4
          share/garland/speed.qz4 share/garland/times.qz4)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "missing from the install tree: ${f}")
  endif()
endforeach()
file(READ "${prefix}/share/garland/data_1.qz4" show HEX)
string(LENGTH "${show}" hexLength)
if(NOT hexLength EQUAL 228)
  message(FATAL_ERROR "the installed demo show is not the 114-byte base show")
endif()
# The installed program finds its OLA helper: with nothing listening on the
# port it gets as far as asking olad (and ends with EX_TEMPFAIL).
file(GLOB module "${prefix}/lib*/garland/garland-ola" "${prefix}/lib*/*/garland/garland-ola")
if(NOT module)
  message(FATAL_ERROR "missing from the install tree: the OLA helper garland-ola")
endif()
# Under the emulator the program cannot start its helper (nothing hands a
# program it starts to the emulator): that road is checked natively.
if(NOT EMULATOR)
  execute_process(COMMAND "${prefix}/bin/garland" --output=ola --ola-port=9
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 75 OR NOT errors MATCHES "cannot reach olad on 127.0.0.1 port 9")
    message(FATAL_ERROR "the installed program did not reach for olad: ${status} ${errors}")
  endif()
endif()
file(READ "${prefix}/share/man/man1/garland.1" page)
string(FIND "${page}" "${prefix}/share/garland/" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed man page does not name ${prefix}/share/garland/")
endif()
file(REMOVE_RECURSE "${prefix}")
