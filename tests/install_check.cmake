# Installs the build into a scratch prefix and checks that the tree holds the
# program, the man page (naming the demo files where they are installed) and
# the demo files.
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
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
file(READ "${prefix}/share/man/man1/garland.1" page)
string(FIND "${page}" "${prefix}/share/garland/" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed man page does not name ${prefix}/share/garland/")
endif()
file(REMOVE_RECURSE "${prefix}")
