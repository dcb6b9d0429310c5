// inChild, asUnprivileged: run a piece of a test in a forked child process,
// which reports through the text it returns (checks belong in the parent).
// asUnprivileged runs it as an unprivileged user, so that permission bits, sticky directories and
// group sharing bind it even when the suite runs as root. Under root the child drops to the user
// "nobody" (no supplementary groups, then its group, then its user); otherwise it keeps the user
// the suite runs as, which is unprivileged already.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace garland::testing {

// The account the child drops to under root.
struct Account {
  uid_t uid;
  gid_t gid;  // its own group ("nogroup")
};
Account nobody();

// The id of a group by name (such as "lp"); nullopt when there is none.
std::optional<gid_t> groupId(const char* name);

// Whether this process may hand files to other users (so a test can set up
// files that belong to someone else).
bool isRoot();

// Runs `body` in a child as the same user and returns the text it
// returned; for what must not touch the test process (resource limits, a
// memory peak of its own).
std::string inChild(const std::function<std::string()>& body);

// Runs `body` in the child and returns the text it returned. Under root the
// child's group is `group` when given, else nobody's own group. A child that
// could not drop its privileges, threw or died returns a text beginning
// with "<child" that says what happened.
std::string asUnprivileged(const std::function<std::string()>& body,
                           std::optional<gid_t> group = std::nullopt);

}  // namespace garland::testing
