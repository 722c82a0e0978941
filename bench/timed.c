/* For the file benchmark: runs a command and reports its wall time and peak
 * resident memory, which Node's child_process does not give.
 *
 *   timed COMMAND [ARGS...]
 *
 * The command's output passes through; the last line on standard error is
 * "timed <wall ns> <max RSS KiB> <exit status>". The clock runs from just
 * before the command starts until it has been reaped. */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: timed COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int failed = posix_spawnp(&pid, argv[1], NULL, NULL, argv + 1, environ);
  if (failed) {
    fprintf(stderr, "timed: cannot run %s: error %d\n", argv[1], failed);
    return 127;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("timed: wait4");
    return 127;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long ns = (long long)(end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(stderr, "timed %lld %ld %d\n", ns, usage.ru_maxrss, code);
  return 0;
}
