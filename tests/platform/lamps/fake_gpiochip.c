/* fake_gpiochip: an LD_PRELOAD stand-in for the GPIO character devices
 * /dev/gpiochip0..9, each a chip of 32 lines. A line request
 * (GPIO_V2_GET_LINE_IOCTL) must ask for outputs, as the kernel's would for
 * writing; a line already requested on the chip is busy (EBUSY), as in the
 * kernel. Every change the program makes is appended to the file named by
 * GARLAND_FAKE_GPIO_LOG as one line:
 *   "request CHIP OFFSET..."         a request, its lines in order
 *   "levels CHIP OFFSET=LEVEL... NS" the lines' physical levels after the
 *                                    request or a set-values call (active-low
 *                                    already applied), CLOCK_MONOTONIC
 *   "release CHIP OFFSET..."         the request's descriptor closed
 * GARLAND_FAKE_GPIO_FAIL=open makes the chips missing (ENOENT), =access
 * refuses them (EACCES). The variables are read at each call. Everything
 * else is passed on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#define MAX_FAKES 16
#define CHIP_LINES 32

enum kind { CHIP, REQUEST };

struct fake {
  int fd;
  enum kind kind;
  int chip;
  /* A request's lines and how they are driven. */
  uint32_t offsets[GPIO_V2_LINES_MAX];
  unsigned count;
  int active_low;
};

static pthread_mutex_t fakes_lock = PTHREAD_MUTEX_INITIALIZER;
static struct fake fakes[MAX_FAKES];
static int fake_count;

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*close_fn)(int);

int garland_fake_gpiochip_loaded(void);
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);

/* Lets a program see that the stand-in is loaded. */
int garland_fake_gpiochip_loaded(void) {
  return 1;
}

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

/* 0..9 for the fake chips, -1 for any other path. */
static int chip_of_path(const char* path) {
  static const char prefix[] = "/dev/gpiochip";
  if (path == NULL || strncmp(path, prefix, sizeof prefix - 1) != 0) return -1;
  const char* rest = path + sizeof prefix - 1;
  if (rest[0] < '0' || rest[0] > '9' || rest[1] != '\0') return -1;
  return rest[0] - '0';
}

static int failure_is(const char* what) {
  const char* fail = getenv("GARLAND_FAKE_GPIO_FAIL");
  return fail != NULL && strcmp(fail, what) == 0;
}

/* Called with the lock held. */
static struct fake* fake_of_fd(int fd) {
  for (int i = 0; i < fake_count; ++i)
    if (fakes[i].fd == fd) return &fakes[i];
  return NULL;
}

/* Whether `offset` of `chip` is held by a request. Called with the lock held. */
static int line_is_held(int chip, uint32_t offset) {
  for (int i = 0; i < fake_count; ++i) {
    if (fakes[i].kind != REQUEST || fakes[i].chip != chip) continue;
    for (unsigned k = 0; k < fakes[i].count; ++k)
      if (fakes[i].offsets[k] == offset) return 1;
  }
  return 0;
}

/* A new fake of `kind`, its descriptor a real one so that the number is
 * unique and close works; NULL with errno set. Called with the lock held. */
static struct fake* add_fake(enum kind kind, int chip) {
  if (fake_count == MAX_FAKES) {
    errno = EMFILE;
    return NULL;
  }
  const int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return NULL;
  struct fake* f = &fakes[fake_count++];
  memset(f, 0, sizeof *f);
  f->fd = fd;
  f->kind = kind;
  f->chip = chip;
  return f;
}

static void log_line(const char* text) {
  const char* name = getenv("GARLAND_FAKE_GPIO_LOG");
  if (name == NULL || name[0] == '\0') return;
  const int fd = real_open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, text, strlen(text));
  (void)written;
  real_close(fd);
}

/* "WORD CHIP OFFSET... " into `line`. */
static int describe(char* line, size_t size, const char* word, const struct fake* f) {
  int n = snprintf(line, size, "%s %d", word, f->chip);
  for (unsigned k = 0; k < f->count && (size_t)n < size; ++k)
    n += snprintf(line + n, size - (size_t)n, " %u", (unsigned)f->offsets[k]);
  return n;
}

/* Logs the physical levels of the lines in `mask` for the logical `bits`. */
static void log_levels(const struct fake* f, uint64_t bits, uint64_t mask) {
  char line[1024];
  int n = snprintf(line, sizeof line, "levels %d", f->chip);
  for (unsigned k = 0; k < f->count && (size_t)n < sizeof line; ++k) {
    if (((mask >> k) & 1) == 0) continue;
    const int logical = (int)((bits >> k) & 1);
    n += snprintf(line + n, sizeof line - (size_t)n, " %u=%d", (unsigned)f->offsets[k],
                  f->active_low ? !logical : logical);
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if ((size_t)n < sizeof line)
    snprintf(line + n, sizeof line - (size_t)n, " %lld\n",
             (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  log_line(line);
}

static int open_chip(int chip) {
  if (failure_is("open")) {
    errno = ENOENT;
    return -1;
  }
  if (failure_is("access")) {
    errno = EACCES;
    return -1;
  }
  pthread_mutex_lock(&fakes_lock);
  const struct fake* f = add_fake(CHIP, chip);
  const int fd = f != NULL ? f->fd : -1;
  pthread_mutex_unlock(&fakes_lock);
  return fd;
}

/* GPIO_V2_GET_LINE_IOCTL on a chip. Called with the lock held. */
static int request_lines(const struct fake* chip, struct gpio_v2_line_request* request) {
  if (request->num_lines == 0 || request->num_lines > GPIO_V2_LINES_MAX ||
      (request->config.flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0 ||
      request->config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX) {
    errno = EINVAL;
    return -1;
  }
  for (unsigned k = 0; k < request->num_lines; ++k) {
    if (request->offsets[k] >= CHIP_LINES) {
      errno = EINVAL;
      return -1;
    }
    if (line_is_held(chip->chip, request->offsets[k])) {
      errno = EBUSY;
      return -1;
    }
  }
  struct fake* f = add_fake(REQUEST, chip->chip);
  if (f == NULL) return -1;
  memcpy(f->offsets, request->offsets, sizeof f->offsets);
  f->count = request->num_lines;
  f->active_low = (request->config.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0;
  uint64_t bits = 0;
  for (unsigned a = 0; a < request->config.num_attrs; ++a) {
    const struct gpio_v2_line_config_attribute* attr = &request->config.attrs[a];
    if (attr->attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES)
      bits = (bits & ~attr->mask) | (attr->attr.values & attr->mask);
  }
  request->fd = f->fd;
  char line[1024];
  const int n = describe(line, sizeof line, "request", f);
  if ((size_t)n < sizeof line - 1) strcpy(line + n, "\n");
  log_line(line);
  log_levels(f, bits, f->count >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << f->count) - 1);
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ((flags & O_CREAT) != 0) ? va_arg(args, mode_t) : 0;
  va_end(args);
  const int chip = chip_of_path(path);
  if (chip >= 0) return open_chip(chip);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ((flags & O_CREAT) != 0) ? va_arg(args, mode_t) : 0;
  va_end(args);
  const int chip = chip_of_path(path);
  if (chip >= 0) return open_chip(chip);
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

static int openat_any(const char* symbol, int dirfd, const char* path, int flags, mode_t mode) {
  const int chip = path != NULL && path[0] == '/' ? chip_of_path(path) : -1;
  if (chip >= 0) return open_chip(chip);
  openat_fn fn;
  next_symbol(symbol, &fn);
  return fn(dirfd, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ((flags & O_CREAT) != 0) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat_any("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ((flags & O_CREAT) != 0) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat_any("openat64", dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) {
  return openat_any("openat", dirfd, path, flags, 0);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  pthread_mutex_lock(&fakes_lock);
  const struct fake* f = fake_of_fd(fd);
  int result = -1;
  if (f == NULL) {
    pthread_mutex_unlock(&fakes_lock);
    static ioctl_fn fn;
    if (fn == NULL) next_symbol("ioctl", &fn);
    return fn(fd, request, argument);
  }
  if (f->kind == CHIP && request == GPIO_V2_GET_LINE_IOCTL) {
    result = request_lines(f, argument);
  } else if (f->kind == REQUEST && request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
    const struct gpio_v2_line_values* values = argument;
    log_levels(f, values->bits, values->mask);
    result = 0;
  } else {
    errno = ENOTTY;
  }
  pthread_mutex_unlock(&fakes_lock);
  return result;
}

int close(int fd) {
  pthread_mutex_lock(&fakes_lock);
  struct fake* f = fake_of_fd(fd);
  if (f != NULL) {
    if (f->kind == REQUEST) {
      char line[1024];
      const int n = describe(line, sizeof line, "release", f);
      if ((size_t)n < sizeof line - 1) strcpy(line + n, "\n");
      log_line(line);
    }
    *f = fakes[--fake_count];
  }
  pthread_mutex_unlock(&fakes_lock);
  return real_close(fd);
}
