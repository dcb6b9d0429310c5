#ifdef GARLAND_HAVE_ALSA

#include "platform/sound/alsa_sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

constexpr unsigned kLatencyMicroseconds = 30000;
constexpr std::size_t kChunkFrames = 240;  // 5 ms
constexpr std::int16_t kAmplitude = 6000;

void quietErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AlsaSound> AlsaSound::open() {
  snd_lib_error_set_handler(quietErrors);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so a device another program holds does not
  // hold up the start; the writes block as usual.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         kLatencyMicroseconds) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSound>(pcm);
}

// When the thread cannot be started the device is closed before the error goes on.
AlsaSound::AlsaSound(snd_pcm_t* pcm) try
    : pcm_(pcm), player_(startQuietThread([this] { play(); })) {
} catch (...) {
  snd_pcm_close(pcm);
}

AlsaSound::~AlsaSound() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  player_.join();
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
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
  std::array<std::int16_t, kChunkFrames> samples{};
  double phase = 0.0;  // in periods, 0..1
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (cut_) {
      cut_ = false;
      lock.unlock();
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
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
      const snd_pcm_sframes_t done = snd_pcm_writei(pcm_, next, left);
      if (done < 0) {
        // An underrun after a gap is normal; a device that keeps failing
        // loses the rest of the chunk.
        if (++recoveries > 3 || snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0) break;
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
