#include "platform/lamps/ola_helper_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/lamps/ola_link_records.h"
#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest single wait of the supervising thread.
constexpr std::chrono::milliseconds kLongestWait{1000};

int millisecondsUntil(SteadyClock::time_point due, SteadyClock::time_point now) {
  if (due <= now) return 0;
  return static_cast<int>(
      std::min(std::chrono::ceil<std::chrono::milliseconds>(due - now), kLongestWait).count());
}

std::runtime_error cannotStart(const std::filesystem::path& program, const std::string& why) {
  return std::runtime_error("cannot start the OLA output (" + program.string() + ": " + why + ")");
}

// Closes what posix_spawn's attributes and file actions hold, however the
// spawn goes.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

OlaHelperOutput::OlaHelperOutput(const std::filesystem::path& program, const OlaSettings& settings,
                                 std::chrono::milliseconds restartEvery, Note note)
    : program_(program), settings_(settings), restartEvery_(restartEvery), note_(std::move(note)) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  Helper first;
  try {
    first = spawn("first");
  } catch (...) {
    close(wakeFd_);
    throw;
  }
  lastStart_ = SteadyClock::now();
  starts_ = 1;

  // The helper's answer: whether olad answered it. That it runs and asks
  // comes first.
  const SteadyClock::time_point deadline = lastStart_ + kStartWithin;
  OlaNewsRecord news;
  ssize_t got = -1;
  bool asking = false;
  for (SteadyClock::time_point now = lastStart_; now < deadline; now = SteadyClock::now()) {
    pollfd wait{first.fd, POLLIN, 0};
    const int ready = poll(&wait, 1, millisecondsUntil(deadline, now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    got = recv(first.fd, &news, sizeof news, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got == static_cast<ssize_t>(sizeof news) && news.kind == OlaNewsRecord::kAsking) {
      asking = true;
      continue;
    }
    break;
  }
  if (got == static_cast<ssize_t>(sizeof news) && news.kind == OlaNewsRecord::kReady) {
    {
      const std::scoped_lock lock(mutex_);
      adopt(first);
    }
    thread_ = startQuietThread([this] { supervise(); });
    return;
  }

  // A helper that ended before it asked olad could not run at all; one that
  // ended after (a crash of the library, or its sanitizer's report) fell over
  // what answered on olad's port.
  int status = 0;
  if (got == 0) {
    close(first.fd);
    while (waitpid(first.pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    end(first);
  }
  close(wakeFd_);
  const bool answered = got == static_cast<ssize_t>(sizeof news);
  if (answered && news.kind == OlaNewsRecord::kUnreachable)
    throw OladNotAnswering(oladUnreachableMessage(settings.rpcPort));
  if (got == 0 && !asking) {
    throw cannotStart(program, WIFEXITED(status)
                                   ? "it ended with status " + std::to_string(WEXITSTATUS(status))
                                   : "it was ended by signal " + std::to_string(WTERMSIG(status)));
  }
  throw OladNotAnswering(notOladMessage(settings.rpcPort));
}

OlaHelperOutput::~OlaHelperOutput() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  Helper last = std::exchange(helper_, Helper{});
  end(last);
  close(wakeFd_);
}

OlaHelperOutput::Helper OlaHelperOutput::spawn(const char* mode) const {
  std::array<int, 2> ends{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0)
    throw cannotStart(program_, std::generic_category().message(errno));
  // Above the descriptor it becomes, so that the dup clears close-on-exec.
  const int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, kOlaHelperLinkFd + 1);
  close(ends[1]);
  if (theirs < 0) {
    close(ends[0]);
    throw cannotStart(program_, std::generic_category().message(errno));
  }
  SpawnSetup setup;
  // No signal blocked or ignored as garland's threads have them; no terminal
  // to read from; its errors on garland's standard error (the journal of a
  // service, say), unless that is the terminal, whose screen is garland's.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  if (isatty(STDERR_FILENO) != 0)
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, theirs, kOlaHelperLinkFd);

  const std::string universe = std::to_string(settings_.firstUniverse);
  const std::string port = std::to_string(settings_.rpcPort);
  const std::string priority = std::to_string(settings_.priority);
  const std::string parent = std::to_string(getpid());
  std::string path = program_.string();
  std::string name = program_.filename().string();
  std::string modeText = mode;
  std::vector<char*> argv{name.data(),
                          modeText.data(),
                          const_cast<char*>(universe.c_str()),
                          const_cast<char*>(port.c_str()),
                          const_cast<char*>(priority.c_str()),
                          const_cast<char*>(parent.c_str()),
                          nullptr};
  pid_t pid = -1;
  // The environment handed to the helper is garland's own.
  const int error =
      posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  close(theirs);
  if (error != 0) {
    close(ends[0]);
    throw cannotStart(program_, std::generic_category().message(error));
  }
  return Helper{pid, ends[0]};
}

// Bounded: the helper is killed, not asked.
int OlaHelperOutput::end(Helper& helper) {
  if (helper.fd < 0) return 0;
  close(helper.fd);
  kill(helper.pid, SIGKILL);
  int status = 0;
  while (waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
  }
  helper = Helper{};
  return status;
}

void OlaHelperOutput::tellEnded(int status, std::chrono::steady_clock::duration lived) {
  // One that worked for a while is news again; one of a run of quick ends
  // (a squatter on olad's port, say) is not.
  if (lived >= kLongLife) endTold_ = false;
  if (endTold_ || !note_) return;
  endTold_ = true;
  // A helper garland gave up on is killed: its signal is garland's own.
  const std::string how = WIFEXITED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                                            : "by signal " + std::to_string(WTERMSIG(status)) +
                                                  " (" + sigabbrev_np(WTERMSIG(status)) + ")";
  note_("garland: the OLA helper ended " + how +
        "; the frames go to olad again as soon as a new one reaches it");
}

void OlaHelperOutput::adopt(const Helper& helper) {
  helper_ = helper;
  sent_ = {};
  confirmed_ = {};
  // The new helper starts from the current byte of every port written to.
  for (std::size_t port = 0; port < PortIndex::kCount; ++port)
    pending_[port] = latest_[port].has_value();
  pendingSince_ = SteadyClock::now();
  asked_ = false;
  flush();
  if (awaiting_ != 0) ask();
}

// After the bytes handed over so far, so that the answer covers them.
void OlaHelperOutput::ask() {
  if (asked_ || helper_.fd < 0) return;
  const OlaByteRecord record{OlaByteRecord::kAskForConfirmations, 0};
  asked_ = send(helper_.fd, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof record);
}

bool OlaHelperOutput::anyPending() const {
  return std::any_of(pending_.begin(), pending_.end(), [](bool p) { return p; });
}

// The ports' latest bytes the helper has not had, in the order written.
void OlaHelperOutput::flush() {
  std::array<std::size_t, PortIndex::kCount> order{};
  for (std::size_t port = 0; port < order.size(); ++port) order[port] = port;
  std::sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return lastWrite_[a] < lastWrite_[b]; });
  for (const std::size_t port : order) {
    if (!pending_[port]) continue;
    const OlaByteRecord record{static_cast<std::uint8_t>(port), *latest_[port]};
    if (send(helper_.fd, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof record)) {
      return;  // full, or the helper has gone: the supervising thread sees which
    }
    ++sent_[port];
    pending_[port] = false;
    pendingSince_ = SteadyClock::now();
  }
}

void OlaHelperOutput::writeData(PortIndex port, std::uint8_t byte) {
  const std::size_t index = port.value();
  bool waiting = false;
  {
    const std::scoped_lock lock(mutex_);
    ++written_[index];
    lastWrite_[index] = ++writes_;
    latest_[index] = byte;
    if (helper_.fd < 0) return;  // the next helper starts from it
    if (!anyPending()) pendingSince_ = SteadyClock::now();
    pending_[index] = true;
    flush();
    waiting = anyPending();
  }
  if (waiting) wake();
}

bool OlaHelperOutput::delivered() const {
  const std::scoped_lock lock(mutex_);
  return deliveredLocked();
}

bool OlaHelperOutput::deliveredLocked() const {
  for (std::size_t port = 0; port < PortIndex::kCount; ++port) {
    if (written_[port] == 0) continue;
    if (helper_.fd < 0 || pending_[port] || confirmed_[port] < sent_[port]) return false;
  }
  return true;
}

void OlaHelperOutput::awaitDelivery(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ++awaiting_;
  ask();
  delivered_.wait_for(lock, limit, [this] { return deliveredLocked(); });
  --awaiting_;
}

std::uint64_t OlaHelperOutput::starts() const {
  const std::scoped_lock lock(mutex_);
  return starts_;
}

std::optional<pid_t> OlaHelperOutput::helper() const {
  const std::scoped_lock lock(mutex_);
  if (helper_.fd < 0) return std::nullopt;
  return helper_.pid;
}

void OlaHelperOutput::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// The helper's news, as much as there is; false when it has gone.
bool OlaHelperOutput::readNews() {
  for (;;) {
    OlaNewsRecord news;
    const ssize_t n = recv(helper_.fd, &news, sizeof news, MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    if (n != static_cast<ssize_t>(sizeof news) || news.kind != OlaNewsRecord::kConfirmed) continue;
    for (std::size_t port = 0; port < PortIndex::kCount; ++port)
      confirmed_[port] = std::max(confirmed_[port], news.confirmed[port]);
    delivered_.notify_all();
  }
}

// A helper that ends, whatever the reason, is a lost connection: the next
// one starts restartEvery after it started.
void OlaHelperOutput::supervise() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (helper_.fd < 0) {
      const SteadyClock::time_point due = lastStart_ + restartEvery_;
      if (now >= due) {
        lock.unlock();
        Helper next;
        try {
          next = spawn("again");
        } catch (const std::exception&) {
          // Tried again at the next turn (the program may be reinstalled).
        }
        lock.lock();
        lastStart_ = SteadyClock::now();
        if (next.fd >= 0) {
          ++starts_;
          adopt(next);
        }
        continue;
      }
    } else if (anyPending() && now - pendingSince_ >= kGiveUpAfter) {
      // It has stopped reading: stuck, as far as garland can tell.
      Helper stuck = std::exchange(helper_, Helper{});
      lock.unlock();
      end(stuck);
      lock.lock();
      continue;
    }
    const int fd = helper_.fd;
    const SteadyClock::time_point due =
        fd < 0 ? lastStart_ + restartEvery_
               : (anyPending() ? pendingSince_ + kGiveUpAfter : now + kLongestWait);
    std::array<pollfd, 2> waits{
        {{wakeFd_, POLLIN, 0}, {fd, static_cast<short>(POLLIN | (anyPending() ? POLLOUT : 0)), 0}}};
    lock.unlock();
    const int ready = poll(waits.data(), waits.size(), millisecondsUntil(due, now));
    lock.lock();
    if (ready <= 0) continue;
    if (waits[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    if (fd < 0 || helper_.fd != fd || waits[1].revents == 0) continue;
    if ((waits[1].revents & POLLOUT) != 0) {
      flush();
      if (awaiting_ != 0) ask();  // one the full buffer refused
    }
    if ((waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !readNews()) {
      Helper gone = std::exchange(helper_, Helper{});
      lock.unlock();
      const int status = end(gone);
      lock.lock();
      tellEnded(status, SteadyClock::now() - lastStart_);
    }
  }
}

}  // namespace garland
