/* fake_parport: an LD_PRELOAD stand-in for /dev/parport0..2. Opening one of
 * them gives a descriptor the library keeps for itself; PPCLAIM, PPEXCL and
 * PPRELEASE succeed on it, and every PPWDATA byte written while it is
 * claimed is appended to the file named by GARLAND_FAKE_PARPORT_LOG as a
 * line "PORT BYTE NANOSECONDS" (CLOCK_MONOTONIC). GARLAND_FAKE_PARPORT_FAIL
 * =open makes the devices missing (ENOENT), =claim makes PPCLAIM fail
 * (ENXIO). GARLAND_FAKE_PARPORT_MISSING_WHILE=PATH makes the devices missing
 * while the file PATH exists, so a test can make a port appear while a
 * program runs. The variables are read at each call. Everything else is passed
 * on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#define MAX_FAKES 16

static pthread_mutex_t fakes_lock = PTHREAD_MUTEX_INITIALIZER;
/* The lock is taken with every signal held: a crash handler that writes the
 * lamps off may interrupt the thread that holds it. */
static __thread sigset_t fakes_mask;

static void lock_fakes(void) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &fakes_mask);
  pthread_mutex_lock(&fakes_lock);
}

static void unlock_fakes(void) {
  pthread_mutex_unlock(&fakes_lock);
  pthread_sigmask(SIG_SETMASK, &fakes_mask, NULL);
}
static int fake_fd[MAX_FAKES];
static int fake_port[MAX_FAKES];
static int fake_claimed[MAX_FAKES];
static int fake_count;

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*close_fn)(int);

/* What the stand-in exports beyond the C library's own declarations: the
 * check that it is loaded, and the fortified opens, which glibc's headers
 * declare only under _FORTIFY_SOURCE. */
int garland_fake_parport_loaded(void);
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);

/* Lets a program see that the stand-in is loaded. */
int garland_fake_parport_loaded(void) {
  return 1;
}

/* The next definition of `name` into the function pointer at `fn` (copied,
 * as ISO C has no cast from an object to a function pointer). */
static void next_symbol(const char* name, void* fn) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(fn, &symbol, sizeof symbol);
}

static int real_open(const char* path, int flags, mode_t mode) {
  static open_fn fn;
  if (fn == NULL) next_symbol("open", &fn);
  return fn(path, flags, mode);
}

static int real_close(int fd) {
  static close_fn fn;
  if (fn == NULL) next_symbol("close", &fn);
  return fn(fd);
}

/* 0..2 for the fake devices, -1 for any other path. */
static int port_of_path(const char* path) {
  static const char prefix[] = "/dev/parport";
  if (path == NULL || strncmp(path, prefix, sizeof prefix - 1) != 0) return -1;
  const char* rest = path + sizeof prefix - 1;
  if (rest[0] < '0' || rest[0] > '2' || rest[1] != '\0') return -1;
  return rest[0] - '0';
}

static int failure_is(const char* what) {
  const char* fail = getenv("GARLAND_FAKE_PARPORT_FAIL");
  return fail != NULL && strcmp(fail, what) == 0;
}

/* The slot of a fake descriptor, -1 for any other. Called with the lock held. */
static int slot_of_fd(int fd) {
  for (int i = 0; i < fake_count; ++i)
    if (fake_fd[i] == fd) return i;
  return -1;
}

static int missing_now(void) {
  const char* path = getenv("GARLAND_FAKE_PARPORT_MISSING_WHILE");
  return path != NULL && access(path, F_OK) == 0;
}

static int open_fake(int port) {
  if (failure_is("open") || missing_now()) {
    errno = ENOENT;
    return -1;
  }
  /* A real descriptor keeps the number unique and makes close work. */
  const int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  lock_fakes();
  if (fake_count == MAX_FAKES) {
    unlock_fakes();
    real_close(fd);
    errno = EMFILE;
    return -1;
  }
  fake_fd[fake_count] = fd;
  fake_port[fake_count] = port;
  fake_claimed[fake_count] = 0;
  ++fake_count;
  unlock_fakes();
  return fd;
}

static void log_byte(int port, unsigned char byte) {
  const char* name = getenv("GARLAND_FAKE_PARPORT_LOG");
  if (name == NULL || name[0] == '\0') return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = snprintf(line, sizeof line, "%d %u %lld\n", port, (unsigned)byte,
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  const int fd = real_open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, (size_t)n);
  (void)written;
  real_close(fd);
}

static mode_t mode_argument(int flags, va_list args) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return va_arg(args, mode_t);
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int port = port_of_path(path);
  if (port >= 0) return open_fake(port);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int port = port_of_path(path);
  if (port >= 0) return open_fake(port);
  static open_fn fn;
  if (fn == NULL) next_symbol("open64", &fn);
  return fn(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  return open(path, flags);
}
int __open64_2(const char* path, int flags) {
  return open64(path, flags);
}

/* The C library's function is looked up once (`fn` keeps it): a lookup on
 * every call would make each open of the program under test dearer than on
 * a real port. */
static int openat_any(const char* symbol, openat_fn* fn, int dirfd, const char* path, int flags,
                      mode_t mode) {
  const int port = path != NULL && path[0] == '/' ? port_of_path(path) : -1;
  if (port >= 0) return open_fake(port);
  if (*fn == NULL) next_symbol(symbol, fn);
  return (*fn)(dirfd, path, flags, mode);
}

static openat_fn real_openat;
static openat_fn real_openat64;

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return openat_any("openat", &real_openat, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return openat_any("openat64", &real_openat64, dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) {
  return openat_any("openat", &real_openat, dirfd, path, flags, 0);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  lock_fakes();
  const int slot = slot_of_fd(fd);
  int port = -1;
  int claimed = 0;
  if (slot >= 0) {
    port = fake_port[slot];
    claimed = fake_claimed[slot];
    if (request == PPCLAIM && !failure_is("claim")) fake_claimed[slot] = 1;
    if (request == PPRELEASE) fake_claimed[slot] = 0;
  }
  unlock_fakes();
  if (slot < 0) {
    static ioctl_fn fn;
    if (fn == NULL) next_symbol("ioctl", &fn);
    return fn(fd, request, argument);
  }
  switch (request) {
    case PPCLAIM:
      if (failure_is("claim")) {
        errno = ENXIO;
        return -1;
      }
      return 0;
    case PPEXCL:
      return 0;
    case PPRELEASE:
    case PPWDATA:
      /* Like the driver: data and release need a claimed port. */
      if (!claimed) {
        errno = EINVAL;
        return -1;
      }
      if (request == PPWDATA) log_byte(port, *(const unsigned char*)argument);
      return 0;
    default:
      errno = EINVAL;
      return -1;
  }
}

int close(int fd) {
  lock_fakes();
  const int slot = slot_of_fd(fd);
  if (slot >= 0) {
    --fake_count;
    fake_fd[slot] = fake_fd[fake_count];
    fake_port[slot] = fake_port[fake_count];
    fake_claimed[slot] = fake_claimed[fake_count];
  }
  unlock_fakes();
  return real_close(fd);
}
