// The command line: options, help and version, and every kind of refusal.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace garland {
namespace {

// parseCommandLine over a writable copy of `args` (the program name first).
CommandLine parse(std::vector<std::string> args) {
  // The program name goes in at index 0, because getopt starts reading at argv[1]. `args` is a
  // copy, so a caller's list keeps its own size.
  args.insert(args.begin(), "garland");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into the strings of `args`, so `args` must not grow or shrink from here on:
  // moving a short string would move its characters too. They end with this call, so a result that
  // kept one of them would dangle.
  for (std::string& a : args) argv.push_back(a.data());
  // As in main, argv[argc] is a null pointer. It is left out of the count, which is why the call
  // below takes the size of `args` and not that of `argv`.
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

// One command line that must be accepted, with the options it must give. `realtime` comes last and
// has a default, so a row names it just where it expects true.
struct RunCase {
  std::vector<std::string> args;
  std::string directory;
  // Holds the kind of output together with its settings, so one comparison covers both.
  LampOutput output;
  bool realtime = false;
};

// olad's settings, the defaults where not given.
OlaSettings ola(unsigned universe = 1, std::uint16_t port = 9010, unsigned priority = 100) {
  // The arguments go by position: a row that sets just the priority must still spell out the
  // universe and the port, as in ola(1, 9010, 150).
  return OlaSettings{universe, port, priority};
}

// The lines of a GPIO chip: LPT1's, LPT2's and LPT3's.
GpioLines gpio(std::vector<std::uint32_t> lpt1, std::vector<std::uint32_t> lpt2 = {},
               std::vector<std::uint32_t> lpt3 = {}, bool activeLow = false,
               std::string chip = "gpiochip0") {
  // The place in the list is the port: LPT1's lines come first, and a port without lines keeps an
  // empty list in its place. gpio({17, 27}, {}, {5, 6}) gives lines to LPT1 and LPT3 and none to
  // LPT2.
  return GpioLines{std::move(chip), {std::move(lpt1), std::move(lpt2), std::move(lpt3)}, activeLow};
}

TEST(CommandLineTest, OptionsToRunWith) {
  const LampOutput lpt = ParallelPortLamps{};
  // The rows also fix how options combine. A repeated option counts with its last value, so
  // priorities 50 and then 60 give 60. The order of different options does not matter: --ola-port
  // may stand before --output=ola. Options of an output that was not chosen are accepted and leave
  // the result unchanged.
  const RunCase cases[] = {
      {{}, ".", lpt},
      {{"-C", "show"}, "show", lpt},
      {{"-Cshow"}, "show", lpt},
      {{"--directory=/srv/lights"}, "/srv/lights", lpt},
      {{"--directory", "a b"}, "a b", lpt},
      {{"--output=lpt"}, ".", lpt},
      {{"--output=ola"}, ".", ola()},
      {{"--output", "ola", "--universe", "7"}, ".", ola(7)},
      // LPT3, N+2, is 63999: E1.31's last universe
      {{"--output=ola", "--universe=63997", "--ola-port=1"}, ".", ola(63997, 1)},
      {{"--ola-port=65535", "--output=ola", "-C", "x"}, "x", ola(1, 65535)},
      {{"--output=ola", "--output=lpt"}, ".", lpt},
      {{"--univ=3", "--output=ola"}, ".", ola(3)},  // an unambiguous abbreviation
      {{"--univ=3"}, ".", lpt},                     // olad's options, read and left aside
      {{"--"}, ".", lpt},
      {{"--realtime"}, ".", lpt, true},
      {{"--output=ola", "--real"}, ".", ola(), true},
      {{"--output=ola", "--priority=150"}, ".", ola(1, 9010, 150)},
      {{"--output=ola", "--priority", "1"}, ".", ola(1, 9010, 1)},
      {{"--prio=200", "--output=ola", "--realtime"}, ".", ola(1, 9010, 200), true},
      {{"--priority=50", "--priority=60", "--output=ola"}, ".", ola(1, 9010, 60)},
      // The GPIO lines: D0 first, LPT2's and LPT3's when given.
      {{"--output=gpio", "--gpio-lines=17,27,22,23"}, ".", gpio({17, 27, 22, 23})},
      {{"--gpio-lines", "4", "--output", "gpio"}, ".", gpio({4})},
      {{"--output=gpio", "--gpio-lines=0,1,2,3,4,5,6,7"}, ".", gpio({0, 1, 2, 3, 4, 5, 6, 7})},
      {{"--output=gpio", "--gpio-lines=17,27", "--gpio-lines3=5,6"},
       ".",
       gpio({17, 27}, {}, {5, 6})},
      {{"--output=gpio", "--gpio-lines=1", "--gpio-lines2=2", "--gpio-lines3=3", "--active-low",
        "--gpio-chip=/dev/gpiochip4"},
       ".",
       gpio({1}, {2}, {3}, true, "/dev/gpiochip4")},
      {{"--output=gpio", "--gpio-lines=1", "--gpio-lines=9"}, ".", gpio({9})},  // the last one
      {{"--output=gpio", "--gpio-lines=65535", "--act"}, ".", gpio({65535}, {}, {}, true)},
      {{"--gpio-lines=1", "--active-low"}, ".", lpt},  // left aside without --output=gpio
      {{"--output=gpio", "--gpio-lines=1", "--output=ola"}, ".", ola()},
  };
  for (const RunCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLine result = parse(c.args);
    // A refused line has no options worth comparing, so the test stops here, and the rows after it
    // do not run. The text of the result is printed because it holds the reason for the refusal.
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kRun) << shown << result.text;
    EXPECT_EQ(result.options.dataDirectory, c.directory) << shown;
    // A failure here reports no more than a false condition, so `shown` is what tells which row it
    // was.
    EXPECT_TRUE(result.options.output == c.output) << shown;
    EXPECT_EQ(result.options.realtime, c.realtime) << shown;
  }
}

TEST(CommandLineTest, HelpDescribesEveryOption) {
  for (const char* flag : {"-h", "--help", "--he"}) {
    // Help wins as soon as it is read: the unknown option after it is not reported. The reverse
    // order is among the refusals below, where 'show' before --help is an error.
    const CommandLine result = parse({"--output=ola", flag, "--bogus"});
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kHelp) << flag;
    // Searching backwards from position 0 can match at the start alone, so this checks how the
    // text begins.
    EXPECT_EQ(result.text.rfind("Usage: garland ", 0), 0u) << result.text;
    // An option added to the program is checked here only once it is added to this list.
    for (const char* option :
         {"-C, --directory=DIR", "--output=lpt", "--output=ola", "--universe=N", "--ola-port=PORT",
          "--priority=N", "--output=gpio", "--gpio-chip=CHIP", "--gpio-lines=LINES",
          "--gpio-lines2=LINES", "--gpio-lines3=LINES", "--active-low", "--realtime", "--help",
          "--version"})
      EXPECT_NE(result.text.find(option), std::string::npos) << option;
    EXPECT_EQ(result.text.back(), '\n');
  }
}

TEST(CommandLineTest, VersionIsTheProgramNameAndItsNumber) {
  for (const char* flag : {"-V", "--version"}) {
    const CommandLine result = parse({flag});
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kVersion) << flag;
    // The whole text must match, so a line end after the number would fail. "garland 1.2" and
    // "garland 1.2.3" pass, "garland 1" does not.
    EXPECT_TRUE(std::regex_match(result.text, std::regex("garland [0-9]+\\.[0-9]+(\\.[0-9]+)*")))
        << result.text;
  }
}

TEST(CommandLineTest, RefusalsNameWhatIsWrongOnOneLine) {
  // Values are checked even when their output is not chosen: --universe=0 fails without
  // --output=ola. The large numbers guard against overflow: 4294967396 is 2^32 + 100 and would
  // become the valid priority 100 if cut to 32 bits. Universe 63998 is refused because LPT3 would
  // need 64000, one past the last. An abbreviated option is reported as it was typed, and after
  // "--" even -C is a plain argument.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "garland: unknown option '--bogus'"},
      {{"--bogus=1"}, "garland: unknown option '--bogus'"},
      {{"-x"}, "garland: unknown option '-x'"},
      {{"--help=yes"}, "garland: option '--help' takes no value"},
      {{"--realtime=1"}, "garland: option '--realtime' takes no value"},
      {{"--vers=2"}, "garland: option '--vers' takes no value"},
      {{"--o=ola"}, "garland: ambiguous option '--o' (--output, --ola-port)"},
      {{"-C"}, "garland: option '-C' needs a value"},
      {{"--directory"}, "garland: option '--directory' needs a value"},
      {{"--universe"}, "garland: option '--universe' needs a value"},
      {{"-C", ""}, "garland: the directory name is empty"},
      {{"--directory="}, "garland: the directory name is empty"},
      {{"--output=dmx"}, "garland: invalid output 'dmx' (lpt, ola or gpio)"},
      {{"--output="}, "garland: invalid output '' (lpt, ola or gpio)"},
      {{"--output=gpio"}, "garland: --output=gpio needs --gpio-lines (LPT1's lines)"},
      {{"--output=gpio", "--gpio-lines2=5"},
       "garland: --output=gpio needs --gpio-lines (LPT1's lines)"},
      {{"--gpio-lines="}, "garland: invalid GPIO lines '' (comma separated line numbers)"},
      {{"--gpio-lines=17,"}, "garland: invalid GPIO lines '17,' (comma separated line numbers)"},
      {{"--gpio-lines=,17"}, "garland: invalid GPIO lines ',17' (comma separated line numbers)"},
      {{"--gpio-lines=17 27"},
       "garland: invalid GPIO lines '17 27' (comma separated line numbers)"},
      {{"--gpio-lines=-1"}, "garland: invalid GPIO lines '-1' (comma separated line numbers)"},
      {{"--gpio-lines=65536"},
       "garland: invalid GPIO lines '65536' (comma separated line numbers)"},
      {{"--gpio-lines3=GPIO17"},
       "garland: invalid GPIO lines 'GPIO17' (comma separated line numbers)"},
      {{"--gpio-lines=17,27,17"}, "garland: invalid GPIO lines '17,27,17' (line 17 twice)"},
      {{"--gpio-lines=1,2,3,4,5,6,7,8,9"},
       "garland: invalid GPIO lines '1,2,3,4,5,6,7,8,9' (at most 8, one for each lamp bit)"},
      {{"--output=gpio", "--gpio-lines=17,27", "--gpio-lines2=5,27"},
       "garland: GPIO line 27 is given for two ports"},
      {{"--output=gpio", "--gpio-lines=1", "--gpio-lines2=2", "--gpio-lines3=3,2"},
       "garland: GPIO line 2 is given for two ports"},
      {{"--gpio-chip="}, "garland: the GPIO chip's name is empty"},
      {{"--gpio-lines"}, "garland: option '--gpio-lines' needs a value"},
      {{"--gpio-l=1"},
       "garland: ambiguous option '--gpio-l' (--gpio-lines, --gpio-lines2, --gpio-lines3)"},
      {{"--active-low=yes"}, "garland: option '--active-low' takes no value"},
      {{"--universe=0"}, "garland: invalid universe '0' (1..63997)"},
      {{"--universe=63998"}, "garland: invalid universe '63998' (1..63997)"},
      {{"--universe=63999"}, "garland: invalid universe '63999' (1..63997)"},
      {{"--universe=-1"}, "garland: invalid universe '-1' (1..63997)"},
      {{"--universe=+5"}, "garland: invalid universe '+5' (1..63997)"},
      {{"--universe=5x"}, "garland: invalid universe '5x' (1..63997)"},
      {{"--universe=99999999999999999999"},
       "garland: invalid universe '99999999999999999999' (1..63997)"},
      {{"--ola-port=0"}, "garland: invalid olad port '0' (1..65535)"},
      {{"--ola-port=65536"}, "garland: invalid olad port '65536' (1..65535)"},
      {{"--ola-port=http"}, "garland: invalid olad port 'http' (1..65535)"},
      {{"--priority"}, "garland: option '--priority' needs a value"},
      {{"--priority="}, "garland: invalid priority '' (1..200)"},
      {{"--priority=0"}, "garland: invalid priority '0' (1..200)"},
      {{"--priority=201"}, "garland: invalid priority '201' (1..200)"},
      {{"--priority=-5"}, "garland: invalid priority '-5' (1..200)"},
      {{"--priority=1e2"}, "garland: invalid priority '1e2' (1..200)"},
      {{"--priority=4294967396"}, "garland: invalid priority '4294967396' (1..200)"},
      {{"show"}, "garland: unexpected argument 'show'"},
      {{"--output=ola", "show", "--help"}, "garland: unexpected argument 'show'"},
      {{"--", "-C"}, "garland: unexpected argument '-C'"},
  };
  for (const auto& [args, message] : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const CommandLine result = parse(args);
    // These checks do not stop the test, so one wrong message does not hide the rows after it.
    EXPECT_EQ(result.outcome, CommandLine::Outcome::kError) << shown;
    EXPECT_EQ(result.text, message) << shown;
    // Checks the one-line rule by itself, so a line end put into both the program's message and
    // the expected one would still fail.
    EXPECT_EQ(result.text.find('\n'), std::string::npos) << shown;
  }
}

TEST(CommandLineTest, EachReadingStartsAfresh) {
  // getopt keeps its place between calls; a second reading must not
  // continue from the first one's.
  EXPECT_EQ(parse({"-x"}).outcome, CommandLine::Outcome::kError);
  // Were getopt's place kept, this reading would start at argv[2], miss --output=ola and end with
  // the LPT output. Expecting ola(4) needs both options to be read.
  const CommandLine again = parse({"--output=ola", "--universe=4"});
  ASSERT_EQ(again.outcome, CommandLine::Outcome::kRun) << again.text;
  EXPECT_TRUE(again.options.output == LampOutput(ola(4)));
  // An empty command line must give the defaults again, with nothing left of the output chosen
  // just before.
  EXPECT_TRUE(parse({}).options.output == LampOutput(ParallelPortLamps{}));
}

}  // namespace
}  // namespace garland
