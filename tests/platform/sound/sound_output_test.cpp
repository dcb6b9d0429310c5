// The sound realisations: the PC speaker's events (written into a plain
// file standing in for the device) and the choice of output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

}  // namespace
}  // namespace garland
