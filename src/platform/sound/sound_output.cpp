#include "platform/sound/sound_output.h"

#include <exception>
#include <new>

#include "platform/sound/pcspkr_sound.h"
#ifdef GARLAND_HAVE_ALSA
#include "platform/sound/alsa_sound.h"
#endif

namespace garland {

std::unique_ptr<SoundOutput> openSoundOutput(std::span<const SoundOpener> openers) {
  for (const SoundOpener& open : openers) {
    try {
      if (auto output = open()) return output;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // This one could not be set up (its thread, for one): try the next.
    }
  }
  return std::make_unique<SilentSound>();
}

std::unique_ptr<SoundOutput> openSoundOutput() {
  const SoundOpener openers[] = {
      [] { return std::unique_ptr<SoundOutput>(PcSpeakerSound::open()); },
#ifdef GARLAND_HAVE_ALSA
      [] { return std::unique_ptr<SoundOutput>(AlsaSound::open()); },
#endif
  };
  return openSoundOutput(openers);
}

}  // namespace garland
