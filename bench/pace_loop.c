/* pace_loop: the baseline of the pace figures. It does only what a fragment of
 * the show needs of the system: one byte to the parallel port (PPWDATA on
 * /dev/parport0, the same stand-in as the program's when run under it), then
 * clock_nanosleep to an absolute deadline one interval after the last.
 *
 *     pace_loop INTERVAL_NS COUNT [fifo]
 *
 * With "fifo" it first asks for SCHED_FIFO (and says on stderr if refused). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: pace_loop INTERVAL_NS COUNT [fifo]\n");
    return 2;
  }
  const long long interval = atoll(argv[1]);
  const long count = atol(argv[2]);
  if (argc > 3 && strcmp(argv[3], "fifo") == 0) {
    struct sched_param param = {.sched_priority = 10};
    if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) perror("pace_loop: SCHED_FIFO");
  }
  const int fd = open("/dev/parport0", O_RDWR | O_CLOEXEC);
  if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
    perror("pace_loop: /dev/parport0");
    return 1;
  }
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (long i = 0; i < count; ++i) {
    unsigned char byte = (unsigned char)(i & 15);
    ioctl(fd, PPWDATA, &byte);
    deadline.tv_nsec += interval % 1000000000LL;
    deadline.tv_sec += (time_t)(interval / 1000000000LL);
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      deadline.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) != 0) {
    }
  }
  close(fd);
  return 0;
}
