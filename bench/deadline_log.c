/* deadline_log: an LD_PRELOAD companion of the port stand-in for the pace
 * figures. Every wait to a deadline of the monotonic clock is noted before
 * it begins, as a line "DEADLINE_NS" in the file named by
 * GARLAND_DEADLINE_LOG: clock_nanosleep to an absolute CLOCK_MONOTONIC time
 * as it stands, and ppoll with a timeout of at least 100 us as the reading
 * of the clock plus the timeout (shorter ones are polls, not waits). Beside
 * the stand-in's "PORT BYTE NANOSECONDS" lines this gives, for each lamp
 * byte, the deadline the writer slept to and so the time from it to the
 * write. Nothing else changes: the calls go on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*nanosleep_fn)(clockid_t, int, const struct timespec*, struct timespec*);
typedef int (*ppoll_fn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

static void next_symbol(const char* name, void* fn) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(fn, &symbol, sizeof symbol);
}

static void note(long long deadline) {
  const char* name = getenv("GARLAND_DEADLINE_LOG");
  if (name == NULL || name[0] == '\0') return;
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld\n", deadline);
  const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, (size_t)n);
  (void)written;
  close(fd);
}

static long long ns_of(const struct timespec* t) {
  return (long long)t->tv_sec * 1000000000LL + t->tv_nsec;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
  static nanosleep_fn fn;
  if (fn == NULL) next_symbol("clock_nanosleep", &fn);
  if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0 && request != NULL)
    note(ns_of(request));
  return fn(clock, flags, request, remain);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
  static ppoll_fn fn;
  if (fn == NULL) next_symbol("ppoll", &fn);
  if (timeout != NULL && ns_of(timeout) >= 100000) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    note(ns_of(&now) + ns_of(timeout));
  }
  return fn(fds, count, timeout, mask);
}
