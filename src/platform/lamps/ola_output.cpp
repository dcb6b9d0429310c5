#include "platform/lamps/ola_output.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <ola/Callback.h>
#include <ola/Clock.h>
#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/CallbackTypes.h>
#include <ola/client/ClientArgs.h>
#include <ola/client/ClientTypes.h>
#include <ola/client/OlaClient.h>
#include <ola/client/Result.h>
#include <ola/io/Descriptor.h>
#include <ola/io/SelectServer.h>
#include <ola/network/TCPSocket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/port_table.h"
#include "platform/lamps/frame_flow.h"
#include "platform/lamps/lamp_frame.h"
#include "platform/lamps/loopback_connect.h"
#include "platform/lamps/ola_link_records.h"
#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest single wait of the OLA thread; every wait ends earlier when
// something is due, a byte is written or the end comes.
constexpr std::chrono::milliseconds kLongestWait{1000};

// The highest E1.31 priority.
constexpr unsigned kHighestPriority = 200;

template <typename F>
class EveryTime final : public ola::Callback0<void> {
 public:
  explicit EveryTime(F f) : f_(std::move(f)) {}

 private:
  void DoRun() override { f_(); }
  F f_;
};

// The note that olad closed the connection. The client runs it at most once
// and never deletes it (whether it ran or not), so the link keeps it, one per
// connection; running it leaves it in place.
class ClosedNote final : public ola::SingleUseCallback0<void> {
 public:
  explicit ClosedNote(bool& closed) : closed_(closed) {}
  void Run() override { DoRun(); }

 private:
  void DoRun() override { closed_ = true; }
  bool& closed_;
};

// olad's answer to a frame. The client runs it once per frame and never
// deletes it: one, kept by the link, serves every frame.
template <typename F>
class EveryAnswer final : public ola::Callback1<void, const ola::client::Result&> {
 public:
  explicit EveryAnswer(F f) : f_(std::move(f)) {}

 private:
  void DoRun(const ola::client::Result& result) override { f_(result); }
  F f_;
};

// olad's answer to the question at the start. Kept by the link, like the
// note above: running it leaves it in place.
class ProbeNote final : public ola::SingleUseCallback2<void, const ola::client::Result&,
                                                       const std::vector<ola::client::OlaPlugin>&> {
 public:
  explicit ProbeNote(std::optional<bool>& answer) : answer_(answer) {}
  void Run(const ola::client::Result& result,
           const std::vector<ola::client::OlaPlugin>& plugins) override {
    DoRun(result, plugins);
  }

 private:
  void DoRun(const ola::client::Result& result,
             const std::vector<ola::client::OlaPlugin>& /*plugins*/) override {
    answer_ = result.Success();
  }
  std::optional<bool>& answer_;
};

// The wait from `now` until `due`: none when it has come, at most kLongestWait.
std::chrono::microseconds waitUntil(SteadyClock::time_point due, SteadyClock::time_point now) {
  const SteadyClock::duration wait = due <= now
                                         ? SteadyClock::duration::zero()
                                         : std::min<SteadyClock::duration>(due - now, kLongestWait);
  return std::chrono::ceil<std::chrono::microseconds>(wait);
}

ola::TimeInterval intervalOf(std::chrono::microseconds wait) {
  return ola::TimeInterval(wait.count());
}

}  // namespace

// The connection to olad and the thread that serves it. The frames (flow_)
// are kept under mutex_. The client, its socket and what the client's
// callbacks touch belong to whoever holds clientMutex_: the OLA thread holds
// it all the time but while it waits in poll or for a new connection, and
// a write that finds it free sends the due frames itself there and then.
// The window of the flow keeps the socket's send buffer far from full, so
// such a send never waits; a write that finds the client taken, or none,
// leaves its frame to the OLA thread. clientMutex_ comes before mutex_, and
// no send is made under mutex_ (a failed send answers at once).
class OlaOutput::Link {
 public:
  Link(const OlaSettings& settings, bool firstStart, OlaNews& news);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  void write(std::size_t index, std::uint8_t byte);
  void awaitDelivery(std::chrono::milliseconds limit);

 private:
  enum class Start { kReady, kUnreachable, kNotOlad, kStopped };

  void wake();

  // With clientMutex_ held, on either thread.
  bool canSend() const;
  void sendDue(SteadyClock::time_point now);
  void send(const FrameFlow::Frame& frame);
  void onAnswer(const ola::client::Result& result);

  // On the OLA thread.
  void run(std::promise<Start>& started);
  Start attempt(std::unique_lock<std::mutex>& client);
  Start keepTrying(std::unique_lock<std::mutex>& client);
  bool probe();
  bool gone() const;
  void serve(std::unique_lock<std::mutex>& client);
  void adopt(int fd);
  void dropConnection();
  void onWake();
  bool stalled(SteadyClock::time_point now);
  SteadyClock::time_point nextLook(SteadyClock::time_point now);
  void waitFor(std::unique_lock<std::mutex>& client, SteadyClock::time_point due);

  const unsigned firstUniverse_;
  const std::uint16_t rpcPort_;
  const std::uint8_t priority_;
  const bool firstStart_;
  OlaNews& news_;

  std::mutex clientMutex_;
  std::mutex mutex_;
  std::condition_variable confirmed_;  // an answer came, or the connection went
  FrameFlow flow_;
  bool connected_ = false;
  SteadyClock::time_point deliveryDeadline_;  // of the last awaitDelivery
  // Until when the OLA thread waits (when it does): a send by a write that
  // brings the next look forward wakes it.
  SteadyClock::time_point lookAt_ = SteadyClock::time_point::min();

  int wakeFd_ = -1;  // a byte was written
  int stopFd_ = -1;  // the end: stays readable once written
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> closing_{false};  // no more sends: the end has come
  std::atomic<bool> stopping_{false};

  ola::io::SelectServer server_;
  std::unique_ptr<ola::io::UnmanagedFileDescriptor> wakeDescriptor_;
  std::unique_ptr<ola::io::UnmanagedFileDescriptor> stopDescriptor_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  bool lost_ = false;                       // olad closed the connection
  std::unique_ptr<ClosedNote> closedNote_;  // tells lost_; outlives client_
  std::optional<bool> probeAnswer_;
  ProbeNote probeNote_{probeAnswer_};
  std::unique_ptr<ola::client::GeneralSetCallback> answerNote_;
  std::unique_ptr<ola::client::OlaClient> client_;
  SteadyClock::time_point lastAttempt_{};

  std::thread thread_;
};

OlaOutput::Link::Link(const OlaSettings& settings, bool firstStart, OlaNews& news)
    : firstUniverse_(settings.firstUniverse),
      rpcPort_(settings.rpcPort),
      priority_(static_cast<std::uint8_t>(std::min(settings.priority, kHighestPriority))),
      firstStart_(firstStart),
      news_(news) {
  // Not a line of the library's log may reach the screen.
  ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
  const auto answered = [this](const ola::client::Result& result) { onAnswer(result); };
  answerNote_ = std::make_unique<EveryAnswer<decltype(answered)>>(answered);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0 || stopFd_ < 0) {
    if (wakeFd_ >= 0) close(wakeFd_);
    if (stopFd_ >= 0) close(stopFd_);
    throw std::runtime_error("cannot create the wake-up of the olad link");
  }
  std::promise<Start> started;
  std::future<Start> outcome = started.get_future();
  thread_ = startQuietThread([this, &started] { run(started); });
  // Bounded: the thread gives up on the connection and the question to olad
  // after kConnectWithin and kProbeWithin.
  const Start start = outcome.get();
  if (start != Start::kReady) {
    thread_.join();
    close(wakeFd_);
    close(stopFd_);
    if (start == Start::kUnreachable)
      throw StartError(StartError::Reason::kUnreachable, oladUnreachableMessage(rpcPort_));
    throw StartError(StartError::Reason::kNotOlad, notOladMessage(rpcPort_));
  }
}

// Bounded whatever olad does: the thread waits only in poll, and the stop
// descriptor ends every wait, a connection attempt's included. The frames
// still in flight (a refresh, say) get their answers first, as long as the
// time of the last awaitDelivery allows: the library would keep the
// requests of a connection closed under them to itself for good.
OlaOutput::Link::~Link() {
  {
    std::unique_lock lock(mutex_);
    closing_.store(true);
    confirmed_.wait_until(lock, deliveryDeadline_,
                          [this] { return !connected_ || flow_.inFlight() == 0; });
  }
  stopping_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
  thread_.join();
  close(wakeFd_);
  close(stopFd_);
}

void OlaOutput::Link::wake() {
  if (wakePending_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void OlaOutput::Link::write(std::size_t index, std::uint8_t byte) {
  std::unique_lock client(clientMutex_, std::try_to_lock);
  {
    const std::scoped_lock lock(mutex_);
    flow_.write(index, byte, SteadyClock::now());
  }
  if (!client.owns_lock() || !canSend()) {
    if (client.owns_lock()) client.unlock();
    wake();
    return;
  }
  const SteadyClock::time_point now = SteadyClock::now();
  sendDue(now);
  bool sooner = lost_;
  if (!sooner) {
    const std::scoped_lock lock(mutex_);
    const std::optional<SteadyClock::time_point> due = flow_.nextDue(now);
    sooner = due && *due < lookAt_;
  }
  client.unlock();
  if (sooner) wake();
}

void OlaOutput::Link::awaitDelivery(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  std::unique_lock lock(mutex_);
  deliveryDeadline_ = deadline;
  const FrameFlow::Counts wanted = flow_.written();
  confirmed_.wait_until(lock, deadline, [&] {
    const FrameFlow::Counts& taken = flow_.confirmed();
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (taken[i] < wanted[i]) return false;
    return true;
  });
}

void OlaOutput::Link::run(std::promise<Start>& started) {
  std::unique_lock client(clientMutex_);
  wakeDescriptor_ = std::make_unique<ola::io::UnmanagedFileDescriptor>(wakeFd_);
  wakeDescriptor_->SetOnData(new EveryTime([this] { onWake(); }));
  server_.AddReadDescriptor(wakeDescriptor_.get());
  // Never read: once written it ends every wait, and the loop sees stopping_.
  stopDescriptor_ = std::make_unique<ola::io::UnmanagedFileDescriptor>(stopFd_);
  stopDescriptor_->SetOnData(new EveryTime([] {}));
  server_.AddReadDescriptor(stopDescriptor_.get());
  Start start = Start::kStopped;
  if (firstStart_) {
    start = attempt(client);
    started.set_value(start);  // the constructor's: not to be touched after this
  } else {
    started.set_value(Start::kReady);
    start = keepTrying(client);
  }
  if (start == Start::kReady) {
    {
      const std::scoped_lock lock(mutex_);
      flow_.connected();
    }
    news_.ready();
    serve(client);
  }
  dropConnection();
  // The end of the connection, unless the output itself ends it.
  if (!stopping_.load() && (start == Start::kReady || !firstStart_)) news_.ended();
  server_.RemoveReadDescriptor(stopDescriptor_.get());
  server_.RemoveReadDescriptor(wakeDescriptor_.get());
  stopDescriptor_.reset();
  wakeDescriptor_.reset();
}

// One connection and its question, the client free for writes meanwhile
// (they find no client and leave their frames to this thread).
OlaOutput::Link::Start OlaOutput::Link::attempt(std::unique_lock<std::mutex>& client) {
  lastAttempt_ = SteadyClock::now();
  client.unlock();
  const LoopbackConnection connection = connectToLoopback(rpcPort_, kConnectWithin, stopFd_);
  client.lock();
  if (connection.outcome == LoopbackConnection::Outcome::kStopped) return Start::kStopped;
  if (connection.outcome == LoopbackConnection::Outcome::kRefused) return Start::kUnreachable;
  // Something is there, but it does not accept within the time.
  if (connection.outcome != LoopbackConnection::Outcome::kConnected) return Start::kNotOlad;
  adopt(connection.fd);
  return probe() ? Start::kReady : Start::kNotOlad;
}

// Until olad answers. A connection that olad took but left unanswered ends
// the output: the library keeps that question to itself, so the next try
// is a new helper's, with fresh memory.
OlaOutput::Link::Start OlaOutput::Link::keepTrying(std::unique_lock<std::mutex>& client) {
  for (;;) {
    const Start start = attempt(client);
    // A listener that never accepted leaves nothing behind: try again.
    const bool again = start == Start::kUnreachable || (start == Start::kNotOlad && !client_);
    if (!again || stopping_.load()) return start;
    std::array<pollfd, 1> stop{{{stopFd_, POLLIN, 0}}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(lastAttempt_ + kReconnectEvery -
                                                                   SteadyClock::now());
    client.unlock();
    const int ready =
        poll(stop.data(), stop.size(), static_cast<int>(std::max<long>(wait.count(), 0)));
    client.lock();
    if (ready > 0 || stopping_.load()) return Start::kStopped;
  }
}

// Any listener accepts a connection: only olad answers its plugin list.
bool OlaOutput::Link::probe() {
  probeAnswer_.reset();
  client_->FetchPluginList(&probeNote_);
  const auto deadline = SteadyClock::now() + kProbeWithin;
  while (!probeAnswer_ && !gone()) {
    const auto now = SteadyClock::now();
    if (now >= deadline) break;
    server_.RunOnce(intervalOf(waitUntil(deadline, now)));
  }
  return probeAnswer_.value_or(false) && !gone();
}

// olad closed the connection, or the library closed its socket without a
// word (it does on a reply it cannot take).
bool OlaOutput::Link::gone() const {
  return lost_ || !socket_->ValidReadDescriptor();
}

void OlaOutput::Link::serve(std::unique_lock<std::mutex>& client) {
  while (!stopping_.load()) {
    if (gone()) return;
    const SteadyClock::time_point now = SteadyClock::now();
    // olad took the connection but has stopped answering on it (stopped,
    // or swamped): another one may get through.
    if (stalled(now)) return;
    if (canSend()) sendDue(now);
    if (stopping_.load()) break;
    waitFor(client, nextLook(now));
  }
}

bool OlaOutput::Link::canSend() const {
  return client_ && !lost_ && !closing_.load();
}

// One frame at a time, each taken under mutex_ and sent outside it: the
// other thread waits for mutex_ no longer than that.
void OlaOutput::Link::sendDue(SteadyClock::time_point now) {
  while (!lost_) {
    std::optional<FrameFlow::Frame> frame;
    {
      const std::scoped_lock lock(mutex_);
      frame = flow_.next(now);
    }
    if (!frame) return;
    send(*frame);
  }
}

bool OlaOutput::Link::stalled(SteadyClock::time_point now) {
  if (!client_ || closing_.load()) return false;
  const std::scoped_lock lock(mutex_);
  return flow_.stalled(now);
}

// When the loop looks again with nothing written and nothing answered.
SteadyClock::time_point OlaOutput::Link::nextLook(SteadyClock::time_point now) {
  SteadyClock::time_point due = now + kLongestWait;
  const std::scoped_lock lock(mutex_);
  if (closing_.load()) {
    // Only answers still come in.
  } else if (const std::optional<SteadyClock::time_point> next = flow_.nextDue(now)) {
    due = std::min(due, *next);
  }
  lookAt_ = due;
  return due;
}

// Waits in poll without the client, so that writes may send meanwhile, then
// lets the client and the wake-up handle what came.
void OlaOutput::Link::waitFor(std::unique_lock<std::mutex>& client, SteadyClock::time_point due) {
  const std::chrono::microseconds wait = waitUntil(due, SteadyClock::now());
  std::array<pollfd, 3> waits{{{wakeFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {-1, POLLIN, 0}}};
  if (client_ && !gone()) waits[2].fd = socket_->ReadDescriptor();
  const timespec timeout{static_cast<std::time_t>(wait.count() / 1000000),
                         static_cast<long>(wait.count() % 1000000 * 1000)};
  client.unlock();
  const int ready = ppoll(waits.data(), waits.size(), &timeout, nullptr);
  const int error = errno;
  client.lock();
  if (ready == 0 || (ready < 0 && error == EINTR)) return;  // the loop looks again
  if (gone()) return;
  server_.RunOnce(ola::TimeInterval(0, 0));
}

// The library's client over a socket connected here: its own connect would
// block, and would start a system-wide olad when none answers.
void OlaOutput::Link::adopt(int fd) {
  socket_ = std::make_unique<ola::network::TCPSocket>(fd);
  socket_->SetNoDelay();
  client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
  server_.AddReadDescriptor(socket_.get());
  client_->Setup();
  // Called from inside the client: only noted here, dropped outside it.
  lost_ = false;
  closedNote_ = std::make_unique<ClosedNote>(lost_);
  client_->SetCloseHandler(closedNote_.get());
  const std::scoped_lock lock(mutex_);
  connected_ = true;
}

// What olad has not answered on this connection stays unanswered: the
// library keeps those requests to itself until the helper ends.
void OlaOutput::Link::dropConnection() {
  if (!client_) return;
  if (socket_->ValidReadDescriptor()) server_.RemoveReadDescriptor(socket_.get());
  client_->Stop();
  client_.reset();
  closedNote_.reset();
  socket_.reset();
  lost_ = false;
  {
    const std::scoped_lock lock(mutex_);
    connected_ = false;
  }
  confirmed_.notify_all();
}

void OlaOutput::Link::onWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
  // Cleared after the read: a write from now on wakes the thread again.
  wakePending_.store(false);
}

void OlaOutput::Link::send(const FrameFlow::Frame& frame) {
  const LampFrame channels = frameOf(frame.byte);
  const ola::DmxBuffer buffer(channels.data(), static_cast<unsigned>(channels.size()));
  ola::client::SendDMXArgs args(answerNote_.get());
  args.priority = priority_;
  client_->SendDMX(universeOfPort(PortIndex::all()[frame.port], firstUniverse_), buffer, args);
}

// olad answers the frames in the order sent. A send that fails runs this at
// once, after the note of the closed connection: that connection's frames
// are settled when the next one starts.
void OlaOutput::Link::onAnswer(const ola::client::Result& result) {
  if (lost_) return;
  FrameFlow::Counts taken{};
  {
    const std::scoped_lock lock(mutex_);
    flow_.answered(result.Success());
    taken = flow_.confirmed();
  }
  confirmed_.notify_all();
  news_.confirmed(taken);
}

OlaOutput::OlaOutput(const OlaSettings& settings, bool firstStart, OlaNews& news)
    : link_(std::make_unique<Link>(settings, firstStart, news)) {}

OlaOutput::~OlaOutput() = default;

void OlaOutput::writeData(PortIndex port, std::uint8_t byte) {
  link_->write(port.value(), byte);
}

void OlaOutput::awaitDelivery(std::chrono::milliseconds limit) {
  link_->awaitDelivery(limit);
}

}  // namespace garland
