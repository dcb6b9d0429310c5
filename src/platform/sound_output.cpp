/*
 * Tries the PC speaker, then ALSA where it is built in, and falls back on silence, so callers
 * never get null.
 */
#include "platform/sound_output.h"

#include "platform/pcspkr_sound.h"
#ifdef GARLAND_HAVE_ALSA
#include "platform/alsa_sound.h"
#endif

namespace garland {

std::unique_ptr<SoundOutput> openSoundOutput() {
  if (auto speaker = PcSpeakerSound::open()) return speaker;
#ifdef GARLAND_HAVE_ALSA
  if (auto alsa = AlsaSound::open()) return alsa;
#endif
  return std::make_unique<SilentSound>();
}

}  // namespace garland
