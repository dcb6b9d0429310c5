// OlaHelperOutput with a stand-in helper (fake_ola_helper.cpp): the start's
// outcomes and their errors, the bytes and their confirmation, a helper that
// dies replaced by one that gets the current bytes, nothing kept per
// restart, and no helper outliving its garland. The real helper's own way
// with signals and its link closes the file.
#include "platform/lamps/ola_helper_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lamps/ola_link_records.h"
#include "support/fakes.h"
#include "support/under_emulator.h"

#ifndef GARLAND_FAKE_OLA_HELPER
#error "GARLAND_FAKE_OLA_HELPER names the stand-in helper (set by the build)"
#endif
#ifndef GARLAND_OLA_HELPER
#error "GARLAND_OLA_HELPER names garland-ola (set by the build)"
#endif

namespace garland {
namespace {

using namespace std::chrono_literals;

// Under a cross build's emulator the helpers these tests start cannot run:
// nothing hands them to the emulator.
using testing::kUnderTheEmulator;
constexpr const char* kNoChildPrograms = "the emulator does not run the programs a program starts";

const OlaSettings kSettings{1, 9, 100};

// Sets what the stand-in does (and where it logs) for the helpers started
// while it lives.
class FakeHelper {
 public:
  explicit FakeHelper(const char* mode) : log_(dir_.path() / "helper.log") {
    // Set before the output starts its thread.
    setenv("GARLAND_FAKE_OLA", mode, 1);              // NOLINT(concurrency-mt-unsafe)
    setenv("GARLAND_FAKE_OLA_LOG", log_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  ~FakeHelper() {
    unsetenv("GARLAND_FAKE_OLA");      // NOLINT(concurrency-mt-unsafe)
    unsetenv("GARLAND_FAKE_OLA_LOG");  // NOLINT(concurrency-mt-unsafe)
  }
  FakeHelper(const FakeHelper&) = delete;
  FakeHelper& operator=(const FakeHelper&) = delete;

  std::vector<std::string> lines() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  testing::ScratchDirectory dir_;
  std::filesystem::path log_;
};

// Polls with short waits until `done`, at most 10 s.
template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return true;
  const auto close = all.rfind(')');
  return close != std::string::npos && all.find(" Z ", close) == close + 1;
}

long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(OlaHelperOutput, AStartThatFailsSaysWhetherOladOrTheHelperIsAtFault) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const struct {
    const char* mode;
    bool oladNotAnswering;
    const char* message;  // a part of it
  } cases[] = {
      {"unreachable", true, "cannot reach olad on 127.0.0.1 port 9: start it first"},
      {"notolad", true, "port 9 on 127.0.0.1 does not answer as olad"},
      // The library fell over what answered on the port.
      {"crash", true, "port 9 on 127.0.0.1 does not answer as olad"},
      {"exit3", false, "ended with status 3"},
  };
  for (const auto& c : cases) {
    const FakeHelper helper(c.mode);
    try {
      OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings);
      ADD_FAILURE() << c.mode << ": started";
    } catch (const OlaHelperOutput::OladNotAnswering& e) {
      EXPECT_TRUE(c.oladNotAnswering) << c.mode << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.oladNotAnswering) << c.mode << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  try {
    OlaHelperOutput output("/nonexistent/garland-ola", kSettings);
    ADD_FAILURE() << "started a helper that is not there";
  } catch (const OlaHelperOutput::OladNotAnswering& e) {
    ADD_FAILURE() << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/garland-ola: No such file"),
              std::string::npos)
        << e.what();
  }
}

TEST(OlaHelperOutput, TheHelperGetsEveryByteInOrderAndItsConfirmationsCount) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const FakeHelper helper("echo");
  {
    OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings);
    EXPECT_TRUE(output.delivered());  // nothing written
    output.writeData(PortIndex::all()[0], 1);
    output.writeData(PortIndex::all()[2], 7);
    output.writeData(PortIndex::all()[0], 2);
    output.awaitDelivery(30s);
    EXPECT_TRUE(output.delivered());
  }
  EXPECT_EQ(helper.lines(), (std::vector<std::string>{"start first /dev/null", "byte 0 1",
                                                      "byte 2 7", "byte 0 2"}));
}

TEST(OlaHelperOutput, UnconfirmedBytesAreNotDeliveredAndTheWaitEndsAtItsLimit) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const FakeHelper helper("silent");
  OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings);
  output.writeData(PortIndex::all()[1], 3);
  output.awaitDelivery(20ms);
  EXPECT_FALSE(output.delivered());
}

TEST(OlaHelperOutput, AHelperThatDiesIsToldOfAndReplacedByOneThatGetsTheCurrentBytes) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const FakeHelper helper("echo");
  std::mutex mutex;
  std::vector<std::string> notes;
  OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings, 0ms, [&](const std::string& line) {
    const std::scoped_lock lock(mutex);
    notes.push_back(line);
  });
  output.writeData(PortIndex::all()[2], 5);
  output.writeData(PortIndex::all()[0], 1);
  output.writeData(PortIndex::all()[0], 2);
  output.awaitDelivery(30s);
  const std::optional<pid_t> first = output.helper();
  ASSERT_TRUE(first.has_value());
  kill(*first, SIGKILL);
  ASSERT_TRUE(eventually([&] { return output.starts() >= 2 && output.helper().has_value(); }));
  EXPECT_NE(output.helper(), first);
  output.writeData(PortIndex::all()[0], 3);
  output.awaitDelivery(30s);
  EXPECT_TRUE(output.delivered());

  const std::vector<std::string> lines = helper.lines();
  const auto again = std::find(lines.begin(), lines.end(), "start again /dev/null");
  ASSERT_NE(again, lines.end());
  // Each port's latest byte, in the order written, then the show goes on.
  EXPECT_EQ(std::vector<std::string>(again + 1, lines.end()),
            (std::vector<std::string>{"byte 2 5", "byte 0 2", "byte 0 3"}));
  const std::scoped_lock lock(mutex);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "garland: the OLA helper ended by signal 9 (KILL); the frames go to olad "
                       "again as soon as a new one reaches it"});
}

// A run of helpers that end at once (a squatter on olad's port that the
// library falls over) is told of once, not every half second.
TEST(OlaHelperOutput, ARunOfQuickEndsIsToldOfOnce) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const FakeHelper helper("once");  // every helper after the first ends at once
  std::atomic<int> notes = 0;
  OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings, 0ms,
                         [&](const std::string& /*line*/) { ++notes; });
  output.writeData(PortIndex::all()[0], 1);
  const std::optional<pid_t> first = output.helper();
  ASSERT_TRUE(first.has_value());
  kill(*first, SIGKILL);
  ASSERT_TRUE(eventually([&] { return output.starts() >= 20; }));
  EXPECT_EQ(notes.load(), 1);
}

TEST(OlaHelperOutput, AThousandRestartsKeepTheResidentSizeFlat) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; its leak check covers this "
                  "build";
#endif
  const FakeHelper helper("once");  // every helper after the first ends at once
  OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings, 0ms);
  output.writeData(PortIndex::all()[0], 1);
  const std::optional<pid_t> first = output.helper();
  ASSERT_TRUE(first.has_value());
  kill(*first, SIGKILL);
  ASSERT_TRUE(eventually([&] { return output.starts() >= 100; }));
  const long before = residentKilobytes();
  const std::uint64_t from = output.starts();
  ASSERT_TRUE(eventually([&] { return output.starts() >= from + 1000; }));
  // A kilobyte kept per restart would be a megabyte here.
  EXPECT_LT(residentKilobytes() - before, 256) << "kB after 1000 restarts";
}

TEST(OlaHelperOutput, TheHelperDoesNotOutliveAGarlandThatDies) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  const FakeHelper helper("echo");
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  const pid_t garland = fork();
  ASSERT_GE(garland, 0);
  if (garland == 0) {
    // The stand-in garland: starts its helper, says which, and is killed.
    close(pipe[0]);
    pid_t pid = -1;
    try {
      const OlaHelperOutput output(GARLAND_FAKE_OLA_HELPER, kSettings);
      pid = output.helper().value_or(-1);
      [[maybe_unused]] const ssize_t n = write(pipe[1], &pid, sizeof pid);
      raise(SIGKILL);
    } catch (...) {
      _exit(1);
    }
  }
  close(pipe[1]);
  pid_t child = -1;
  const ssize_t n = read(pipe[0], &child, sizeof child);
  close(pipe[0]);
  int status = 0;
  waitpid(garland, &status, 0);
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof child));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(eventually([&] { return gone(child); })) << "helper " << child << " lives on";
}

// The real helper against a port where nothing listens, started again:
// it keeps trying, the ending signals of a terminal or a service stop leave
// it be (garland switches the lamps off through it), and its link's end
// ends it.
TEST(OlaHelperOutput, TheRealHelperOutlastsTheEndingSignalsAndEndsWithItsLink) {
  if (kUnderTheEmulator) GTEST_SKIP() << kNoChildPrograms;
  std::array<int, 2> ends{};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()), 0);
  const int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, kOlaHelperLinkFd);
  const std::string parent = std::to_string(getpid());
  std::vector<std::string> args{"garland-ola", "again", "1", "9", "100", parent};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, GARLAND_OLA_HELPER, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(theirs);
  close(ends[1]);

  // Once it has set its signals aside (SIGTERM's bit in its ignored set).
  const auto ignoresTerm = [pid] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigIgn:", 0) == 0)
        return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1U) != 0;
    }
    return false;
  };
  ASSERT_TRUE(eventually(ignoresTerm));
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) kill(pid, sig);
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace garland
