/*
 * Runs a function in a forked child and brings the string it returns back through a pipe, if asked
 * after the child has exchanged root for the nobody account. The parent reads the pipe to its end
 * and only then collects the child's status. A child that cannot start, throws or dies yields a
 * text in angle brackets in place of the report, so a test comparing the result shows the cause.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

namespace garland::testing {

namespace {

// Looks `name` up with getpwnam_r or getgrnam_r, which keep the entry's
// texts in `buffer`; the buffer grows while it is too small. Whether there
// is such an entry.
template <typename Entry, typename Lookup>
bool lookUp(Lookup lookup, const char* name, Entry& entry, std::vector<char>& buffer) {
  buffer.resize(1024);
  for (;;) {
    Entry* found = nullptr;
    const int error = lookup(name, &entry, buffer.data(), buffer.size(), &found);
    // Only ERANGE asks for a larger buffer. No error with a null found means there is no such
    // entry, and other errors count as that too.
    if (error != ERANGE) return error == 0 && found != nullptr;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

Account nobody() {
  passwd entry{};
  std::vector<char> buffer;
  if (!lookUp(::getpwnam_r, "nobody", entry, buffer)) return {65534, 65534};
  // The ids are copied out, so they outlive the buffer that holds the entry's texts.
  return {entry.pw_uid, entry.pw_gid};
}

std::optional<gid_t> groupId(const char* name) {
  group entry{};
  std::vector<char> buffer;
  if (!lookUp(::getgrnam_r, name, entry, buffer)) return std::nullopt;
  return entry.gr_gid;
}

bool isRoot() {
  return ::geteuid() == 0;
}

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The pipe is the only way to report, so a failed write is given up silently.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// In the child: drops to nobody (under root, when asked), runs the body,
// reports.
[[noreturn]] void runChild(const std::function<std::string()>& body, bool drop,
                           std::optional<gid_t> group, int out) {
  // Without root there is nothing to drop, and the body runs as the current user.
  if (drop && isRoot()) {
    const Account account = nobody();
    // The groups have to be set before the user id, since a process that has given up root may no
    // longer change them.
    const gid_t gid = group.value_or(account.gid);
    // The last call must fail: a process that could take root back has not
    // dropped it.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(account.uid) != 0 ||
        ::setuid(0) == 0) {
      writeAll(out, "<child could not drop its privileges>");
      ::_exit(2);
    }
  }
  std::string report;
  // Nothing may escape from here: an exception would unwind into the child's copy of the test
  // program and go on running it.
  try {
    report = body();
  } catch (const std::exception& e) {
    report = std::string("<child threw: ") + e.what() + ">";
  } catch (...) {
    report = "<child threw>";
  }
  // Leaving through _exit skips the exit handlers and the stdio buffers inherited from the parent,
  // whose contents would otherwise appear twice.
  writeAll(out, report);
  ::_exit(0);
}

std::string runForked(const std::function<std::string()>& body, bool drop,
                      std::optional<gid_t> group) {
  int ends[2];
  if (::pipe(ends) != 0) return "<child not started: no pipe>";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return "<child not started: no fork>";
  }
  if (child == 0) {
    ::close(ends[0]);
    // Does not return, so everything below runs in the parent alone.
    runChild(body, drop, group, ends[1]);
  }
  ::close(ends[1]);
  // Read before waiting: a report larger than the pipe holds would block the child while the
  // parent waited for it. The end of file comes only once the parent's own write end is closed as
  // well.
  std::string report = readAll(ends[0]);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return "<child died by signal " + std::to_string(WTERMSIG(status)) + ">";
  // A report takes precedence over the status, so the message about privileges, sent with status
  // 2, reaches the caller.
  if (WEXITSTATUS(status) != 0 && report.empty()) {
    return "<child ended with status " + std::to_string(WEXITSTATUS(status)) + ">";
  }
  return report;
}

}  // namespace

std::string inChild(const std::function<std::string()>& body) {
  return runForked(body, false, std::nullopt);
}

std::string asUnprivileged(const std::function<std::string()>& body, std::optional<gid_t> group) {
  return runForked(body, true, group);
}

}  // namespace garland::testing
