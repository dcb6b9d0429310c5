#include "screens/flush_keys.h"

#include "console/console.h"

namespace garland {

void flushKeys(Console& console) {
  while (!console.pollKey().empty()) {
  }
}

}  // namespace garland
