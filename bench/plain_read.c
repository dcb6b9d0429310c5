/* plain_read: the floor of the large-show figures. It reads a file whole the
 * plain way (fstat, one buffer of its size, read until the end) and does no
 * more with it.
 *
 *     plain_read start FILE PAINT_BYTES   the start-up floor: the read, then
 *         PAINT_BYTES bytes of screen to stdout, then one byte to the
 *         parallel port (PPWDATA on /dev/parport0, the same stand-in as the
 *         program's when run under it); then it waits to be ended.
 *     plain_read time FILE COUNT          COUNT reads of FILE, each into a
 *         buffer of its own; prints the nanoseconds of each on a line.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The whole file in a buffer of its size; its length in *length. */
static char* read_whole(const char* path, size_t* length) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    perror(path);
    exit(1);
  }
  const size_t size = (size_t)info.st_size;
  char* bytes = malloc(size + 1);
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes + got, size + 1 - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  *length = got;
  return bytes;
}

static int start(const char* path, long paint_bytes) {
  const int port = open("/dev/parport0", O_RDWR | O_CLOEXEC);
  if (port < 0 || ioctl(port, PPCLAIM) != 0) {
    perror("plain_read: /dev/parport0");
    return 1;
  }
  size_t length = 0;
  char* bytes = read_whole(path, &length);
  /* A screen's worth of cells: home, then text, as a minimal renderer sends. */
  char* paint = malloc((size_t)paint_bytes + 1);
  memset(paint, 'x', (size_t)paint_bytes);
  if (paint_bytes >= 3) memcpy(paint, "\033[H", 3);
  for (long at = 0; at < paint_bytes;) {
    const ssize_t n = write(1, paint + at, (size_t)(paint_bytes - at));
    if (n <= 0) break;
    at += n;
  }
  unsigned char byte = (unsigned char)(length > 0 ? bytes[0] & 15 : 0);
  ioctl(port, PPWDATA, &byte);
  for (;;) pause();
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "start") == 0) return start(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "time") == 0) {
    const long count = atol(argv[3]);
    for (long i = 0; i < count; ++i) {
      const long long before = now_ns();
      size_t length = 0;
      char* bytes = read_whole(argv[2], &length);
      const long long after = now_ns();
      /* Each read is used, so that none is left out. */
      if (length > 0 && bytes[length - 1] == 0) fputc(' ', stderr);
      free(bytes);
      printf("%lld\n", after - before);
    }
    return 0;
  }
  fprintf(stderr, "usage: plain_read start FILE PAINT_BYTES | plain_read time FILE COUNT\n");
  return 2;
}
