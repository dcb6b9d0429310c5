/*
 * Turns the argument vector into a CommandLine: options to run with, a help or version text, or
 * the first error met. parseCommandLine walks the arguments with getopt_long, checks each value as
 * it comes and collects the OLA and GPIO settings apart from the chosen output, so that --output
 * may stand before or after the options that belong to it. Checks that span several options wait
 * until the scan is over. The scan runs on getopt's global variables, which the helpers that word
 * the refusals read too, so they have to be called before the next getopt_long call.
 */
#include "app/command_line.h"

#include <getopt.h>
#include "core/printable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#ifndef GARLAND_VERSION
#error "GARLAND_VERSION is set by the build (the project version)"
#endif

namespace garland {

namespace {

// The ranges here and in the error messages are plain text, while the checks use the constants of
// Options and GpioLines; a changed limit has to be changed in each place.
constexpr const char* kUsage =
    "Usage: garland [-C DIR] [--output=lpt|ola|gpio] [--universe=N]\n"
    "               [--ola-port=PORT] [--priority=N] [--gpio-chip=CHIP]\n"
    "               [--gpio-lines=LINES] [--gpio-lines2=LINES] [--gpio-lines3=LINES]\n"
    "               [--active-low] [--realtime]\n"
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
    "      --output=gpio    the lamps on the lines of a GPIO chip (a Raspberry Pi's\n"
    "                       header), through the kernel's GPIO character device\n"
    "      --gpio-chip=CHIP the chip: a name in /dev or a path (default gpiochip0)\n"
    "      --gpio-lines=LINES\n"
    "                       LPT1's lines (needed with --output=gpio): the chip's\n"
    "                       line numbers, lamp bit D0 first, comma separated, at\n"
    "                       most 8 (the Pi's BCM numbers, e.g. 17,27,22,23)\n"
    "      --gpio-lines2=LINES, --gpio-lines3=LINES\n"
    "                       the lines of LPT2 and LPT3; a port without lines is a\n"
    "                       port that is not there\n"
    "      --active-low     a lamp is lit by a low line (relay boards that close\n"
    "                       on a low input); the end leaves every line off\n"
    "      --realtime       the thread that writes the lamps runs with real-time\n"
    "                       scheduling (SCHED_FIFO) where the system allows it\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n";

// Values from 256 up cannot collide with a short option's character or with the '?' and ':' that
// getopt_long returns. The three kGpioLines values must stay consecutive, since the parser
// subtracts the first to get the port's index.
enum LongOnly : int {
  kOutput = 256,
  kUniverse,
  kOlaPort,
  kPriority,
  kRealtime,
  kGpioChip,
  kGpioLines,
  kGpioLines2,
  kGpioLines3,
  kActiveLow,
};

// With a null flag pointer getopt_long returns the last field, so --directory, --help and
// --version share the cases of their short forms. The all-null entry ends the table for
// getopt_long and for the search in refusal.
constexpr option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"output", required_argument, nullptr, kOutput},
    {"universe", required_argument, nullptr, kUniverse},
    {"ola-port", required_argument, nullptr, kOlaPort},
    {"priority", required_argument, nullptr, kPriority},
    {"realtime", no_argument, nullptr, kRealtime},
    {"gpio-chip", required_argument, nullptr, kGpioChip},
    {"gpio-lines", required_argument, nullptr, kGpioLines},
    {"gpio-lines2", required_argument, nullptr, kGpioLines2},
    {"gpio-lines3", required_argument, nullptr, kGpioLines3},
    {"active-low", no_argument, nullptr, kActiveLow},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number in [low, high]; nothing else (no sign, no blanks).
std::optional<unsigned> numberIn(std::string_view text, unsigned low, unsigned high) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  unsigned value = 0;
  // from_chars stops at the first character that is no digit, so "12x" leaves end short of the
  // text and is refused, and a number too large for unsigned comes back as an error. Leading zeros
  // pass: "007" is 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A port's GPIO lines: up to GpioLines::kMostLines line numbers, comma
// separated, none twice; what is wrong with them otherwise.
std::variant<std::vector<std::uint32_t>, std::string> gpioLines(std::string_view text) {
  std::vector<std::uint32_t> lines;
  // Each round takes the text up to the next comma, or all of it when none is left: "17,27" gives
  // 17, then 27. An empty piece is no number, so "", "17," and "17,,27" are refused, and a list
  // that is accepted has at least one line.
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    const auto line = numberIn(rest.substr(0, comma), 0, Options::kMaxGpioLine);
    if (!line) return "invalid GPIO lines '" + printable(text) + "' (comma separated line numbers)";
    if (std::find(lines.begin(), lines.end(), *line) != lines.end())
      return "invalid GPIO lines '" + printable(text) + "' (line " + std::to_string(*line) +
             " twice)";
    lines.push_back(*line);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Counted after the loop, so a malformed or repeated number is reported ahead of a list that is
  // too long.
  if (lines.size() > GpioLines::kMostLines)
    return "invalid GPIO lines '" + printable(text) + "' (at most 8, one for each lamp bit)";
  return lines;
}

// What is wrong with the GPIO output as given, if anything.
std::optional<std::string> gpioRefusal(const GpioLines& gpio) {
  if (gpio.lines[0].empty()) return "--output=gpio needs --gpio-lines (LPT1's lines)";
  for (std::size_t port = 0; port < gpio.lines.size(); ++port) {
    // Each port is compared with the ones before it, which covers every pair once. With 17,27 for
    // LPT1, 22 for LPT2 and 27 for LPT3, the third port meets 27 in the first. Repeats within one
    // port were already refused by gpioLines.
    for (std::size_t other = 0; other < port; ++other) {
      for (const std::uint32_t line : gpio.lines[port]) {
        const auto& taken = gpio.lines[other];
        if (std::find(taken.begin(), taken.end(), line) != taken.end())
          return "GPIO line " + std::to_string(line) + " is given for two ports";
      }
    }
  }
  return std::nullopt;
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
  // For a short option getopt leaves its character in optopt. A byte outside ASCII fails this
  // test, and the whole element is named instead.
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return std::string(element);
}

// What is wrong with the option of a '?' from getopt_long.
std::string refusal(std::string_view element) {
  const std::string name = printable(optionName(element));
  if (!element.starts_with("--")) return "unknown option '" + name + "'";
  const std::string_view typed = std::string_view(name).substr(2);
  std::string matches;
  // getopt_long accepts an unambiguous abbreviation, so a single match means the refusal was about
  // an unwanted value: "--real=1" can only be --realtime. "--gpio" fits four names and is reported
  // as ambiguous with all four listed.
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
  // Each output's options, whichever --output comes last picks.
  LampOutput chosen = ParallelPortLamps{};
  OlaSettings ola;
  GpioLines gpio;
  // 0 makes glibc start a new scan (and read the ordering flags again).
  optind = 0;
  // Keeps getopt from printing messages of its own; the leading ':' in the option string makes a
  // missing value return ':' instead of '?'.
  opterr = 0;
  for (;;) {
    // The element read by this call: options stop at the first operand
    // ('+'), so it is the one at optind (1 at the start of a scan).
    const int index = optind > 0 ? optind : 1;
    const std::string_view element = index < argc ? argv[index] : "";
    // Cleared so that optionName cannot pick up the character of an earlier call.
    optopt = 0;
    // getopt keeps its scan in globals: read once, on the main thread, before any other starts.
    const int code =
        getopt_long(argc, argv, "+:C:hV", kLongOptions, nullptr);  // NOLINT(concurrency-mt-unsafe)
    if (code == -1) break;
    // optarg is null for an option without a value, and a string_view must not be built from a
    // null pointer.
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (code) {
      case 'C':
        if (value.empty()) return failure("the directory name is empty");
        options.dataDirectory = std::string(value);
        break;
      case kOutput:
        // Only the kind of output is recorded here. The empty settings are replaced after the scan
        // by those collected in ola or gpio, so "--universe=5 --output=ola" keeps its 5.
        if (value == "lpt") {
          chosen = ParallelPortLamps{};
        } else if (value == "ola") {
          chosen = OlaSettings{};
        } else if (value == "gpio") {
          chosen = GpioLines{};
        } else {
          return failure("invalid output '" + printable(value) + "' (lpt, ola or gpio)");
        }
        break;
      case kUniverse: {
        // The limit leaves room for the two ports after the first: 63997 puts LPT3 on universe
        // 63999, the highest that E1.31 allows.
        const auto universe = numberIn(value, 1, Options::kMaxUniverse);
        if (!universe) return failure("invalid universe '" + printable(value) + "' (1..63997)");
        ola.firstUniverse = *universe;
        break;
      }
      case kOlaPort: {
        const auto port = numberIn(value, 1, Options::kMaxPort);
        if (!port) return failure("invalid olad port '" + printable(value) + "' (1..65535)");
        ola.rpcPort = static_cast<std::uint16_t>(*port);
        break;
      }
      case kPriority: {
        const auto priority = numberIn(value, 1, Options::kMaxPriority);
        if (!priority) return failure("invalid priority '" + printable(value) + "' (1..200)");
        ola.priority = *priority;
        break;
      }
      case kRealtime:
        options.realtime = true;
        break;
      case kGpioChip:
        if (value.empty()) return failure("the GPIO chip's name is empty");
        gpio.chip = std::string(value);
        break;
      case kGpioLines:
      case kGpioLines2:
      case kGpioLines3: {
        auto lines = gpioLines(value);
        if (auto* why = std::get_if<std::string>(&lines)) return failure(std::move(*why));
        // The code's distance from kGpioLines is the port's index: 0 for LPT1, 2 for
        // --gpio-lines3. A repeated option replaces the port's earlier list.
        gpio.lines[static_cast<std::size_t>(code - kGpioLines)] =
            std::get<std::vector<std::uint32_t>>(std::move(lines));
        break;
      }
      case kActiveLow:
        gpio.activeLow = true;
        break;
      case 'h':
        result.outcome = CommandLine::Outcome::kHelp;
        result.text = kUsage;
        // Help and version end the scan at once: a bad option before them is still reported, one
        // after them is not read.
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
  // The scan stops at the first operand or after "--", with optind on the next element; the
  // program takes no operands.
  if (optind < argc) return failure("unexpected argument '" + std::string(argv[optind]) + "'");
  if (std::holds_alternative<OlaSettings>(chosen)) chosen = ola;
  if (std::holds_alternative<GpioLines>(chosen)) {
    // Checked only when GPIO is the output; with another one the collected lines are dropped.
    if (auto why = gpioRefusal(gpio)) return failure(std::move(*why));
    chosen = std::move(gpio);
  }
  options.output = std::move(chosen);
  return result;
}

}  // namespace garland
