// OlaHelperOutput: garland's side of the lamps through olad. The OLA
// library runs in the helper program garland-ola (ola_helper_main.cpp), a
// child of garland over a socketpair: lamp bytes in, olad's confirmations
// out. Whatever the library does, a crash, a connection it closes, memory
// it keeps, stays in the helper: a helper that ends is a lost connection,
// and a new helper starts (at most one every restartEvery), gets the
// current byte of every port written to, and sends it as soon as olad
// answers. Meanwhile the show, the screen and every other output go on.
//
// writeData never blocks: it hands the record to the socket without
// waiting. When the helper's buffer is full, each port keeps its latest byte
// for the helper (the frames merge, as they do when olad falls behind); a
// helper that takes none of them for kGiveUpAfter is given up for a new one.
// The helper never outlives garland: it dies with it (PR_SET_PDEATHSIG) and
// ends when its link closes. It writes to garland's standard error only when
// that is no terminal: the screen is garland's.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "boundary/port_output.h"
#include "core/port_table.h"
#include "platform/lamps/ola_output.h"

namespace garland {

class OlaHelperOutput final : public PortOutput {
 public:
  // olad did not answer at the start: nothing listens on its port, or what
  // listens does not answer as olad (a matter of time: olad may be starting).
  class OladNotAnswering : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // How long the first helper may take to start and hear from olad.
  static constexpr std::chrono::milliseconds kGiveUpAfter{2000};
  static constexpr std::chrono::milliseconds kStartWithin =
      OlaOutput::kConnectWithin + OlaOutput::kProbeWithin + std::chrono::milliseconds(1500);

  // What is said when a helper ends during the show: once, and again only
  // for one that ran at least kLongLife.
  using Note = std::function<void(const std::string& line)>;
  static constexpr std::chrono::minutes kLongLife{1};

  // Starts the helper `program` and waits until olad has answered it.
  // Throws OladNotAnswering as above, std::runtime_error when the helper
  // cannot be started or ends for a reason of its own.
  OlaHelperOutput(const std::filesystem::path& program, const OlaSettings& settings,
                  std::chrono::milliseconds restartEvery = OlaOutput::kReconnectEvery,
                  Note note = {});
  // Ends the helper: call awaitDelivery first for the last frames.
  ~OlaHelperOutput() override;
  OlaHelperOutput(const OlaHelperOutput&) = delete;
  OlaHelperOutput& operator=(const OlaHelperOutput&) = delete;

  void writeData(PortIndex port, std::uint8_t byte) override;
  // Waits until olad has taken the latest frame of every port written to,
  // at most `limit`.
  void awaitDelivery(std::chrono::milliseconds limit) override;

  // Whether olad has taken the latest frame of every port written to.
  bool delivered() const;
  // How many helpers have been started, the first one included.
  std::uint64_t starts() const;
  // The helper that runs now; nullopt between two.
  std::optional<pid_t> helper() const;

 private:
  using Counts = std::array<std::uint64_t, PortIndex::kCount>;
  struct Helper {
    pid_t pid = -1;
    int fd = -1;  // garland's end of the link
  };

  Helper spawn(const char* mode) const;
  // Ends the helper; its wait status.
  static int end(Helper& helper);
  // Tells of a helper that ended with `status` after running `lived`.
  void tellEnded(int status, std::chrono::steady_clock::duration lived);
  // With mutex_ held.
  void adopt(const Helper& helper);
  void flush();
  void ask();
  bool anyPending() const;
  bool deliveredLocked() const;
  // On the supervising thread.
  void supervise();
  bool readNews();
  void wake() const;

  const std::filesystem::path program_;
  const OlaSettings settings_;
  const std::chrono::milliseconds restartEvery_;
  const Note note_;
  bool endTold_ = false;  // a helper's end was told, and none has worked since

  mutable std::mutex mutex_;
  std::condition_variable delivered_;
  Helper helper_;  // the one that runs; fd -1 between two
  bool stopping_ = false;
  std::uint64_t starts_ = 0;
  Counts written_{};
  std::uint64_t writes_ = 0;  // all ports together: the order of the latest writes
  Counts lastWrite_{};        // the place of each port's latest write in that order
  std::array<std::optional<std::uint8_t>, PortIndex::kCount> latest_{};
  // Of the helper that runs, counted in its own writes: the records it was
  // handed and the latest of them olad took.
  Counts sent_{};
  Counts confirmed_{};
  std::array<bool, PortIndex::kCount> pending_{};  // latest_ is not handed over yet
  unsigned awaiting_ = 0;                          // awaitDelivery calls that wait
  bool asked_ = false;                             // the helper tells olad's answers
  std::chrono::steady_clock::time_point pendingSince_;

  int wakeFd_ = -1;
  std::chrono::steady_clock::time_point lastStart_;
  std::thread thread_;
};

}  // namespace garland
