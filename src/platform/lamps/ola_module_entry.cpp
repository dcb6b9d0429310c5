// The entry of the OLA module: builds the output inside the module, so that
// the OLA libraries are loaded with it and only with it.
#include <cstdio>
#include <exception>

#include "platform/lamps/ola_module.h"
#include "platform/lamps/ola_output.h"

extern "C" garland::PortOutput* garland_ola_open(const garland::OlaSettings* settings, char* error,
                                                 std::size_t errorSize) noexcept {
  try {
    return new garland::OlaOutput(*settings);
  } catch (const std::exception& e) {
    std::snprintf(error, errorSize, "%s", e.what());
  } catch (...) {
    std::snprintf(error, errorSize, "%s", "the OLA output could not be set up");
  }
  return nullptr;
}
