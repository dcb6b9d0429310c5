// Whether the tests run under a cross build's emulator (qemu-user), which
// does not run the programs a program starts, knows no GPIO ioctl and keeps
// the last real-time signal for itself. The build defines
// GARLAND_UNDER_EMULATOR for the platform's tests of a cross build.
#pragma once

namespace garland::testing {

#ifdef GARLAND_UNDER_EMULATOR
inline constexpr bool kUnderTheEmulator = true;
#else
inline constexpr bool kUnderTheEmulator = false;
#endif

}  // namespace garland::testing
