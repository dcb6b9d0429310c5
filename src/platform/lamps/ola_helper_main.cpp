// garland-ola: the helper program that holds garland's connection to olad,
// so that the OLA library lives in a process of its own (see
// ola_helper_output.h for garland's side).
//
//   garland-ola first|again UNIVERSE RPC_PORT PRIORITY PARENT_PID
//
// Descriptor 3 is the link to garland (ola_link_records.h): lamp bytes in,
// news out. "first" makes one attempt and tells whether olad answered;
// "again" tries until olad answers. Either way the helper ends when its
// connection to olad is lost, when the link closes (garland has ended or
// has given it up) and when garland dies (PR_SET_PDEATHSIG). The ending
// signals of a terminal or a service stop are garland's to handle: it
// switches the lamps off through this helper, which must still be there.
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/port_table.h"
#include "platform/lamps/ola_link_records.h"
#include "platform/lamps/ola_output.h"

namespace {

using garland::OlaNewsRecord;

std::optional<unsigned long> numberOf(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void tell(OlaNewsRecord::Kind kind, const garland::OlaNews::Counts& confirmed = {}) {
  OlaNewsRecord record;
  record.kind = kind;
  record.confirmed = confirmed;
  // Never waits: garland reads all the time, and each record carries the
  // whole count, so one lost to a full buffer is made good by the next.
  [[maybe_unused]] const ssize_t n =
      send(garland::kOlaHelperLinkFd, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// The news, from the OLA thread, to garland. The end also stops the main
// thread's reading: a blocking read, the quickest way from garland's write
// to olad, returns at once once the link is shut for reading.
class LinkNews final : public garland::OlaNews {
 public:
  void ready() override { tell(OlaNewsRecord::kReady); }
  void confirmed(const Counts& writes) override {
    const std::scoped_lock lock(mutex_);
    confirmed_ = writes;
    if (asked_) tell(OlaNewsRecord::kConfirmed, confirmed_);
  }
  void ended() override { shutdown(garland::kOlaHelperLinkFd, SHUT_RD); }
  // From the main thread: garland waits for olad's answers.
  void ask() {
    const std::scoped_lock lock(mutex_);
    asked_ = true;
    tell(OlaNewsRecord::kConfirmed, confirmed_);
  }

 private:
  std::mutex mutex_;
  bool asked_ = false;
  Counts confirmed_{};
};

// The bytes from garland, until the link closes or the connection ends.
void relay(garland::OlaOutput& output, LinkNews& news) {
  for (;;) {
    garland::OlaByteRecord record;
    const ssize_t n = recv(garland::kOlaHelperLinkFd, &record, sizeof record, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (n != static_cast<ssize_t>(sizeof record)) continue;
    if (record.port == garland::OlaByteRecord::kAskForConfirmations) {
      news.ask();
      continue;
    }
    if (record.port >= garland::PortIndex::kCount) continue;
    output.writeData(garland::PortIndex::all()[record.port], record.byte);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 6) {
    std::fprintf(stderr, "garland-ola: started by garland only (--output=ola)\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const auto universe = numberOf(argv[2]);
  const auto port = numberOf(argv[3]);
  const auto priority = numberOf(argv[4]);
  const auto parent = numberOf(argv[5]);
  if ((mode != "first" && mode != "again") || !universe || !port || *port > 65535 || !priority ||
      !parent) {
    std::fprintf(stderr, "garland-ola: started by garland only (--output=ola)\n");
    return 2;
  }
  // Not to outlive garland, even when it died before this line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (static_cast<unsigned long>(getppid()) != *parent) return 0;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGPIPE})
    signal(sig, SIG_IGN);
  // Nothing of garland's but the link and the standard streams.
  syscall(SYS_close_range, garland::kOlaHelperLinkFd + 1, ~0U, 0U);

  if (mode == "first") tell(OlaNewsRecord::kAsking);
  LinkNews news;
  const garland::OlaSettings settings{static_cast<unsigned>(*universe),
                                      static_cast<std::uint16_t>(*port),
                                      static_cast<unsigned>(*priority)};
  try {
    garland::OlaOutput output(settings, mode == "first", news);
    relay(output, news);
  } catch (const garland::OlaOutput::StartError& e) {
    tell(e.reason() == garland::OlaOutput::StartError::Reason::kUnreachable
             ? OlaNewsRecord::kUnreachable
             : OlaNewsRecord::kNotOlad);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "garland-ola: %s\n", e.what());
    return 1;
  }
  return 0;
}
