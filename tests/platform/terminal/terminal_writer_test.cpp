// TerminalWriter: writes go out whole until the writer is closed; the close
// sends its last bytes once, and nothing follows them until a reopen (the
// continue after a stop) sends its first bytes.
#include "platform/terminal/terminal_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/pty.h"

namespace garland {
namespace {

using testing::Pty;

long inASecond() {
  return TerminalWriter::monotonicNow() + 1'000'000'000L;
}

TEST(TerminalWriterTest, WritesGoOutWholeAndInOrder) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalWriter writer(pty.slave);
  const std::string long_(3000, 'x');
  writer.write("<one>");
  writer.write(long_);
  writer.write("<two>");
  EXPECT_EQ(pty.output(), "<one>" + long_ + "<two>");
}

TEST(TerminalWriterTest, AfterTheCloseNothingMoreGoesOut) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalWriter writer(pty.slave);
  writer.write("<screen>");
  writer.close("<restored>", inASecond());
  writer.write("<late>");
  writer.close("<again>", inASecond());
  EXPECT_EQ(pty.output(), "<screen><restored>");
}

TEST(TerminalWriterTest, AReopenSendsItsFirstBytesAndTheWritesGoOutAgain) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalWriter writer(pty.slave);
  writer.reopen("<not closed>", inASecond());
  writer.write("<screen>");
  writer.close("<restored>", inASecond());
  writer.write("<while stopped>");
  writer.reopen("<set up>", inASecond());
  writer.reopen("<twice>", inASecond());
  writer.write("<repainted>");
  writer.close("<restored again>", inASecond());
  writer.write("<late>");
  EXPECT_EQ(pty.output(), "<screen><restored><set up><repainted><restored again>");
}

// A terminal that never reads: the close gives up at its deadline, with
// the terminal's descriptor back in its blocking mode.
TEST(TerminalWriterTest, ACloseOnATerminalThatDoesNotReadEndsAtItsDeadline) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalWriter writer(pty.slave);
  const std::string flood(1 << 20, 'x');  // far more than the pty holds
  const long deadline = TerminalWriter::monotonicNow() + 50'000'000L;
  writer.close(flood, deadline);
  EXPECT_GE(TerminalWriter::monotonicNow(), deadline);
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

// The write that never waits: on a terminal that does not read it takes
// what fits and returns at once, the terminal's own descriptor staying
// blocking; what it took comes out in order with the blocking writes.
TEST(TerminalWriterTest, ATryWriteTakesWhatTheTerminalTakesAtOnce) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalWriter writer(pty.slave);
  EXPECT_EQ(writer.tryWrite("<direct>"), 8u);
  writer.write("<blocking>");
  EXPECT_EQ(pty.output(), "<direct><blocking>");

  const std::string flood(1 << 20, 'x');  // far more than the pty holds
  const std::size_t taken = writer.tryWrite(flood);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, flood.size());
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(pty.output().size(), taken);

  // Closed, it takes everything and sends nothing, as the blocking write.
  writer.close("<restored>", inASecond());
  EXPECT_EQ(writer.tryWrite("<late>"), 6u);
  EXPECT_EQ(pty.output(), "<restored>");
}

// Only a terminal (a character device) is opened a second time: a file
// opened again would be written from its start.
TEST(TerminalWriterTest, ATryWriteOnAFileTakesNothing) {
  char path[] = "/tmp/garland-writer-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  {
    TerminalWriter writer(fd);
    EXPECT_EQ(writer.tryWrite("<direct>"), 0u);
    writer.write("<blocking>");
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 10);
  close(fd);
}

}  // namespace
}  // namespace garland
