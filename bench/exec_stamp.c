/* exec_stamp: how bench/run starts a program in its terminal, the way a
 * shell does, with nothing large in between.
 *
 *     exec_stamp GO STAMP PROGRAM [ARG...]
 *
 * Waits until the file GO exists, writes the CLOCK_MONOTONIC time in
 * nanoseconds to STAMP and execs PROGRAM: the time is the moment of the
 * exec, and the process that waited is the program itself. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: exec_stamp GO STAMP PROGRAM [ARG...]\n");
    return 2;
  }
  const struct timespec pause = {0, 1000000};
  while (access(argv[1], F_OK) != 0) nanosleep(&pause, NULL);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int n =
      snprintf(line, sizeof line, "%lld", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, line, (size_t)n) != n || close(fd) != 0) {
    perror(argv[2]);
    return 1;
  }
  execv(argv[3], argv + 3);
  perror(argv[3]);
  return 127;
}
