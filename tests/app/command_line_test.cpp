// The command line: options, help and version, and every kind of refusal.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace garland {
namespace {

// parseCommandLine over a writable copy of `args` (the program name first).
CommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "garland");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

struct RunCase {
  std::vector<std::string> args;
  std::string directory;
  LampOutputKind output;
  unsigned universe;
  unsigned port;
  bool realtime = false;
  unsigned priority = 100;
};

TEST(CommandLineTest, OptionsToRunWith) {
  const auto lpt = LampOutputKind::kParallelPort;
  const auto ola = LampOutputKind::kOla;
  const RunCase cases[] = {
      {{}, ".", lpt, 1, 9010},
      {{"-C", "show"}, "show", lpt, 1, 9010},
      {{"-Cshow"}, "show", lpt, 1, 9010},
      {{"--directory=/srv/lights"}, "/srv/lights", lpt, 1, 9010},
      {{"--directory", "a b"}, "a b", lpt, 1, 9010},
      {{"--output=lpt"}, ".", lpt, 1, 9010},
      {{"--output=ola"}, ".", ola, 1, 9010},
      {{"--output", "ola", "--universe", "7"}, ".", ola, 7, 9010},
      // LPT3, N+2, is 63999: E1.31's last universe
      {{"--output=ola", "--universe=63997", "--ola-port=1"}, ".", ola, 63997, 1},
      {{"--ola-port=65535", "--output=ola", "-C", "x"}, "x", ola, 1, 65535},
      {{"--output=ola", "--output=lpt"}, ".", lpt, 1, 9010},
      {{"--univ=3"}, ".", lpt, 3, 9010},  // an unambiguous abbreviation
      {{"--"}, ".", lpt, 1, 9010},
      {{"--realtime"}, ".", lpt, 1, 9010, true},
      {{"--output=ola", "--real"}, ".", ola, 1, 9010, true},
      {{"--output=ola", "--priority=150"}, ".", ola, 1, 9010, false, 150},
      {{"--output=ola", "--priority", "1"}, ".", ola, 1, 9010, false, 1},
      {{"--prio=200", "--output=ola", "--realtime"}, ".", ola, 1, 9010, true, 200},
      {{"--priority=50", "--priority=60"}, ".", lpt, 1, 9010, false, 60},
  };
  for (const RunCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kRun) << shown << result.text;
    EXPECT_EQ(result.options.dataDirectory, c.directory) << shown;
    EXPECT_EQ(result.options.output, c.output) << shown;
    EXPECT_EQ(result.options.firstUniverse, c.universe) << shown;
    EXPECT_EQ(result.options.olaPort, c.port) << shown;
    EXPECT_EQ(result.options.realtime, c.realtime) << shown;
    EXPECT_EQ(result.options.priority, c.priority) << shown;
  }
}

TEST(CommandLineTest, HelpDescribesEveryOption) {
  for (const char* flag : {"-h", "--help", "--he"}) {
    const CommandLine result = parse({"--output=ola", flag, "--bogus"});
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kHelp) << flag;
    EXPECT_EQ(result.text.rfind("Usage: garland ", 0), 0u) << result.text;
    for (const char* option :
         {"-C, --directory=DIR", "--output=lpt", "--output=ola", "--universe=N", "--ola-port=PORT",
          "--priority=N", "--realtime", "--help", "--version"})
      EXPECT_NE(result.text.find(option), std::string::npos) << option;
    EXPECT_EQ(result.text.back(), '\n');
  }
}

TEST(CommandLineTest, VersionIsTheProgramNameAndItsNumber) {
  for (const char* flag : {"-V", "--version"}) {
    const CommandLine result = parse({flag});
    ASSERT_EQ(result.outcome, CommandLine::Outcome::kVersion) << flag;
    EXPECT_TRUE(std::regex_match(result.text, std::regex("garland [0-9]+\\.[0-9]+(\\.[0-9]+)*")))
        << result.text;
  }
}

TEST(CommandLineTest, RefusalsNameWhatIsWrongOnOneLine) {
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
      {{"--output=dmx"}, "garland: invalid output 'dmx' (lpt or ola)"},
      {{"--output="}, "garland: invalid output '' (lpt or ola)"},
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
    EXPECT_EQ(result.outcome, CommandLine::Outcome::kError) << shown;
    EXPECT_EQ(result.text, message) << shown;
    EXPECT_EQ(result.text.find('\n'), std::string::npos) << shown;
  }
}

TEST(CommandLineTest, EachReadingStartsAfresh) {
  // getopt keeps its place between calls; a second reading must not
  // continue from the first one's.
  EXPECT_EQ(parse({"-x"}).outcome, CommandLine::Outcome::kError);
  const CommandLine again = parse({"--output=ola", "--universe=4"});
  ASSERT_EQ(again.outcome, CommandLine::Outcome::kRun) << again.text;
  EXPECT_EQ(again.options.firstUniverse, 4u);
  EXPECT_EQ(parse({}).options.output, LampOutputKind::kParallelPort);
}

}  // namespace
}  // namespace garland
