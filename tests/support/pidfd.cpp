// A process's end as an event, through pidfd_open and poll.
#include "tests/support/pidfd.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool WaitForEnd(int pidFd, std::chrono::milliseconds timeout) {
  pollfd p = {pidFd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {}
  return ready == 1;
}
