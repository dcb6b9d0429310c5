// SaveJournal: what makes an in-place save survive a kill or a power loss.
// Before a data file is rewritten in place, its whole new content goes to a
// journal, synced to disk; the rewrite follows; then the journal goes. A
// start that finds a journal plays it forward, so the file ends as the
// complete new show, never a mix of old and new.
//
// The journal lives beside the file (".NAME.journal") when that directory
// takes new names and nobody else can put a file under that name, otherwise
// in the operator's state directory, named after the file's whole path. It
// records the file's device and inode and its trace (interrupted_save.h): a
// journal whose file has since been replaced or put back from a copy is left
// alone. So is one that someone else may have written (another user's, one
// others may write, a link, one in a directory others may change) or that
// is too long to be one. A journal left alone keeps its name: no save
// overwrites or removes it, its journal goes to the other place.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace garland::SaveJournal {

// The journal of `target` beside it.
std::filesystem::path besideTarget(const std::filesystem::path& target);
// The journal of `target` in `directory`, named after the target's whole
// path (its beginning and a hash of it, where the whole would be too long).
std::filesystem::path inDirectory(const std::filesystem::path& directory,
                                  const std::filesystem::path& target);

// One journal, written whole or not at all.
class Journal {
 public:
  // Writes, syncs and names the journal of the rewrite of `target` (the file
  // `info` describes, read for its trace) by `text` and CR LF, readable by
  // this user alone: beside the target, or else in `fallback` (made when
  // missing, private; empty for nowhere), never under a name something
  // already has. A journal that cannot be written anywhere leaves none
  // (written() is false) and no trace.
  static Journal write(const std::filesystem::path& target, const struct stat& info,
                       std::string_view text, const std::filesystem::path& fallback);

  Journal() = default;
  Journal(Journal&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  Journal& operator=(Journal&&) = delete;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // A journal not removed stays: the next start completes the save from it.
  ~Journal() = default;

  bool written() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // The file is whole: the journal goes.
  void remove();

 private:
  explicit Journal(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Plays forward every journal of `target` (beside it, and in `fallback`)
// that this user wrote for the file as it now is, and removes it. Returns a
// line for the operator about each journal found: completed, or left alone
// and why; then, where one was left alone, where this run's journals of the
// file go instead.
std::vector<std::string> playForward(const std::filesystem::path& target,
                                     const std::filesystem::path& fallback);

}  // namespace garland::SaveJournal
