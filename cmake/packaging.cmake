# The Debian packages of `make package` (CPack's DEB generator):
#   garland      the program, the man page, the demo show, the service
#   garland-ola  the OLA helper program, with the libraries dpkg-shlibdeps finds
# Built from the preset `package` (prefix /usr, no tests), so that the
# program finds its OLA helper where the package puts it.

set(GARLAND_MAINTAINER "garland developers <garland@garland.example.org>")

# What only the packages carry: the README, the copyright and a changelog
# for each package, the README and the changelog compressed as Debian's
# tools do it.
set(GARLAND_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc)
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component garland ola)
  set(package garland)
  if(component STREQUAL "ola")
    set(package garland-ola)
  endif()
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${GARLAND_DOC_DIR}/${package} COMPONENT ${component})
endforeach()
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/README.md
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/README.md.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/README.md.gz DESTINATION ${GARLAND_DOC_DIR}/garland
        COMPONENT garland)
install(FILES packaging/garland.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME garland COMPONENT garland)

# Debian's binaries carry no .comment section (the compiler's name): it goes
# after CPack's strip, from each installed binary.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy (binutils) for the target is needed to build the packages")
endif()
foreach(binary "garland:${CMAKE_INSTALL_BINDIR}/garland"
               "ola:${CMAKE_INSTALL_LIBDIR}/garland/garland-ola")
  string(REPLACE ":" ";" binary "${binary}")
  list(GET binary 0 component)
  list(GET binary 1 path)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\"
                                COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component})
endforeach()

# The maintainer scripts name the files where this build installs them.
set(GARLAND_DEMO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/garland)
set(scripts ${PROJECT_BINARY_DIR}/packaging/scripts)
configure_file(packaging/postinst.in ${scripts}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
configure_file(packaging/prerm ${scripts}/prerm COPYONLY)
configure_file(packaging/postrm ${scripts}/postrm COPYONLY)
set(conffile ${GARLAND_ENV_DIR}/garland)
if(NOT IS_ABSOLUTE ${conffile})
  set(conffile ${CMAKE_INSTALL_PREFIX}/${conffile})
endif()
file(WRITE ${scripts}/conffiles "${conffile}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME garland)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${GARLAND_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GARLAND_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL garland ola)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_GARLAND_PACKAGE_NAME garland)
set(CPACK_DEBIAN_GARLAND_PACKAGE_SECTION misc)
# The environment file's default is the OLA output: apt installs its helper
# along, and without it the service stops at once with a message that names
# the package.
set(CPACK_DEBIAN_GARLAND_PACKAGE_RECOMMENDS "garland-ola")
# The sound output loads libasound itself, out of sight of the shared
# library dependencies. The postinst makes the user garland with
# systemd-sysusers, of systemd or on its own.
set(CPACK_DEBIAN_GARLAND_PACKAGE_DEPENDS
    "libasound2t64 | libasound2, systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_GARLAND_PACKAGE_CONTROL_EXTRA
    ${scripts}/conffiles ${scripts}/postinst ${scripts}/prerm ${scripts}/postrm)
set(CPACK_COMPONENT_GARLAND_DESCRIPTION
    "light garland of four lamps on a text console
garland drives a decorative light garland of four lamps through a PC
parallel port (ppdev). It is a full-screen text-mode program for the Linux
console and terminals: the show starts by itself and loops, and the
operator changes its speed and port and edits it in a fragment editor.

The package holds the program, its man page, a demo show, and the service
garland@.service that runs the show on a virtual console from boot. The
lamps through the Open Lighting Architecture need the package garland-ola.")

set(CPACK_DEBIAN_OLA_PACKAGE_NAME garland-ola)
set(CPACK_DEBIAN_OLA_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_OLA_PACKAGE_DEPENDS "garland (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_OLA_PACKAGE_RECOMMENDS "ola")
set(CPACK_COMPONENT_OLA_DESCRIPTION
    "light garland of four lamps on a text console - OLA output
garland drives a decorative light garland of four lamps from a text
console. This package adds the output through the Open Lighting
Architecture: with garland --output=ola the lamps are the first channels of
a DMX universe that olad sends on to a DMX interface or a lighting network.")

# The packages of a cross build are for the target's architecture:
# dpkg-shlibdeps reads the target's libraries (DEB_HOST_ARCH, set when cpack
# runs) and finds the OLA library in the sysroot, where libola1's own shlibs
# file (DEBIAN/shlibs) names the package that holds it.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
                  OUTPUT_VARIABLE GARLAND_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GARLAND_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${GARLAND_ARM64_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/cross.cmake "set(ENV{DEB_HOST_ARCH} ${GARLAND_DEB_ARCH})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cross.cmake)
endif()

include(CPack)
