/*
 * Empties the keyboard buffer by polling until no key comes.
 */
#include "screens/flush_keys.h"

#include "console/keyboard_buffer.h"

namespace garland {

void flushKeys(KeyboardBuffer& keys) {
  while (!keys.pollKey().empty()) {
  }
}

}  // namespace garland
