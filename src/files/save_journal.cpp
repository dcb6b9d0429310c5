#include "files/save_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#include "core/printable.h"
#include "files/data_file.h"
#include "files/interrupted_save.h"
#include "files/posix_file.h"

namespace garland::SaveJournal {

namespace {

constexpr std::string_view kMagic = "garland save journal 2\n";
// The first line of the journals of earlier versions, which carry no trace
// of the file as their save found it.
constexpr std::string_view kEarlierMagic = "garland save journal\n";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kLineEnd = "\r\n";
// A name in a directory, and the temporary beside it (".NAME.XXXXXX").
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kTemporaryExtra = 8;
// The lines of a header but its blocks, with the longest path.
constexpr std::size_t kFixedHeader = std::size_t{64} * 1024;

// The longest journal: the header, a hash for every block of the largest
// file, and the largest file. Anything longer is not read.
constexpr std::size_t kLargestJournal =
    kFixedHeader + (DataFile::kLargestFile / InterruptedSave::kBlock + 1) * 16 +
    DataFile::kLargestFile;

// What the header of a journal says, and where its content starts.
struct Header {
  std::string target;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long changedSeconds = 0;
  long long changedNanoseconds = 0;
  InterruptedSave::Trace trace;
  std::size_t contentAt = 0;
};

std::string headerOf(const std::filesystem::path& target, const struct stat& info,
                     const InterruptedSave::Trace& trace) {
  std::string header(kMagic);
  header += "target " + printable(target.string()) + "\n";
  header += "device " + std::to_string(static_cast<unsigned long long>(info.st_dev)) + "\n";
  header += "inode " + std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n";
  header += "changed " + std::to_string(static_cast<long long>(info.st_ctim.tv_sec)) + " " +
            std::to_string(static_cast<long long>(info.st_ctim.tv_nsec)) + "\n";
  header += InterruptedSave::linesOf(trace);
  header += "\n";
  return header;
}

// The value of the header line `key` at `at`, which moves past the line.
std::optional<std::string_view> headerLine(std::string_view bytes, std::size_t& at,
                                           std::string_view key) {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = bytes.substr(at, end - at);
  at = end + 1;
  // The size is tested before the character after the key is looked at. "inode 42" gives "42", a
  // bare "inode" gives nothing, and "inode " gives an empty text that parseNumber then refuses.
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1);
}

template <class Number>
bool parseNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

template <class Number>
bool parseNumber(std::optional<std::string_view> text, Number& value) {
  return text && parseNumber(*text, value);
}

bool parseTime(std::optional<std::string_view> text, long long& seconds, long long& nanoseconds) {
  if (!text) return false;
  const std::size_t space = text->find(' ');
  return space != std::string_view::npos && parseNumber(text->substr(0, space), seconds) &&
         parseNumber(text->substr(space + 1), nanoseconds);
}

// The header of a whole journal; none for anything else. A whole journal's
// content is the new show's line: at least its line end.
std::optional<Header> readHeader(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  Header header;
  std::size_t at = kMagic.size();
  const auto target = headerLine(bytes, at, "target");
  if (!target || !parseNumber(headerLine(bytes, at, "device"), header.device) ||
      !parseNumber(headerLine(bytes, at, "inode"), header.inode) ||
      !parseTime(headerLine(bytes, at, "changed"), header.changedSeconds,
                 header.changedNanoseconds)) {
    return std::nullopt;
  }
  const auto lengths = headerLine(bytes, at, "lengths");
  const auto blocks = headerLine(bytes, at, "blocks");
  const auto lineEnd = headerLine(bytes, at, "line-end");
  if (!lengths || !blocks || !lineEnd) return std::nullopt;
  auto trace = InterruptedSave::traceFrom(*lengths, *blocks, *lineEnd);
  if (!trace || trace->oldLength > DataFile::kLargestFile ||
      trace->newLength > DataFile::kLargestFile) {
    return std::nullopt;
  }
  header.trace = std::move(*trace);
  if (at >= bytes.size() || bytes[at] != '\n') return std::nullopt;
  header.target = std::string(*target);
  header.contentAt = at + 1;
  if (bytes.size() - header.contentAt != header.trace.newLength || !bytes.ends_with(kLineEnd)) {
    return std::nullopt;
  }
  return header;
}

// Whether nobody but this user (or root) can change what `info` describes.
bool ownedHere(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// A directory where nobody else can put another file under a journal's
// name: this user's or root's, and writable by nobody else, or sticky (where
// nobody else may rename or remove this user's file).
bool keepsItsNames(const struct stat& info) {
  return S_ISDIR(info.st_mode) && ownedHere(info) &&
         ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

bool keepsItsNames(const std::filesystem::path& directory) {
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && keepsItsNames(info);
}

// Whether anything at all has the name `path` (a dangling link included).
bool taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Gives the temporary `from` the name `to` unless something has it already.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name, then the temporary's goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The whole of a journal file open as `in` (`info` describes it).
std::optional<std::string> readJournal(int in, const struct stat& info, int& error) {
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(in, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Writes the journal into `directory` under the name `journal` (through a
// temporary of `stem`), readable and writable by this user alone, never in
// place of anything that has that name; the journal's path, or empty when it
// could not be written.
std::filesystem::path writeInto(const std::filesystem::path& directory, std::string_view stem,
                                const std::filesystem::path& journal, std::string_view header,
                                std::string_view text) {
  if (!keepsItsNames(directory) || taken(journal)) return {};
  std::string temporaryPath;
  posix::FileHandle out(posix::createTemporary(directory, stem, temporaryPath));
  if (out.get() < 0) return {};
  posix::TemporaryFile temporary(temporaryPath);
  if (::fchmod(out.get(), S_IRUSR | S_IWUSR) != 0 || posix::writeAll(out.get(), header) != 0 ||
      posix::writeAll(out.get(), text) != 0 || posix::writeAll(out.get(), kLineEnd) != 0 ||
      ::fsync(out.get()) != 0 || out.close() != 0) {
    return {};
  }
  // Only a journal written whole ever has its name.
  if (renameWithoutReplacing(temporary.path(), journal) != 0) return {};
  temporary.release();
  if (posix::syncDirectory(directory) != 0) {
    ::unlink(journal.c_str());
    return {};
  }
  return journal;
}

// Turns a path into a single file name. Escaping '%' as well keeps different paths apart: "/a/b"
// becomes "%2Fa%2Fb", while "/a%2Fb" becomes "%2Fa%252Fb".
std::string escapedPath(const std::filesystem::path& target) {
  std::string name;
  for (const char c : target.string()) {
    if (c == '%') {
      name += "%25";
    } else if (c == '/') {
      name += "%2F";
    } else {
      name += c;
    }
  }
  return name;
}

// The one name of `target`, however the path to it was written.
std::filesystem::path wholePath(const std::filesystem::path& target) {
  std::error_code ec;
  // Resolves links in the part of the path that exists; if that fails, the path is only made
  // absolute and tidied as text.
  std::filesystem::path whole = std::filesystem::weakly_canonical(target, ec);
  if (ec) whole = std::filesystem::absolute(target, ec).lexically_normal();
  return whole;
}

// A journal's own path for the operator: its directory's whole path and its
// own name, even where the name is a link to something else.
std::string journalName(const std::filesystem::path& journal) {
  return printable((wholePath(posix::directoryOf(journal)) / journal.filename()).string());
}

std::string errorText(int error) {
  return std::generic_category().message(error);
}

// Why a journal that is there may not be played, or none when it may.
std::optional<std::string> untrusted(const struct stat& journal, const struct stat& directory) {
  if (!S_ISREG(journal.st_mode)) return "is not a regular file";
  if (!ownedHere(journal)) return "belongs to another user";
  if ((journal.st_mode & (S_IWGRP | S_IWOTH)) != 0 || journal.st_nlink != 1) {
    return "may be written by other users";
  }
  if (!keepsItsNames(directory)) return "is in a directory that other users may write";
  if (static_cast<std::uintmax_t>(journal.st_size) > kLargestJournal) {
    return "is larger than any save journal";
  }
  return std::nullopt;
}

// Plays one journal forward onto `target`; the line for the operator, or
// none where there is no journal. Nothing about the journal is taken from
// its path but the first open: what is checked is what is read.
std::optional<std::string> playOne(const std::filesystem::path& journal,
                                   const std::filesystem::path& target) {
  // A journal that is not there, or in a directory this operator cannot
  // look into, is none of this run's.
  const posix::FileHandle directory(
      ::open(posix::directoryOf(journal).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat seen {};
  if (directory.get() < 0 ||
      ::fstatat(directory.get(), journal.filename().c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  const std::string name = journalName(journal);
  const std::string leftAlone = "; left alone";
  struct stat place {};
  if (::fstat(directory.get(), &place) != 0) place.st_mode = 0;
  // Judged first by its name (a journal this user may not even read), then
  // again as the file open for the read, which must be the one judged.
  if (auto why = untrusted(seen, place)) return "the save journal " + name + " " + *why + leftAlone;
  const posix::FileHandle in(::openat(directory.get(), journal.filename().c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
    const int cause = errno;
    return "cannot read the save journal " + name + " (" + errorText(cause) + ")" + leftAlone;
  }
  if (info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) {
    return "the save journal " + name + " was replaced while it was read" + leftAlone;
  }
  if (auto why = untrusted(info, place)) return "the save journal " + name + " " + *why + leftAlone;
  int error = 0;
  const std::optional<std::string> bytes = readJournal(in.get(), info, error);
  if (!bytes) {
    return "cannot read the save journal " + name + " (" + errorText(error) + ")" + leftAlone;
  }
  if (bytes->starts_with(kEarlierMagic)) {
    return "the save journal " + name + " is of an earlier version of garland" + leftAlone;
  }
  const std::optional<Header> header = readHeader(*bytes);
  if (!header) return "the save journal " + name + " is not whole" + leftAlone;
  const std::string file = printable(wholePath(target).string());
  posix::FileHandle out(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  struct stat now {};
  if (out.get() < 0 || ::fstat(out.get(), &now) != 0 || !S_ISREG(now.st_mode) ||
      static_cast<unsigned long long>(now.st_dev) != header->device ||
      static_cast<unsigned long long>(now.st_ino) != header->inode || header->target != file) {
    return "the save journal " + name + " belongs to another file than " + file + leftAlone;
  }
  // Only onto the file as its cut save left it: a mix of old and new, or the
  // old content untouched since the journal was made. A file changed since
  // (put back from a copy, say, the old show's included) stays.
  const std::string_view content = std::string_view(*bytes).substr(header->contentAt);
  const InterruptedSave::Left left = InterruptedSave::whatIsLeft(
      out.get(), static_cast<std::size_t>(now.st_size), header->trace, content);
  const bool untouched = now.st_ctim.tv_sec == header->changedSeconds &&
                         now.st_ctim.tv_nsec == header->changedNanoseconds;
  if (left == InterruptedSave::Left::kNeither ||
      (left == InterruptedSave::Left::kOld && !untouched)) {
    return "the save journal " + name + " is older than the last change to " + file + leftAlone;
  }
  error = posix::claimRoom(out.get(), now.st_size, static_cast<long long>(content.size()));
  if (error == 0) error = posix::rewriteWith(out.get(), {content});
  if (error == 0) error = out.close();
  if (error != 0) {
    return "cannot complete the save of " + file + " from its journal " + name + " (" +
           errorText(error) + ")" + leftAlone;
  }
  ::unlink(journal.c_str());
  posix::syncDirectory(posix::directoryOf(journal));
  return "the save of " + file + " cut short was completed from its journal";
}

}  // namespace

std::filesystem::path besideTarget(const std::filesystem::path& target) {
  // For "speed.qz4" this is ".speed.qz4.journal" in the same directory.
  return posix::directoryOf(target) / ("." + target.filename().string() + std::string(kSuffix));
}

std::filesystem::path inDirectory(const std::filesystem::path& directory,
                                  const std::filesystem::path& target) {
  const std::string whole = wholePath(target).string();
  std::string name = escapedPath(whole) + std::string(kSuffix);
  // A name too long for the directory (with its temporary's) keeps its
  // beginning and gets a hash of the whole path.
  constexpr std::size_t kRoom = kLongestName - kTemporaryExtra;
  if (name.size() > kRoom) {
    const std::string tail =
        "~" + InterruptedSave::hexOf(InterruptedSave::hashOf(whole)) + std::string(kSuffix);
    name = name.substr(0, kRoom - tail.size()) + tail;
  }
  return directory / name;
}

Journal Journal::write(const std::filesystem::path& target, const struct stat& info,
                       std::string_view text, const std::filesystem::path& fallback) {
  // The trace of the file as the save finds it, read from the same file.
  const posix::FileHandle old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat now {};
  if (old.get() < 0 || ::fstat(old.get(), &now) != 0 || now.st_dev != info.st_dev ||
      now.st_ino != info.st_ino) {
    return {};
  }
  const std::optional<InterruptedSave::Trace> trace = InterruptedSave::traceOf(
      old.get(), static_cast<std::size_t>(now.st_size), text.size() + kLineEnd.size());
  if (!trace) return {};
  const std::string header = headerOf(wholePath(target), now, *trace);
  std::filesystem::path written = writeInto(posix::directoryOf(target), target.filename().string(),
                                            besideTarget(target), header, text);
  if (written.empty() && !fallback.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(fallback.parent_path(), ec);
    // garland's own state, as private as a state directory is meant to be.
    ::mkdir(fallback.c_str(), S_IRWXU);
    const std::filesystem::path journal = inDirectory(fallback, target);
    written = writeInto(fallback, journal.filename().string(), journal, header, text);
  }
  return Journal(std::move(written));
}

void Journal::remove() {
  // Makes a second call, or a call on a journal never written, do nothing.
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  posix::syncDirectory(posix::directoryOf(path_));
  path_.clear();
}

std::vector<std::string> playForward(const std::filesystem::path& target,
                                     const std::filesystem::path& fallback) {
  std::vector<std::string> notes;
  const std::filesystem::path beside = besideTarget(target);
  const std::filesystem::path kept = fallback.empty() ? fallback : inDirectory(fallback, target);
  for (const std::filesystem::path& journal : {beside, kept}) {
    if (journal.empty()) continue;
    if (auto note = playOne(journal, target)) notes.push_back(std::move(*note));
  }
  // A journal left alone keeps its name: this run's journals of the file go
  // to the other place, or nowhere.
  const std::filesystem::path directory = posix::directoryOf(target);
  const bool besideFree =
      !taken(beside) && keepsItsNames(directory) && ::access(directory.c_str(), W_OK) == 0;
  const bool keptFree = !kept.empty() && !taken(kept);
  if (taken(beside) || (!kept.empty() && taken(kept))) {
    const std::string file = printable(wholePath(target).string());
    if (besideFree) {
      notes.push_back("in-place saves of " + file + " keep their journal beside it meanwhile");
    } else if (keptFree) {
      notes.push_back("in-place saves of " + file + " keep their journal in " +
                      printable(wholePath(fallback).string()) + " meanwhile");
    } else {
      notes.push_back("in-place saves of " + file + " go without a journal meanwhile");
    }
  }
  return notes;
}

}  // namespace garland::SaveJournal
