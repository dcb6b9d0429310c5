// flockHolder: who holds a file's lock, read from the kernel's table of
// file locks (the text of /proc/locks), so that a garland turned away can
// name the one that runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace garland {

// The process that holds a whole-file lock (FLOCK) on the file `inode` of
// device `major`:`minor`, read from the text of /proc/locks.
std::optional<pid_t> flockHolder(std::string_view locks, unsigned major, unsigned minor,
                                 unsigned long inode);

}  // namespace garland
