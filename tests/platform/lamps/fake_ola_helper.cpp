// A stand-in for garland-ola, started by OlaHelperOutput in the tests with
// the same arguments and link (descriptor 3). What it does comes from the
// environment, set by the test before it starts the output:
//   GARLAND_FAKE_OLA=echo         ready; confirms every byte at once, once
//                                 garland has asked to hear of it
//   GARLAND_FAKE_OLA=unreachable  says nothing listens on olad's port
//   GARLAND_FAKE_OLA=notolad      says what listens is not olad
//   GARLAND_FAKE_OLA=crash        says it asks olad, then dies of SIGSEGV
//   GARLAND_FAKE_OLA=exit3        ends with status 3 before it asks
//   GARLAND_FAKE_OLA=silent       ready; never confirms
//   GARLAND_FAKE_OLA=once         as echo the first time; a helper started
//                                 again ends at once
// GARLAND_FAKE_OLA_LOG names a file it appends to: "start MODE STDIN" (its
// mode argument and where its standard input leads), then "byte PORT BYTE"
// for each record.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/lamps/ola_link_records.h"

namespace {

using garland::OlaNewsRecord;

void tell(OlaNewsRecord::Kind kind, const std::array<std::uint64_t, 3>& counts = {}) {
  OlaNewsRecord record;
  record.kind = kind;
  for (std::size_t i = 0; i < counts.size() && i < record.confirmed.size(); ++i)
    record.confirmed[i] = counts[i];
  [[maybe_unused]] const ssize_t n =
      send(garland::kOlaHelperLinkFd, &record, sizeof record, MSG_NOSIGNAL);
}

std::string stdinTarget() {
  std::array<char, 256> target{};
  const ssize_t n = readlink("/proc/self/fd/0", target.data(), target.size() - 1);
  return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : "none";
}

}  // namespace

int main(int argc, char* argv[]) {
  // One thread: the environment is read before anything else runs.
  const char* modeVariable = std::getenv("GARLAND_FAKE_OLA");  // NOLINT(concurrency-mt-unsafe)
  const std::string_view behaviour = modeVariable != nullptr ? modeVariable : "echo";
  const std::string_view started = argc > 1 ? argv[1] : "";
  const char* logPath = std::getenv("GARLAND_FAKE_OLA_LOG");  // NOLINT(concurrency-mt-unsafe)
  std::ofstream log;
  if (logPath != nullptr) {
    log.open(logPath, std::ios::app);
    log << "start " << started << ' ' << stdinTarget() << std::endl;
  }
  if (behaviour != "exit3" && started == "first") tell(OlaNewsRecord::kAsking);
  if (behaviour == "unreachable") tell(OlaNewsRecord::kUnreachable);
  if (behaviour == "notolad") tell(OlaNewsRecord::kNotOlad);
  if (behaviour == "crash") raise(SIGSEGV);
  if (behaviour == "exit3") return 3;
  if (behaviour == "once" && started == "again") return 0;
  if (behaviour != "echo" && behaviour != "silent" && behaviour != "once") return 0;
  tell(OlaNewsRecord::kReady);
  std::array<std::uint64_t, 3> counts{};
  bool asked = false;
  for (;;) {
    garland::OlaByteRecord record;
    const ssize_t n = recv(garland::kOlaHelperLinkFd, &record, sizeof record, 0);
    if (n <= 0) return 0;
    if (record.port == garland::OlaByteRecord::kAskForConfirmations) {
      asked = true;
    } else {
      if (log.is_open()) log << "byte " << int{record.port} << ' ' << int{record.byte} << std::endl;
      if (record.port < counts.size()) ++counts[record.port];
    }
    if (asked && behaviour != "silent") tell(OlaNewsRecord::kConfirmed, counts);
  }
}
