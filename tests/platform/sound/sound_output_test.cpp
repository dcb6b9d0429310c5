// The sound realisations: the PC speaker's events (written into a plain
// file standing in for the device), the choice of output, and the output
// opened on a thread of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sound/pcspkr_sound.h"
#include "platform/sound/sound_output.h"
#include "support/fakes.h"

namespace garland {
namespace {

// The tone values of the events in the file; fails on anything but tones.
std::vector<int> tones(const testing::ScratchDirectory& dir) {
  const std::string bytes = dir.read("spkr");
  EXPECT_EQ(bytes.size() % sizeof(input_event), 0u);
  std::vector<int> out;
  for (std::size_t at = 0; at + sizeof(input_event) <= bytes.size(); at += sizeof(input_event)) {
    input_event event{};
    std::memcpy(&event, bytes.data() + at, sizeof event);
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
    out.push_back(event.value);
  }
  return out;
}

TEST(PcSpeakerSound, MissingDeviceGivesNone) {
  testing::ScratchDirectory dir;
  EXPECT_EQ(PcSpeakerSound::open((dir.path() / "spkr").string()), nullptr);
}

TEST(PcSpeakerSound, StartsAndStopsTones) {
  testing::ScratchDirectory dir;
  dir.write("spkr", "");
  {
    auto speaker = PcSpeakerSound::open((dir.path() / "spkr").string());
    ASSERT_NE(speaker, nullptr);
    speaker->start(1342, std::chrono::hours(1));
    speaker->start(1897, std::chrono::hours(1));
    speaker->stop();
    EXPECT_EQ(tones(dir), (std::vector<int>{1342, 1897, 0}));
  }
  // Closing quiets the speaker once more.
  EXPECT_EQ(tones(dir), (std::vector<int>{1342, 1897, 0, 0}));
}

TEST(PcSpeakerSound, ToneEndsByItself) {
  testing::ScratchDirectory dir;
  dir.write("spkr", "");
  auto speaker = PcSpeakerSound::open((dir.path() / "spkr").string());
  ASSERT_NE(speaker, nullptr);
  speaker->start(440, std::chrono::milliseconds(1));
  // Waits for the speaker's own thread; the bound only keeps a broken
  // build from hanging.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tones(dir).size() < 2 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(tones(dir), (std::vector<int>{440, 0}));
}

TEST(SoundOutput, OpensSomethingAndTellsTheTerminalNothing) {
  ::testing::internal::CaptureStderr();
  auto output = openSoundOutput();
  ASSERT_NE(output, nullptr);
  output->start(0, std::chrono::milliseconds(1));
  output->stop();
  output.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// An output known by its name.
class NamedSound final : public SoundOutput {
 public:
  explicit NamedSound(std::string label) : name(std::move(label)) {}
  void start(int, std::chrono::nanoseconds) override {}
  void stop() override {}
  std::string name;
};

SoundOpener named(const char* name) {
  return [name] { return std::make_unique<NamedSound>(name); };
}
SoundOpener missing() {
  return [] { return std::unique_ptr<SoundOutput>(); };
}
SoundOpener threadRefused() {
  return []() -> std::unique_ptr<SoundOutput> {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread");
  };
}

TEST(SoundOutput, OutputThatCannotBeSetUpGivesWayToTheNext) {
  const struct {
    const char* what;
    std::vector<SoundOpener> openers;
    const char* expected;  // null: silence
  } cases[] = {
      {"first opens", {named("speaker"), named("alsa")}, "speaker"},
      {"first missing", {missing(), named("alsa")}, "alsa"},
      {"first's thread refused", {threadRefused(), named("alsa")}, "alsa"},
      {"every one refused", {threadRefused(), threadRefused()}, nullptr},
      {"none at all", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<SoundOutput> output = openSoundOutput(c.openers);
    ASSERT_NE(output, nullptr);
    const auto* sound = dynamic_cast<const NamedSound*>(output.get());
    if (c.expected == nullptr) {
      EXPECT_NE(dynamic_cast<const SilentSound*>(output.get()), nullptr);
    } else {
      ASSERT_NE(sound, nullptr);
      EXPECT_EQ(sound->name, c.expected);
    }
  }
}

// An output that notes what it is asked, as "440 for 70 ms" and "stop".
class NotingSound final : public SoundOutput {
 public:
  explicit NotingSound(std::vector<std::string>& calls) : calls_(calls) {}
  void start(int hertz, std::chrono::nanoseconds length) override {
    calls_.push_back(
        std::to_string(hertz) + " for " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()) +
        " ms");
  }
  void stop() override { calls_.emplace_back("stop"); }

 private:
  std::vector<std::string>& calls_;
};

// An OpeningSound whose device opens when the test lets it, on a clock the
// test sets.
struct HeldOpening {
  using ms = std::chrono::milliseconds;

  explicit HeldOpening(bool deviceThere = true)
      : sound(
            [this, deviceThere]() -> std::unique_ptr<SoundOutput> {
              gate.get_future().wait();
              if (!deviceThere) return nullptr;
              return std::make_unique<NotingSound>(calls);
            },
            [this] { return now; }) {}

  HeldOpening(const HeldOpening&) = delete;
  HeldOpening& operator=(const HeldOpening&) = delete;
  // A test that stopped early still lets the opening end.
  ~HeldOpening() {
    if (!released) gate.set_value();
  }

  // Lets the device open at `at` ms and waits until it has.
  bool openAt(int at) {
    now = OpeningSound::Clock::time_point(ms(at));
    released = true;
    gate.set_value();
    return sound.awaitOpen();
  }

  std::promise<void> gate;
  bool released = false;
  OpeningSound::Clock::time_point now{};
  std::vector<std::string> calls;  // outlives the sound, declared before it
  OpeningSound sound;
};

TEST(OpeningSound, ToneAskedForWhileTheDeviceOpensSoundsForWhatIsLeftOfIt) {
  using ms = std::chrono::milliseconds;
  const struct {
    const char* what;
    std::function<void(HeldOpening&)> before;  // at 0 ms unless it moves the clock
    int openAt;
    std::vector<std::string> expected;
  } cases[] = {
      {"opens while the tone sounds",
       [](HeldOpening& h) { h.sound.start(440, ms(100)); },
       30,
       {"440 for 70 ms"}},
      {"the last tone asked for",
       [](HeldOpening& h) {
         h.sound.start(440, ms(100));
         h.now += ms(10);
         h.sound.start(880, ms(50));
       },
       20,
       {"880 for 40 ms"}},
      {"a silence asked for is kept too",
       [](HeldOpening& h) { h.sound.start(0, ms(20)); },
       5,
       {"0 for 15 ms"}},
      {"opens once the tone has ended", [](HeldOpening& h) { h.sound.start(440, ms(10)); }, 10, {}},
      {"stopped before it opens",
       [](HeldOpening& h) {
         h.sound.start(440, ms(100));
         h.sound.stop();
       },
       30,
       {}},
      {"nothing asked for", [](HeldOpening&) {}, 30, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldOpening h;
    c.before(h);
    ASSERT_TRUE(h.openAt(c.openAt));
    EXPECT_EQ(h.calls, c.expected);
  }
}

TEST(OpeningSound, OnceOpenTonesGoStraightToTheDevice) {
  using ms = std::chrono::milliseconds;
  HeldOpening h;
  ASSERT_TRUE(h.openAt(0));
  h.sound.start(440, ms(30));
  h.sound.stop();
  h.sound.start(1000, ms(5));
  EXPECT_EQ(h.calls, (std::vector<std::string>{"440 for 30 ms", "stop", "1000 for 5 ms"}));
}

TEST(OpeningSound, WithoutADeviceTonesAreSilence) {
  using ms = std::chrono::milliseconds;
  HeldOpening h(false);
  h.sound.start(440, ms(100));
  EXPECT_FALSE(h.openAt(10));
  h.sound.start(880, ms(100));
  h.sound.stop();
  EXPECT_TRUE(h.calls.empty());

  // An opening that throws is no device either.
  OpeningSound failing([]() -> std::unique_ptr<SoundOutput> { throw std::bad_alloc(); });
  EXPECT_FALSE(failing.awaitOpen());
  failing.start(440, ms(1));
  failing.stop();
}

TEST(OpeningSound, ThePlatformsOutputOpensOnItsThread) {
  auto output = openSoundOutput();
  auto* opening = dynamic_cast<OpeningSound*>(output.get());
  ASSERT_NE(opening, nullptr);
  // Silence at the least, when this machine has neither device.
  EXPECT_TRUE(opening->awaitOpen());
}

}  // namespace
}  // namespace garland
