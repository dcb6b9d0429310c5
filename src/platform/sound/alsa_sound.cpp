#ifdef GARLAND_HAVE_ALSA

#include "platform/sound/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

constexpr unsigned kLatencyMicroseconds = 30000;
constexpr std::size_t kChunkFrames = 240;  // 5 ms
constexpr std::int16_t kAmplitude = 6000;

void quietErrors(const char*, int, const char*, int, const char*, ...) {}

// The functions of libasound the output uses. The library is loaded when
// the device is first opened, not with the program: a run on the PC
// speaker never loads it, and the start of the program does not wait for it.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
};

std::optional<AlsaLibrary> loadAlsaLibrary() {
  // Kept loaded for the rest of the run.
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return std::nullopt;
  AlsaLibrary alsa;
  bool whole = true;
  const auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    whole = whole && function != nullptr;
  };
  find(alsa.setErrorHandler, "snd_lib_error_set_handler");
  find(alsa.open, "snd_pcm_open");
  find(alsa.nonblock, "snd_pcm_nonblock");
  find(alsa.setParams, "snd_pcm_set_params");
  find(alsa.close, "snd_pcm_close");
  find(alsa.drop, "snd_pcm_drop");
  find(alsa.prepare, "snd_pcm_prepare");
  find(alsa.writei, "snd_pcm_writei");
  find(alsa.recover, "snd_pcm_recover");
  if (!whole) return std::nullopt;
  return alsa;
}

// Null when libasound cannot be loaded, or lacks a function.
const AlsaLibrary* alsaLibrary() {
  static const std::optional<AlsaLibrary> alsa = loadAlsaLibrary();
  return alsa ? &*alsa : nullptr;
}

}  // namespace

std::unique_ptr<AlsaSound> AlsaSound::open() {
  const AlsaLibrary* alsa = alsaLibrary();
  if (alsa == nullptr) return nullptr;
  alsa->setErrorHandler(quietErrors);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so a device another program holds does not
  // hold up the start; the writes block as usual.
  if (alsa->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (alsa->nonblock(pcm, 0) < 0 ||
      alsa->setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                      kLatencyMicroseconds) < 0) {
    alsa->close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSound>(pcm);
}

// When the thread cannot be started the device is closed before the error goes on.
AlsaSound::AlsaSound(snd_pcm_t* pcm) try
    : pcm_(pcm), player_(startQuietThread([this] { play(); })) {
} catch (...) {
  alsaLibrary()->close(pcm);
}

AlsaSound::~AlsaSound() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  player_.join();
  alsaLibrary()->drop(pcm_);
  alsaLibrary()->close(pcm_);
}

void AlsaSound::start(int hertz, std::chrono::nanoseconds length) {
  {
    std::lock_guard lock(mutex_);
    hertz_ = hertz;
    const auto ns = static_cast<unsigned long long>(std::max<long long>(length.count(), 0));
    framesLeft_ = (ns * kRate + 500'000'000ULL) / 1'000'000'000ULL;
  }
  changed_.notify_all();
}

void AlsaSound::stop() {
  {
    std::lock_guard lock(mutex_);
    framesLeft_ = 0;
    cut_ = true;
  }
  changed_.notify_all();
}

void AlsaSound::play() {
  const AlsaLibrary& alsa = *alsaLibrary();
  std::array<std::int16_t, kChunkFrames> samples{};
  double phase = 0.0;  // in periods, 0..1
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (cut_) {
      cut_ = false;
      lock.unlock();
      alsa.drop(pcm_);
      alsa.prepare(pcm_);
      lock.lock();
      continue;
    }
    if (framesLeft_ == 0) {
      // Once the device has played what it holds it underruns; the next
      // write recovers from that.
      changed_.wait(lock);
      continue;
    }
    const std::size_t frames =
        static_cast<std::size_t>(std::min<unsigned long long>(framesLeft_, kChunkFrames));
    framesLeft_ -= frames;
    const int hertz = hertz_;
    lock.unlock();

    const bool audible = hertz > 0 && 2ULL * static_cast<unsigned>(hertz) < kRate;
    const double step = audible ? static_cast<double>(hertz) / kRate : 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
      samples[i] =
          audible ? (phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude)) : 0;
      phase += step;
      if (phase >= 1.0) phase -= 1.0;
    }
    const std::int16_t* next = samples.data();
    snd_pcm_uframes_t left = frames;
    int recoveries = 0;
    while (left > 0) {
      const snd_pcm_sframes_t done = alsa.writei(pcm_, next, left);
      if (done < 0) {
        // An underrun after a gap is normal; a device that keeps failing
        // loses the rest of the chunk.
        if (++recoveries > 3 || alsa.recover(pcm_, static_cast<int>(done), 1) < 0) break;
        continue;
      }
      next += done;
      left -= static_cast<snd_pcm_uframes_t>(done);
    }
    lock.lock();
  }
}

}  // namespace garland

#endif  // GARLAND_HAVE_ALSA
