#include "platform/lamps/ola_output.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/ClientArgs.h>
#include <ola/client/OlaClient.h>
#include <ola/client/Result.h>
#include <ola/io/Descriptor.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/port_table.h"
#include "platform/lamps/lamp_frame.h"
#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr unsigned kTickMs = 100;
constexpr std::size_t kUniverses = PortIndex::kCount;

// The library's callbacks, made of lambdas.
template <typename F>
class EveryTime final : public ola::Callback0<void> {
 public:
  explicit EveryTime(F f) : f_(std::move(f)) {}

 private:
  void DoRun() override { f_(); }
  F f_;
};

template <typename F>
class EveryTick final : public ola::Callback0<bool> {
 public:
  explicit EveryTick(F f) : f_(std::move(f)) {}

 private:
  bool DoRun() override { return f_(); }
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

template <typename F>
class OnceWithResult final : public ola::SingleUseCallback1<void, const ola::client::Result&> {
 public:
  explicit OnceWithResult(F f) : f_(std::move(f)) {}

 private:
  void DoRun(const ola::client::Result& result) override { f_(result); }
  F f_;
};

std::string unreachableMessage(std::uint16_t port) {
  return "cannot reach olad on 127.0.0.1 port " + std::to_string(port) +
         ": start it first (olad --daemon, or sudo systemctl start olad)";
}

}  // namespace

// The connection to olad and the thread that serves it. What the show's
// thread hands over (the slots) is kept under mutex_; the rest belongs to
// the OLA thread alone.
class OlaOutput::Link {
 public:
  explicit Link(const OlaSettings& settings);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  void write(std::size_t index, std::uint8_t byte);
  void awaitDelivery(std::chrono::milliseconds limit);

 private:
  struct Slot {
    std::uint8_t byte = 0;
    std::uint64_t writes = 0;  // how many bytes were written (0: none yet)
  };
  using Slots = std::array<Slot, kUniverses>;

  void wake();
  Slots slots();

  // On the OLA thread.
  void run(std::promise<bool>& started);
  bool connect();
  void dropConnection();
  void onWake();
  void onTick();
  void sendChanges();
  void send(std::size_t index, const Slot& slot, bool acknowledged);
  void acknowledge(std::size_t index, std::uint64_t writes);

  const unsigned firstUniverse_;
  const std::uint16_t rpcPort_;

  std::mutex mutex_;
  std::condition_variable acknowledged_;
  Slots slots_{};
  std::array<std::uint64_t, kUniverses> acked_{};  // the latest write olad confirmed
  bool deliveryWanted_ = false;                    // from now on, every frame sent is acknowledged

  int wakeFd_ = -1;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> stopping_{false};

  ola::io::SelectServer server_;
  std::unique_ptr<ola::io::UnmanagedFileDescriptor> wakeDescriptor_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  bool lost_ = false;                       // olad closed the connection
  std::unique_ptr<ClosedNote> closedNote_;  // tells lost_; outlives client_
  std::unique_ptr<ola::client::OlaClient> client_;
  std::array<std::uint64_t, kUniverses> sent_{};      // the write sent last on this connection
  std::array<std::uint64_t, kUniverses> askedAck_{};  // the latest write sent for confirmation
  std::array<SteadyClock::time_point, kUniverses> sentAt_{};
  SteadyClock::time_point lastAttempt_{};

  std::thread thread_;
};

OlaOutput::Link::Link(const OlaSettings& settings)
    : firstUniverse_(settings.firstUniverse), rpcPort_(settings.rpcPort) {
  // Not a line of the library's log may reach the screen.
  ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("cannot create the wake-up of the olad link");
  std::promise<bool> started;
  std::future<bool> connected = started.get_future();
  thread_ = startQuietThread([this, &started] { run(started); });
  if (!connected.get()) {
    thread_.join();
    close(wakeFd_);
    throw std::runtime_error(unreachableMessage(rpcPort_));
  }
}

OlaOutput::Link::~Link() {
  stopping_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  close(wakeFd_);
}

void OlaOutput::Link::wake() {
  if (wakePending_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

OlaOutput::Link::Slots OlaOutput::Link::slots() {
  const std::scoped_lock lock(mutex_);
  return slots_;
}

void OlaOutput::Link::write(std::size_t index, std::uint8_t byte) {
  {
    const std::scoped_lock lock(mutex_);
    slots_[index].byte = byte;
    ++slots_[index].writes;
  }
  wake();
}

void OlaOutput::Link::awaitDelivery(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  std::unique_lock lock(mutex_);
  std::array<std::uint64_t, kUniverses> wanted{};
  for (std::size_t i = 0; i < kUniverses; ++i) wanted[i] = slots_[i].writes;
  deliveryWanted_ = true;
  lock.unlock();
  wake();
  lock.lock();
  acknowledged_.wait_until(lock, deadline, [&] {
    for (std::size_t i = 0; i < kUniverses; ++i)
      if (acked_[i] < wanted[i]) return false;
    return true;
  });
}

void OlaOutput::Link::run(std::promise<bool>& started) {
  wakeDescriptor_ = std::make_unique<ola::io::UnmanagedFileDescriptor>(wakeFd_);
  wakeDescriptor_->SetOnData(new EveryTime([this] { onWake(); }));
  server_.AddReadDescriptor(wakeDescriptor_.get());
  const bool connected = connect();
  lastAttempt_ = SteadyClock::now();
  started.set_value(connected);
  if (connected) {
    server_.RegisterRepeatingTimeout(kTickMs, new EveryTick([this] {
                                       onTick();
                                       return true;
                                     }));
    server_.Run();
  }
  dropConnection();
  server_.RemoveReadDescriptor(wakeDescriptor_.get());
  wakeDescriptor_.reset();
}

// Straight to olad's RPC port on the loopback address: the library's own
// connect would start a system-wide olad when none answers.
bool OlaOutput::Link::connect() {
  const ola::network::IPV4SocketAddress address(ola::network::IPV4Address::Loopback(), rpcPort_);
  socket_.reset(ola::network::TCPSocket::Connect(address));
  if (!socket_) return false;
  socket_->SetNoDelay();
  client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
  server_.AddReadDescriptor(socket_.get());
  if (!client_->Setup()) {
    server_.RemoveReadDescriptor(socket_.get());
    client_.reset();
    socket_.reset();
    return false;
  }
  // Called from inside the client: only noted here, dropped outside it.
  lost_ = false;
  closedNote_ = std::make_unique<ClosedNote>(lost_);
  client_->SetCloseHandler(closedNote_.get());
  sent_ = {};
  askedAck_ = {};
  return true;
}

void OlaOutput::Link::dropConnection() {
  if (!client_) return;
  server_.RemoveReadDescriptor(socket_.get());
  client_->Stop();
  client_.reset();
  closedNote_.reset();
  socket_.reset();
  lost_ = false;
  lastAttempt_ = SteadyClock::now();
}

void OlaOutput::Link::onWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
  // Cleared after the read: a write from now on wakes the thread again.
  wakePending_.store(false);
  if (stopping_.load()) {
    server_.Terminate();
    return;
  }
  sendChanges();
}

void OlaOutput::Link::onTick() {
  if (lost_) dropConnection();
  const auto now = SteadyClock::now();
  if (!client_) {
    if (now - lastAttempt_ < kReconnectEvery) return;
    lastAttempt_ = now;
    if (connect()) sendChanges();
    return;
  }
  const Slots current = slots();
  for (std::size_t i = 0; i < kUniverses; ++i) {
    if (current[i].writes != 0 && now - sentAt_[i] >= kRefreshAfter) send(i, current[i], false);
  }
}

void OlaOutput::Link::sendChanges() {
  if (lost_) dropConnection();
  if (!client_) return;
  Slots current;
  bool delivery = false;
  {
    const std::scoped_lock lock(mutex_);
    current = slots_;
    delivery = deliveryWanted_;
  }
  for (std::size_t i = 0; i < kUniverses; ++i) {
    if (current[i].writes == 0) continue;
    const bool confirm = delivery && askedAck_[i] < current[i].writes;
    if (current[i].writes != sent_[i] || confirm) send(i, current[i], confirm);
  }
}

void OlaOutput::Link::send(std::size_t index, const Slot& slot, bool acknowledged) {
  const LampFrame frame = frameOf(slot.byte);
  const ola::DmxBuffer buffer(frame.data(), static_cast<unsigned>(frame.size()));
  ola::client::SendDMXArgs args;
  if (acknowledged) {
    const std::uint64_t writes = slot.writes;
    askedAck_[index] = writes;
    args.callback = new OnceWithResult([this, index, writes](const ola::client::Result& result) {
      if (result.Success()) acknowledge(index, writes);
    });
  }
  client_->SendDMX(universeOfPort(PortIndex::all()[index], firstUniverse_), buffer, args);
  sent_[index] = slot.writes;
  sentAt_[index] = SteadyClock::now();
}

void OlaOutput::Link::acknowledge(std::size_t index, std::uint64_t writes) {
  {
    const std::scoped_lock lock(mutex_);
    if (writes > acked_[index]) acked_[index] = writes;
  }
  acknowledged_.notify_all();
}

OlaOutput::OlaOutput(const OlaSettings& settings) : link_(std::make_unique<Link>(settings)) {}

OlaOutput::~OlaOutput() = default;

void OlaOutput::writeData(PortIndex port, std::uint8_t byte) {
  link_->write(port.value(), byte);
}

void OlaOutput::awaitDelivery(std::chrono::milliseconds limit) {
  link_->awaitDelivery(limit);
}

}  // namespace garland
