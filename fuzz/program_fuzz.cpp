// Fuzz target: the whole program on the in-memory screen. The input gives
// the settings file (byte 0), the length of the fragment file (bytes 1-2),
// the fragment file itself and then the operator's keys, which arrive while
// the program waits or polls (see ProgramRun). Budgets on sleeps, clock
// reads and key polls end shows that would loop for ever.
//
// Checked while the program waits for keys and at the end: the cursor is on
// the grid, no temporary file is left beside the data files, and the fragment file is
// what the program last saved: untouched until the first save, afterwards a
// line that reads back as the show text in memory (and is exactly that text
// and CR LF where the text survives a read unchanged). ASan and the
// library's bounds checks catch writes outside the grid and the table.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "core/fatal_error.h"
#include "core/key_code.h"
#include "files/fragment_table.h"
#include "files/item_reader.h"
#include "files/settings.h"
#include "files/working_times.h"
#include "fuzz_keys.h"
#include "support/app_harness.h"
#include "support/fakes.h"
#include "support/screen_dump.h"

namespace garland::fuzz {
namespace {

using testing::AppHarness;
using testing::FakeTerminal;
using testing::ScratchDirectory;
using testing::ScriptEnded;

constexpr const char* kTarget = "program_fuzz";

void check(bool ok, const char* what) {
  if (!ok) fail(kTarget, what);
}

constexpr std::string_view kSpeedFiles[] = {"1030\r\n", "2150\r\n",  "3003\r\n",  "1001\r\n",
                                            "1\r\n",    "2300,\r\n", "\"3\"\r\n", "9999\r\n"};

// The keys that mean something somewhere, so that short inputs reach the
// dialogs; bytes from 0xE0 up take the next byte as a raw key.
const KeyCode kKeyTable[] = {
    KeyCode::character(' '),         KeyCode::character(' '),
    KeyCode::character('0'),         KeyCode::character('S'),
    KeyCode::character('P'),         KeyCode::character('E'),
    KeyCode::character('R'),         KeyCode::character('Q'),
    KeyCode::character('e'),         KeyCode::character('r'),
    KeyCode::character('q'),         KeyCode::character('p'),
    KeyCode::character('s'),         KeyCode::character('t'),
    KeyCode::character(ch::kEsc),    KeyCode::character(ch::kEnter),
    KeyCode::character(ch::kEnter),  KeyCode::character('1'),
    KeyCode::character('2'),         KeyCode::character('3'),
    KeyCode::character('-'),         KeyCode::character('.'),
    KeyCode::character('5'),         KeyCode::character('9'),
    KeyCode::character('x'),         KeyCode::character(ch::kBackspace),
    KeyCode::character(ch::kTab),    KeyCode::character('"'),
    KeyCode::character(','),         KeyCode::extended(scan::kUp),
    KeyCode::extended(scan::kDown),  KeyCode::extended(scan::kPgUp),
    KeyCode::extended(scan::kPgDn),  KeyCode::extended(scan::kHome),
    KeyCode::extended(scan::kEnd),   KeyCode::extended(scan::kIns),
    KeyCode::extended(scan::kDel),   KeyCode::extended(scan::kLeft),
    KeyCode::extended(scan::kRight),
};

std::vector<KeyCode> programKeys(std::string_view bytes) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b >= 0xE0 && i + 1 < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[++i]);
      keys.push_back((b & 1) != 0 ? KeyCode::extended(next) : KeyCode::character(next));
    } else {
      keys.push_back(kKeyTable[b % std::size(kKeyTable)]);
    }
  }
  return keys;
}

// The wall clock, ending the run after a number of reads: every key loop
// and every lamp fragment of a show refreshes the clock box.
class BudgetTimeSource final : public TimeSource {
 public:
  explicit BudgetTimeSource(std::size_t budget) : budget_(budget) {}
  LocalTime now() override {
    if (++reads_ > budget_) throw ScriptEnded{};
    return {2023, 1, 5, 7, 4, 9, 0};
  }

 private:
  std::size_t budget_;
  std::size_t reads_ = 0;
};

// A show text that a save and a read give back unchanged.
bool survivesRead(std::string_view text) {
  if (text.find_first_of(",\r\n\x1a") != std::string_view::npos) return false;
  if (text.empty()) return true;
  const char first = text.front();
  return first != ' ' && first != '\t' && first != '"' && text.back() != ' ';
}

// Watches the fragment file, the directory beside it and the show in
// memory; looks again only when the file's status or the show changed.
class FileWatch {
 public:
  FileWatch(const ScratchDirectory& dir, const FragmentTable& table)
      : dir_(dir), table_(table), original_(readFile()), status_(fileStatus()) {}

  void check() {
    const Status now = fileStatus();
    if (now == status_ && checked_ && table_.showText == checkedShow_) return;
    const bool fileChanged = now != status_;
    status_ = now;
    checked_ = true;
    checkedShow_ = table_.showText;

    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      fuzz::check(name == FragmentTable::kFileName || name == Settings::kFileName ||
                      name == WorkingTimes::kFileName,
                  "a stray file beside the data files");
    }
    const std::optional<std::string> file = readFile();
    if (!saved_ && (fileChanged || file != original_)) saved_ = true;
    if (!saved_) return;

    fuzz::check(file.has_value(), "the fragment file vanished");
    const std::string& bytes = *file;
    fuzz::check(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0,
                "the saved line has no CR LF at its end");
    const std::string_view line(bytes.data(), bytes.size() - 2);
    const std::string& show = table_.showText;
    try {
      const std::string readBack = ItemReader(bytes).readText();
      fuzz::check(readBack == show, "the show in memory is not what the file reads back as");
      // A line that a read gives back whole must be exactly what was saved.
      if (survivesRead(line)) fuzz::check(readBack == line, "a plain saved line read back cut");
    } catch (const FatalError&) {
      // The read-back of the last save failed: the show in memory is still
      // the one saved.
      fuzz::check(line == show, "the file is not the show text that was saved");
    }
  }

 private:
  struct Status {
    ino_t inode = 0;
    off_t size = -1;
    long long modified = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };

  std::optional<std::string> readFile() const {
    if (!dir_.exists(FragmentTable::kFileName)) return std::nullopt;
    return dir_.read(FragmentTable::kFileName);
  }
  Status fileStatus() const {
    struct stat info {};
    const auto path = dir_.path() / FragmentTable::kFileName;
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }

  const ScratchDirectory& dir_;
  const FragmentTable& table_;
  std::optional<std::string> original_;
  Status status_;
  bool checked_ = false;
  std::string checkedShow_;
  bool saved_ = false;
};

// The test terminal with the operator's keys as later keys, which here also
// arrive during a poll (every few empty polls); checks the cursor at every
// key read and the files whenever the program waits for a key, and ends
// runs that poll for ever.
class FuzzTerminal final : public FakeTerminal {
 public:
  void watch(FileWatch& files, const Screen& screen) {
    files_ = &files;
    screen_ = &screen;
  }
  // Before the watched files and screen go.
  void unwatch() {
    files_ = nullptr;
    screen_ = nullptr;
  }

  void present(const ScreenGrid& grid) override { checkCursor(grid); }
  std::optional<KeyCode> readKey() override {
    if (++reads_ > kReadBudget) throw ScriptEnded{};
    if (screen_ != nullptr) checkCursor(screen_->grid());
    if (keysLeft() == 0 && ++emptyReads_ % 8 == 0) releaseLater();
    return FakeTerminal::readKey();
  }
  void waitForInput(std::chrono::milliseconds timeout) override {
    if (files_ != nullptr) files_->check();
    FakeTerminal::waitForInput(timeout);
  }

 private:
  static constexpr std::size_t kReadBudget = 200000;

  static void checkCursor(const ScreenGrid& grid) {
    fuzz::check(grid.rows() == 25 || grid.rows() == 43, "a text mode of another size");
    fuzz::check(grid.cursor.row >= 1 && grid.cursor.row <= grid.rows(), "cursor row off the grid");
    fuzz::check(grid.cursor.column >= 1 && grid.cursor.column <= ScreenGrid::kColumns + 1,
                "cursor column off the grid");
  }

  FileWatch* files_ = nullptr;
  const Screen* screen_ = nullptr;
  std::size_t reads_ = 0;
  std::size_t emptyReads_ = 0;
};

struct ProgramRun {
  ProgramRun(std::string_view speedFile, std::string_view fragmentFile) {
    dir.write(FragmentTable::kFileName, fragmentFile);
    dir.write(Settings::kFileName, speedFile);
    dir.write(WorkingTimes::kFileName, AppHarness::timesFile());
    timer.sleepBudget = 300;
    timer.releaseDuringSleeps = &terminal;
  }

  void run(const std::vector<KeyCode>& keys) {
    for (const KeyCode key : keys) terminal.pressLater(key);
    Application app(Platform{terminal, port, sound, time, timer, keyboard}, dir.path());
    FileWatch files(dir, app.system().table);
    terminal.watch(files, app.system().screen);
    std::optional<int> status;
    try {
      status = app.run();
    } catch (const ScriptEnded&) {
    }
    check(!status || *status == 0 || *status == 1, "an exit status other than 0 or 1");
    files.check();
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread, which never sets the environment
    if (std::getenv("GARLAND_FUZZ_TRACE") != nullptr) trace(app, status);
    terminal.unwatch();
  }

  // For reproducing a finding: the last screen, the exit status and the file.
  void trace(Application& app, std::optional<int> status) const {
    std::fprintf(stderr, "%s\nstatus: %s, keys left: %zu, sleeps: %zu\nshow: %s\nfile: %s\n",
                 testing::textDump(app.system().screen.grid()).c_str(),
                 status ? std::to_string(*status).c_str() : "none (script ended)",
                 terminal.laterLeft(), timer.sleeps.size(), app.system().table.showText.c_str(),
                 dir.read(FragmentTable::kFileName).c_str());
  }

  ScratchDirectory dir;
  FuzzTerminal terminal;
  testing::FakeTimer timer;
  testing::FakePort port;
  testing::FakeSound sound{timer};
  BudgetTimeSource time{1500};
  testing::FakeKeyboard keyboard;
};

}  // namespace
}  // namespace garland::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace garland::fuzz;
  if (size < 3) return 0;
  const std::string_view speedFile = kSpeedFiles[data[0] % std::size(kSpeedFiles)];
  const std::size_t fileLength = data[1] | (static_cast<std::size_t>(data[2]) << 8);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string_view fragmentFile = rest.substr(0, std::min(fileLength, rest.size()));
  ProgramRun run(speedFile, fragmentFile);
  run.run(programKeys(rest.substr(fragmentFile.size())));
  return 0;
}
