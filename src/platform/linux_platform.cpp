#include "platform/linux_platform.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <variant>

#include "platform/lamps/gpio_output.h"
#include "platform/lamps/ola_helper_output.h"
#include "platform/lamps/ola_module.h"
#include "platform/lamps/parallel_port_output.h"
#include "platform/process/realtime.h"
#include "platform/sound/sound_output.h"
#include "platform/terminal/terminal_restore.h"

namespace garland {

namespace {

// The exit statuses of a platform that cannot be built: a lamp output that
// cannot be had is a matter of the options given or the install, an olad
// that does not answer (yet) one of time (EX_TEMPFAIL: try again later), a
// terminal that cannot be used is neither.
constexpr int kNoLampOutput = 2;
constexpr int kOladNotAnswering = 75;
constexpr int kNoTerminal = 1;

// What must hold before the first thread starts, and what real-time
// scheduling the run may have (said once, before the screen, when it
// cannot be had).
bool prepareProcess(const PlatformChoices& choices) {
  // The ending signals are taken by the EndingSignals thread alone.
  EndingSignals::block();
  // Large blocks (a big show's text and its copies) always come from their
  // own mappings, so memory freed by a reload goes back to the system at once.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // NOLINT(concurrency-mt-unsafe): no thread runs yet
  if (std::string why; choices.realtime && !RealtimeScheduling::allowed(why)) {
    std::fprintf(stderr, "garland: --realtime: SCHED_FIFO %s; running as usual\n", why.c_str());
    return false;
  }
  return choices.realtime;
}

// The output of each kind of lamp output; what keeps a port's lamps dark
// is told through `lines`.
struct OpenLampDevice {
  OperatorLines& lines;

  std::unique_ptr<PortOutput> operator()(const ParallelPortLamps& /*ports*/) const {
    return std::make_unique<ParallelPortOutput>(
        "/dev/parport", ParallelPortOutput::Clock::now,
        [&lines = lines](const std::string& line) { lines.tell(line); });
  }
  std::unique_ptr<PortOutput> operator()(const OlaSettings& settings) const {
    try {
      return loadOlaOutput(settings,
                           [&lines = lines](const std::string& line) { lines.tell(line); });
    } catch (const OlaHelperOutput::OladNotAnswering& e) {
      throw LinuxPlatform::StartError(e.what(), kOladNotAnswering);
    } catch (const std::exception& e) {
      throw LinuxPlatform::StartError(e.what(), kNoLampOutput);
    }
  }
  std::unique_ptr<PortOutput> operator()(const GpioLines& gpio) const {
    return std::make_unique<GpioOutput>(
        gpio, GpioOutput::Clock::now,
        [&lines = lines](const std::string& line) { lines.tell("garland: " + line); });
  }
};

std::unique_ptr<PortOutput> openLampDevice(const PlatformChoices& choices, OperatorLines& lines) {
  return std::visit(OpenLampDevice{lines}, choices.lamps);
}

std::unique_ptr<NcursesTerminal> openTerminal() {
  try {
    return std::make_unique<NcursesTerminal>();
  } catch (const std::exception& e) {
    throw LinuxPlatform::StartError(e.what(), kNoTerminal);
  }
}

}  // namespace

void endWithTheLampsOff(SwitchOffGuard& guard, int sig) {
  guard.switchOff();
  TerminalRestore::endBySignal(sig);
}

LinuxPlatform::LinuxPlatform(const PlatformChoices& choices)
    : realtime_(prepareProcess(choices)),
      lines_(STDOUT_FILENO, STDERR_FILENO),
      device_(openLampDevice(choices, lines_)),
      guard_(*device_),
      endingSignals_([this](int sig) { endWithTheLampsOff(guard_, sig); }),
      terminal_(openTerminal()),
      sound_(openSoundOutput()),
      keyboard_(*terminal_) {
  // Every other thread has started by now and keeps the ordinary
  // scheduling (the sound's tone thread, started by its opening thread,
  // has it from there): only this one, which writes the lamps, runs in
  // real time.
  if (realtime_) RealtimeScheduling::enter();
  RealtimeScheduling::tightenWakeups();
}

void LinuxPlatform::errorReportShown(const std::string& errorLine) {
  guard_.switchOff();
  lines_.tellAtOnce(errorLine);
}

LinuxPlatform::~LinuxPlatform() {
  // The exit dialog, an error report and a break all end here.
  guard_.switchOff();
}

}  // namespace garland
