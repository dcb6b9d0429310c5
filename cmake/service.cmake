# The service of an unattended garland: the unit template garland@.service,
# its environment file, and the sysusers.d and tmpfiles.d files of the user
# garland and its show directory. Paths follow the install prefix, also one
# given to `cmake --install --prefix` only.

set(GARLAND_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the unit template goes, relative to the prefix or absolute")
set(GARLAND_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING "Where the sysusers.d file goes")
set(GARLAND_TMPFILES_DIR "lib/tmpfiles.d" CACHE STRING "Where the tmpfiles.d file goes")
# The environment file: under /etc for the prefix /usr (GNUInstallDirs'
# rule), under the prefix otherwise.
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}")
  set(GARLAND_ENV_DIR "${CMAKE_INSTALL_SYSCONFDIR}/default")
else()
  set(GARLAND_ENV_DIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/default")
endif()

# The unit names the program and the environment file where this install
# puts them.
install(CODE "
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(envdir \"${GARLAND_ENV_DIR}\")
  foreach(dir bindir envdir)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\${CMAKE_INSTALL_PREFIX}/\${\${dir}}\")
    endif()
  endforeach()
  set(GARLAND_PROGRAM \"\${bindir}/garland\")
  set(GARLAND_ENV_FILE \"\${envdir}/garland\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/garland@.service.in\"
                 \"${PROJECT_BINARY_DIR}/packaging/garland@.service\" @ONLY)
" COMPONENT garland)
install(FILES "${PROJECT_BINARY_DIR}/packaging/garland@.service"
        DESTINATION ${GARLAND_SYSTEMD_UNIT_DIR} COMPONENT garland)
install(FILES packaging/garland.default DESTINATION ${GARLAND_ENV_DIR} RENAME garland
        COMPONENT garland)
install(FILES packaging/garland.sysusers DESTINATION ${GARLAND_SYSUSERS_DIR} RENAME garland.conf
        COMPONENT garland)
install(FILES packaging/garland.tmpfiles DESTINATION ${GARLAND_TMPFILES_DIR} RENAME garland.conf
        COMPONENT garland)
