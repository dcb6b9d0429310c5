// The holder of a file's lock, read from the text of the kernel's lock table.
#include "core/lock_table.h"

#include <gtest/gtest.h>

#include <string>

namespace garland {
namespace {

TEST(FlockHolder, FindsTheHolderOfTheFileAmongTheLocks) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 700 08:01:4242 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 800 08:02:4242 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 900 fd:1a:4242 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 901 fd:1a:4242 0 EOF\n"
      "4: OFDLCK ADVISORY  READ  -1 fd:1a:99 0 EOF\n";
  EXPECT_EQ(flockHolder(locks, 0xfd, 0x1a, 4242), 900);
  EXPECT_EQ(flockHolder(locks, 8, 2, 4242), 800);
  // A POSIX lock is another kind of lock; a waiter holds nothing.
  EXPECT_EQ(flockHolder(locks, 8, 1, 4242), std::nullopt);
  EXPECT_EQ(flockHolder(locks, 0xfd, 0x1a, 424), std::nullopt);
  EXPECT_EQ(flockHolder("", 8, 1, 1), std::nullopt);
  EXPECT_EQ(flockHolder("5: FLOCK ADVISORY WRITE 0 08:01:7 0 EOF\n", 8, 1, 7), std::nullopt);
  EXPECT_EQ(flockHolder("garbage\n6: FLOCK\n", 8, 1, 7), std::nullopt);
}

}  // namespace
}  // namespace garland
