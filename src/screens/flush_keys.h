// flushKeys: discards the keys typed ahead.
#pragma once

namespace garland {

class KeyboardBuffer;

void flushKeys(KeyboardBuffer& keys);

}  // namespace garland
