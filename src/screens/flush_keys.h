// flushKeys: discards the keys typed ahead.
#pragma once

namespace garland {

class Console;

void flushKeys(Console& console);

}  // namespace garland
