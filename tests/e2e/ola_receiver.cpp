// ola_receiver: a client of olad that registers for some universes and
// writes every DMX frame it receives to standard output, one line each:
//   frame UNIVERSE NANOSECONDS V1 V2 ... (the channel values)
// with a CLOCK_MONOTONIC timestamp taken on arrival. "ready NANOSECONDS"
// follows each (re)connection once olad has confirmed every registration.
// While olad is away it tries again every 20 ms; it runs until killed.
//
//   ola_receiver PORT UNIVERSE...
#include <time.h>

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/ClientArgs.h>
#include <ola/client/ClientTypes.h>
#include <ola/client/OlaClient.h>
#include <ola/client/Result.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class OnFrame final
    : public ola::Callback2<void, const ola::client::DMXMetadata&, const ola::DmxBuffer&> {
  void DoRun(const ola::client::DMXMetadata& metadata, const ola::DmxBuffer& data) override {
    const long long at = monotonicNs();
    std::string line = "frame " + std::to_string(metadata.universe) + " " + std::to_string(at);
    for (unsigned i = 0; i < data.Size(); ++i) line += " " + std::to_string(data.Get(i));
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
};

class OnRegistered final : public ola::SingleUseCallback1<void, const ola::client::Result&> {
 public:
  explicit OnRegistered(int& left) : left_(left) {}

 private:
  void DoRun(const ola::client::Result& result) override {
    if (!result.Success()) {
      std::fprintf(stderr, "ola_receiver: registration failed: %s\n", result.Error().c_str());
      std::exit(1);  // NOLINT(concurrency-mt-unsafe): the receiver has one thread
    }
    if (--left_ == 0) {
      std::printf("ready %lld\n", monotonicNs());
      std::fflush(stdout);
    }
  }
  int& left_;
};

class OnClose final : public ola::SingleUseCallback0<void> {
 public:
  explicit OnClose(ola::io::SelectServer& server) : server_(server) {}

 private:
  void DoRun() override { server_.Terminate(); }
  ola::io::SelectServer& server_;
};

// One connection, served until olad closes it.
void serve(std::uint16_t port, const std::vector<unsigned>& universes) {
  std::unique_ptr<ola::network::TCPSocket> socket;
  for (;;) {
    socket.reset(ola::network::TCPSocket::Connect(
        ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port)));
    if (socket) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  socket->SetNoDelay();
  ola::io::SelectServer server;
  ola::client::OlaClient client(socket.get());
  server.AddReadDescriptor(socket.get());
  if (!client.Setup()) return;
  client.SetCloseHandler(new OnClose(server));
  client.SetDMXCallback(new OnFrame());
  int left = static_cast<int>(universes.size());
  for (const unsigned universe : universes)
    client.RegisterUniverse(universe, ola::client::REGISTER, new OnRegistered(left));
  server.Run();
  server.RemoveReadDescriptor(socket.get());
  client.Stop();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ola_receiver PORT UNIVERSE...\n");
    return 2;
  }
  ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
  const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  std::vector<unsigned> universes;
  for (int i = 2; i < argc; ++i)
    universes.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
  for (;;) serve(port, universes);
}
