# Cross build for 64-bit ARM Linux (a Raspberry Pi under Raspberry Pi OS
# 64-bit, which is Debian 12 on arm64) with Debian's aarch64-linux-gnu
# compilers. The target's libraries come from two places:
#   - the arm64 packages installed through multiarch (/usr/lib/aarch64-linux-gnu,
#     /usr/include/aarch64-linux-gnu): ncursesw, ALSA, protobuf, ...;
#   - the OLA client library, unpacked into a sysroot of the build's own
#     (sysroot-arm64/ at the top of the tree, or GARLAND_ARM64_SYSROOT),
#     since its arm64 development package cannot be installed beside the
#     native olad. scripts/install-deps --arm64 prepares both.
# The programs run here under qemu-aarch64 (the tests, through
# CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

if(NOT GARLAND_ARM64_SYSROOT)
  if(DEFINED ENV{GARLAND_ARM64_SYSROOT})
    set(GARLAND_ARM64_SYSROOT "$ENV{GARLAND_ARM64_SYSROOT}")
  else()
    get_filename_component(GARLAND_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../sysroot-arm64" ABSOLUTE)
  endif()
endif()
set(GARLAND_ARM64_SYSROOT "${GARLAND_ARM64_SYSROOT}" CACHE PATH
    "Where the arm64 OLA client library is unpacked (scripts/install-deps --arm64)")
# try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GARLAND_ARM64_SYSROOT)
set(arm64_libdir "${GARLAND_ARM64_SYSROOT}/usr/lib/${triple}")
set(arm64_ola_pc "${arm64_libdir}/pkgconfig/libola.pc")
if(NOT EXISTS "${arm64_ola_pc}")
  message(FATAL_ERROR "no arm64 OLA library in ${GARLAND_ARM64_SYSROOT}: run scripts/install-deps --arm64")
endif()

# pkg-config reads only the target's .pc files: the multiarch ones and a
# copy of the sysroot's libola.pc whose prefix is the sysroot's /usr (the
# unpacked file names /usr, where the native library is). The test projects
# of try_compile, which read this file too, leave them alone.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  set(arm64_pc_dir "${CMAKE_BINARY_DIR}/pkgconfig-arm64")
  file(READ "${arm64_ola_pc}" ola_pc)
  string(REGEX REPLACE "(^|\n)prefix=/usr" "\\1prefix=${GARLAND_ARM64_SYSROOT}/usr" ola_pc "${ola_pc}")
  file(WRITE "${arm64_pc_dir}/libola.pc" "${ola_pc}")
  set(ENV{PKG_CONFIG_LIBDIR} "${arm64_pc_dir}:/usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
endif()

# libola's own libraries (libolacommon) are found next to it when linking;
# the programs built here also find them there when they run here (the build
# tree's RPATH, which the install tree does not keep).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${arm64_libdir}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${arm64_libdir}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${arm64_libdir}")

# Libraries and headers are looked for in the sysroot and the cross
# compiler's directory first, then in this machine's directories, where the
# multiarch ones are (named by CMAKE_LIBRARY_ARCHITECTURE, so never the
# native libraries). Programs found, such as python3, are this machine's.
set(CMAKE_FIND_ROOT_PATH "${GARLAND_ARM64_SYSROOT}" /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

# The programs run on this machine's arm64 libraries (libc6:arm64 and the
# rest, installed through multiarch), loader included: the cross compiler's
# copy of the C library in /usr/${triple} is another build than the
# libc6:arm64 its loader would take from the multiarch directories, and a
# forked child hangs in that mix. The sysroot's library directory is searched
# too, for the OLA module of an installed tree.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L / -E LD_LIBRARY_PATH=${arm64_libdir})
