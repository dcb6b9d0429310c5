/*
 * Writes, finds and replays the journals of in-place saves. Journal::write puts a header and the
 * complete new content into a temporary file, syncs it and renames it to the journal's name,
 * beside the target or else in the fallback directory. playForward looks in the same two places
 * and hands each journal to playOne, which checks the header, compares device and inode with the
 * file now at the target, rewrites that file and only then unlinks the journal. On any failure the
 * journal stays where it is.
 */
#include "files/save_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>

#include "core/printable.h"
#include "files/posix_file.h"

namespace garland::SaveJournal {

namespace {

constexpr std::string_view kMagic = "garland save journal\n";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kLineEnd = "\r\n";

// What the header of a journal says, and where its content starts.
struct Header {
  std::string target;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  std::size_t length = 0;
  std::size_t contentAt = 0;
};

// The lines must keep the order in which readHeader asks for them, and the empty line marks where
// the content starts. `length` counts the content with its CR LF: a text of 10 bytes is recorded
// as 12.
std::string headerOf(const std::filesystem::path& target, const struct stat& info,
                     std::size_t length) {
  std::string header(kMagic);
  header += "target " + printable(target.string()) + "\n";
  header += "device " + std::to_string(static_cast<unsigned long long>(info.st_dev)) + "\n";
  header += "inode " + std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n";
  header += "length " + std::to_string(length) + "\n\n";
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
bool parseNumber(std::optional<std::string_view> text, Number& value) {
  if (!text) return false;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // The whole text must be the number: "12x" stops early and is refused, as are an empty text, a
  // minus sign and a value too large for the type.
  return error == std::errc() && stop == end;
}

// The header of a whole journal; none for anything else.
std::optional<Header> readHeader(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  Header header;
  std::size_t at = kMagic.size();
  const auto target = headerLine(bytes, at, "target");
  // Each headerLine call moves `at` to the next line, so these tests depend on running from left
  // to right.
  if (!target || !parseNumber(headerLine(bytes, at, "device"), header.device) ||
      !parseNumber(headerLine(bytes, at, "inode"), header.inode) ||
      !parseNumber(headerLine(bytes, at, "length"), header.length)) {
    return std::nullopt;
  }
  if (at >= bytes.size() || bytes[at] != '\n') return std::nullopt;
  header.target = std::string(*target);
  header.contentAt = at + 1;
  // The length must match exactly; a journal with bytes missing or added at its end is not whole.
  if (bytes.size() - header.contentAt != header.length) return std::nullopt;
  return header;
}

// The whole of a journal file; none when it cannot be read.
std::optional<std::string> readJournal(const std::filesystem::path& journal, int& error) {
  // O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer; the regular
  // file test below then turns it away.
  const posix::FileHandle in(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = errno != 0 ? errno : EINVAL;
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(in.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The file ended before the size fstat gave, so the bytes are incomplete and count as an
      // error.
      error = n < 0 ? errno : EIO;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Writes the journal into `directory` under `name` (through a temporary of
// `stem`); the journal's path, or empty when it could not be written.
std::filesystem::path writeInto(const std::filesystem::path& directory, std::string_view stem,
                                const std::filesystem::path& journal, std::string_view header,
                                std::string_view text) {
  std::string temporaryPath;
  posix::FileHandle out(posix::createTemporary(directory, stem, temporaryPath));
  if (out.get() < 0) return {};
  // Made only once the creation has worked: createTemporary sets the path on failure too, and the
  // destructor would then unlink a file that is not ours.
  posix::TemporaryFile temporary(temporaryPath);
  if (posix::writeAll(out.get(), header) != 0 || posix::writeAll(out.get(), text) != 0 ||
      posix::writeAll(out.get(), kLineEnd) != 0 || ::fsync(out.get()) != 0 || out.close() != 0) {
    return {};
  }
  // Only a journal written whole ever has its name.
  if (::rename(temporary.path().c_str(), journal.c_str()) != 0) return {};
  // The temporary name is gone after the rename, so there is nothing left for the destructor to
  // unlink.
  temporary.release();
  // Without this sync the new name might not survive a power loss, so the journal is withdrawn and
  // the caller can try elsewhere.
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

std::string errorText(int error) {
  return std::generic_category().message(error);
}

// Plays one journal forward onto `target`; the line for the operator, or
// none where there is no journal.
std::optional<std::string> playOne(const std::filesystem::path& journal,
                                   const std::filesystem::path& target) {
  // A journal that is not there, or in a directory this operator cannot
  // look into, is none of this run's.
  struct stat seen {};
  if (::stat(journal.c_str(), &seen) != 0) return std::nullopt;
  int error = 0;
  const std::optional<std::string> bytes = readJournal(journal, error);
  if (!bytes) {
    return "cannot read the save journal " + printable(wholePath(journal).string()) + " (" +
           errorText(error) + "); left alone";
  }
  const std::optional<Header> header = readHeader(*bytes);
  if (!header)
    return "the save journal " + printable(wholePath(journal).string()) +
           " is not whole; left alone";
  // Opened without O_TRUNC, so the old content stays until claimRoom has found room for the new.
  posix::FileHandle out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // Checked on the open descriptor, not on the path, so the file compared is the very file
  // rewritten below.
  if (out.get() < 0 || ::fstat(out.get(), &info) != 0 ||
      static_cast<unsigned long long>(info.st_dev) != header->device ||
      static_cast<unsigned long long>(info.st_ino) != header->inode) {
    return "the save journal " + printable(wholePath(journal).string()) +
           " belongs to another file than " + printable(wholePath(target).string()) +
           "; left alone";
  }
  // The content already ends with the CR LF that Journal::write added, so nothing is appended
  // here.
  const std::string_view content = std::string_view(*bytes).substr(header->contentAt);
  error = posix::claimRoom(out.get(), info.st_size, static_cast<long long>(content.size()));
  if (error == 0) error = posix::rewriteWith(out.get(), {content});
  // rewriteWith has synced the file by now; a failed close still counts as a failed save and keeps
  // the journal for another start.
  if (error == 0) error = out.close();
  if (error != 0) {
    return "cannot complete the save of " + printable(wholePath(target).string()) +
           " from its journal " + printable(wholePath(journal).string()) + " (" + errorText(error) +
           "); left alone";
  }
  ::unlink(journal.c_str());
  // Takes the removal to disk: a played journal that came back after a power loss could put old
  // content over a later save.
  posix::syncDirectory(posix::directoryOf(journal));
  return "the save of " + printable(wholePath(target).string()) +
         " cut short was completed from its journal";
}

}  // namespace

std::filesystem::path besideTarget(const std::filesystem::path& target) {
  // For "speed.qz4" this is ".speed.qz4.journal" in the same directory.
  return posix::directoryOf(target) / ("." + target.filename().string() + std::string(kSuffix));
}

std::filesystem::path inDirectory(const std::filesystem::path& directory,
                                  const std::filesystem::path& target) {
  return directory / (escapedPath(wholePath(target)) + std::string(kSuffix));
}

Journal Journal::write(const std::filesystem::path& target, const struct stat& info,
                       std::string_view text, const std::filesystem::path& fallback) {
  const std::string header = headerOf(wholePath(target), info, text.size() + kLineEnd.size());
  std::filesystem::path written = writeInto(posix::directoryOf(target), target.filename().string(),
                                            besideTarget(target), header, text);
  // The fallback is tried only when no journal could be written beside the target.
  if (written.empty() && !fallback.empty()) {
    std::error_code ec;
    // A failure here is not looked at, because createTemporary then fails in writeInto and the
    // journal counts as not written.
    std::filesystem::create_directories(fallback, ec);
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
  if (auto note = playOne(besideTarget(target), target)) notes.push_back(std::move(*note));
  if (!fallback.empty()) {
    if (auto note = playOne(inDirectory(fallback, target), target)) {
      notes.push_back(std::move(*note));
    }
  }
  return notes;
}

}  // namespace garland::SaveJournal
