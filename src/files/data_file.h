// DataFile: one whole read or one crash-safe save of a data file per use,
// opened and closed at once; ItemReader parses the bytes a read returns.
//
// A save replaces the file by a new one: the content goes to a hidden
// temporary file beside it (".NAME.XXXXXX"), is flushed to disk and renamed
// over the old, so the file is always either whole old or whole new. Where a
// new file would not be the same file (the directory cannot be written, the
// file has further hard links, or its owner, group or mode cannot be given to
// the new one) the file is rewritten in place instead, which keeps all of
// them.
//
// files/ does its own POSIX I/O, with no seam to the platform: the
// crash-safe save is the file format's own rule, and which calls, in which
// order, with which fsyncs decide whether a save survives; a seam would hide
// exactly that. The tests run the saves on real temporary directories.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace garland {
class ShowLock;
}

namespace garland::DataFile {

// The largest show: 64 MiB, 2^24 fragments.
inline constexpr std::size_t kLargestShow = std::size_t{64} * 1024 * 1024;
// No data file may be larger (the largest show on its line, with CR LF): a
// larger one is refused with "Out of memory" before more than this is read.
inline constexpr std::size_t kLargestFile = kLargestShow + 2;

// The whole content of an existing file ("File not found" when missing).
std::string readAll(const std::filesystem::path& file);
// The same into `bytes`, in place of what it held. Its room is used again
// where it is large enough and not more than twice too large (a show read
// back is held once and lands in memory already mapped); where it is not,
// the old room goes before the new is taken, with `headroom` bytes more
// than a regular file needs, so that text added to the content later grows
// in place. After a failure
// `bytes` holds no particular content. `noteRead`, where given, is shown
// each piece as it arrives (the piece, and where it stands in `bytes`), in
// order, while the piece is still in the cache.
using PieceRead = std::function<void(std::string_view piece, std::size_t at)>;
void readInto(const std::filesystem::path& file, std::string& bytes, std::size_t headroom = 0,
              const PieceRead& noteRead = {});

// Replaces the file by `text` followed by CR LF. Signals from outside wait
// until the save is done. An in-place rewrite keeps its journal beside the
// file, or in `journals` where it cannot go there (see save_journal.h).
// Only a regular file is written; a symbolic link that someone other than
// the operator or the directory's owner put in a directory others may
// write is not followed; with `lock`, a file that another garland holds is
// not written (each the access error, naming the link or the file).
void writeLine(const std::filesystem::path& file, std::string_view text,
               const std::filesystem::path& journals = {}, ShowLock* lock = nullptr);

// Removes from `directory` the temporary files that saves of `fileName`
// left behind when they were killed. Only for when nothing else saves there.
void removeTemporariesOf(const std::filesystem::path& directory, std::string_view fileName);

// Raises the fatal error of a failed operation on `file`, from its errno.
[[noreturn]] void raiseFileError(int errnum, const std::filesystem::path& file = {},
                                 std::source_location where = std::source_location::current());

}  // namespace garland::DataFile
