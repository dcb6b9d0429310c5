// SoundCue: the two speaker cues of the confirmations.
#pragma once

namespace garland {

class Speaker;

class SoundCue {
 public:
  explicit SoundCue(Speaker& speaker) : speaker_(speaker) {}
  // Two rising tones, when a confirmation opens.
  void attention();
  // A falling run of short tones, when ESC turns a confirmation down.
  void cancel();

 private:
  Speaker& speaker_;
};

}  // namespace garland
