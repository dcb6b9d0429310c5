#include "app/command_line.h"

#include <getopt.h>
#include "core/printable.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#ifndef GARLAND_VERSION
#error "GARLAND_VERSION is set by the build (the project version)"
#endif

namespace garland {

namespace {

constexpr const char* kUsage =
    "Usage: garland [-C DIR] [--output=lpt|ola] [--universe=N] [--ola-port=PORT]\n"
    "               [--priority=N] [--realtime]\n"
    "       garland --help | --version\n"
    "Plays the light show of the data files on a four-lamp garland, full screen\n"
    "in a text terminal.\n"
    "\n"
    "  -C, --directory=DIR  work on the data files in DIR (default: the current\n"
    "                       directory)\n"
    "      --output=lpt     the lamps on the parallel port chosen with P, through\n"
    "                       ppdev (the default)\n"
    "      --output=ola     the lamps through the OLA daemon olad: LPT1, LPT2, LPT3\n"
    "                       are universes N, N+1, N+2, lamp k is channel k (0 or 255)\n"
    "      --universe=N     the universe of LPT1 (default 1, 1..63997)\n"
    "      --ola-port=PORT  olad's RPC port on 127.0.0.1 (default 9010)\n"
    "      --priority=N     the E1.31 priority of the frames (default 100, 1..200):\n"
    "                       a receiver follows the source of the highest one\n"
    "      --realtime       the thread that writes the lamps runs with real-time\n"
    "                       scheduling (SCHED_FIFO) where the system allows it\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n";

enum LongOnly : int { kOutput = 256, kUniverse, kOlaPort, kPriority, kRealtime };

constexpr option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"output", required_argument, nullptr, kOutput},
    {"universe", required_argument, nullptr, kUniverse},
    {"ola-port", required_argument, nullptr, kOlaPort},
    {"priority", required_argument, nullptr, kPriority},
    {"realtime", no_argument, nullptr, kRealtime},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number in [low, high]; nothing else (no sign, no blanks).
std::optional<unsigned> numberIn(std::string_view text, unsigned low, unsigned high) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

CommandLine failure(std::string text) {
  CommandLine result;
  result.outcome = CommandLine::Outcome::kError;
  result.text = "garland: " + std::move(text);
  return result;
}

// The option a ':' from getopt_long is about, as the operator typed it;
// `element` is the argument getopt_long was reading.
std::string optionName(std::string_view element) {
  if (element.starts_with("--")) return std::string(element.substr(0, element.find('=')));
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return std::string(element);
}

// What is wrong with the option of a '?' from getopt_long.
std::string refusal(std::string_view element) {
  const std::string name = printable(optionName(element));
  if (!element.starts_with("--")) return "unknown option '" + name + "'";
  const std::string_view typed = std::string_view(name).substr(2);
  std::string matches;
  int count = 0;
  for (const option& o : kLongOptions) {
    if (o.name == nullptr) break;
    const std::string_view candidate = o.name;
    if (candidate == typed) return "option '" + name + "' takes no value";
    if (candidate.starts_with(typed)) {
      matches += (count++ == 0 ? "--" : ", --") + std::string(candidate);
    }
  }
  if (count == 1) return "option '" + name + "' takes no value";
  if (count > 1) return "ambiguous option '" + name + "' (" + matches + ")";
  return "unknown option '" + name + "'";
}

}  // namespace

CommandLine parseCommandLine(int argc, char* argv[]) {
  CommandLine result;
  Options& options = result.options;
  // 0 makes glibc start a new scan (and read the ordering flags again).
  optind = 0;
  opterr = 0;
  for (;;) {
    // The element read by this call: options stop at the first operand
    // ('+'), so it is the one at optind (1 at the start of a scan).
    const int index = optind > 0 ? optind : 1;
    const std::string_view element = index < argc ? argv[index] : "";
    optopt = 0;
    // getopt keeps its scan in globals: read once, on the main thread, before any other starts.
    const int code =
        getopt_long(argc, argv, "+:C:hV", kLongOptions, nullptr);  // NOLINT(concurrency-mt-unsafe)
    if (code == -1) break;
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (code) {
      case 'C':
        if (value.empty()) return failure("the directory name is empty");
        options.dataDirectory = std::string(value);
        break;
      case kOutput:
        if (value == "lpt") {
          options.output = LampOutputKind::kParallelPort;
        } else if (value == "ola") {
          options.output = LampOutputKind::kOla;
        } else {
          return failure("invalid output '" + printable(value) + "' (lpt or ola)");
        }
        break;
      case kUniverse: {
        const auto universe = numberIn(value, 1, Options::kMaxUniverse);
        if (!universe) return failure("invalid universe '" + printable(value) + "' (1..63997)");
        options.firstUniverse = *universe;
        break;
      }
      case kOlaPort: {
        const auto port = numberIn(value, 1, Options::kMaxPort);
        if (!port) return failure("invalid olad port '" + printable(value) + "' (1..65535)");
        options.olaPort = *port;
        break;
      }
      case kPriority: {
        const auto priority = numberIn(value, 1, Options::kMaxPriority);
        if (!priority) return failure("invalid priority '" + printable(value) + "' (1..200)");
        options.priority = *priority;
        break;
      }
      case kRealtime:
        options.realtime = true;
        break;
      case 'h':
        result.outcome = CommandLine::Outcome::kHelp;
        result.text = kUsage;
        return result;
      case 'V':
        result.outcome = CommandLine::Outcome::kVersion;
        result.text = "garland " GARLAND_VERSION;
        return result;
      case ':':
        return failure("option '" + optionName(element) + "' needs a value");
      default:
        return failure(refusal(element));
    }
  }
  if (optind < argc) return failure("unexpected argument '" + std::string(argv[optind]) + "'");
  return result;
}

}  // namespace garland
