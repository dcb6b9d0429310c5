#include "screens/sound_cue.h"

#include <cmath>

#include "core/whole_number.h"
#include "devices/speaker.h"

namespace garland {
namespace {

// Cue frequencies are reckoned in single precision and rounded to whole hertz.
double wholeHertz(float hertz) {
  return static_cast<double>(roundHalfEven(static_cast<double>(hertz)));
}

}  // namespace

void SoundCue::attention() {
  for (int k = 1; k <= 2; ++k) {
    speaker_.tone(wholeHertz(300.0f * std::sqrt(20.0f * static_cast<float>(k))), 2);
  }
}

void SoundCue::cancel() {
  for (int k = 13; k >= 0; --k) {
    const float fourth = static_cast<float>(k) * static_cast<float>(k) * static_cast<float>(k) *
                         static_cast<float>(k);
    speaker_.tone(wholeHertz(fourth + 120.0f), 0.1);
    speaker_.tone(0, 0.2);
  }
}

}  // namespace garland
