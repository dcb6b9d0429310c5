// OperatorLines: where standard error is apart from the screen's terminal
// (a pipe to the journal, a file, another terminal), a line goes out at
// once; where it is the screen's terminal, it waits until the end, and a
// line told only for "at once" never comes there.
#include "platform/process/operator_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/pty.h"

namespace garland {
namespace {

using testing::Pty;

// What the pipe's read end holds now.
std::string drain(int fd) {
  std::string out;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(OperatorLines, ApartFromTheScreenEachLineGoesOutAtOnce) {
  Pty screen;
  ASSERT_GE(screen.master, 0);
  int journal[2];
  ASSERT_EQ(pipe(journal), 0);
  {
    OperatorLines lines(screen.slave, journal[1]);
    EXPECT_TRUE(lines.atOnce());
    lines.tell("garland: LPT1 (/dev/parport0) cannot be opened");
    EXPECT_EQ(drain(journal[0]), "garland: LPT1 (/dev/parport0) cannot be opened\n");
    lines.tellAtOnce("garland: data_1.qz4 in /srv: File not found");
    EXPECT_EQ(drain(journal[0]), "garland: data_1.qz4 in /srv: File not found\n");
  }
  EXPECT_EQ(drain(journal[0]), "") << "nothing said twice at the end";
  EXPECT_EQ(screen.output(), "") << "nothing on the screen";
  close(journal[0]);
  close(journal[1]);
}

TEST(OperatorLines, OnTheScreensTerminalTheLinesWaitForTheEnd) {
  Pty screen;
  ASSERT_GE(screen.master, 0);
  // Standard error as a second descriptor of the same terminal.
  char name[64];
  ASSERT_EQ(ttyname_r(screen.slave, name, sizeof name), 0);
  const int error = open(name, O_WRONLY | O_NOCTTY);
  ASSERT_GE(error, 0);
  {
    OperatorLines lines(screen.slave, error);
    EXPECT_FALSE(lines.atOnce());
    lines.tell("first");
    lines.tellAtOnce("only at once");
    lines.tell("second");
    EXPECT_EQ(screen.output(), "") << "the screen is up";
  }
  const std::string out = screen.output();
  EXPECT_NE(out.find("first"), std::string::npos) << out;
  EXPECT_LT(out.find("first"), out.find("second")) << out;
  EXPECT_EQ(out.find("only at once"), std::string::npos) << out;
  close(error);
}

}  // namespace
}  // namespace garland
