// An inotify watch on one directory, read with a bound.
#include "tests/support/dir_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

DirWatch::DirWatch(const std::string& dir, uint32_t events) {
  // Non-blocking, so a read of an empty queue returns at once and the wait is left to poll, which
  // has a bound.
  fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ >= 0 && inotify_add_watch(fd_, dir.c_str(), events) < 0) {
    close(fd_);
    // With -1 kept here, WaitFor returns false at once instead of waiting on nothing.
    fd_ = -1;
  }
}

DirWatch::~DirWatch() {
  if (fd_ >= 0) close(fd_);
}

bool DirWatch::WaitFor(const std::string& name, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) return true;
      // Events vary in size: a 16-byte header with len 16 puts the next one 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // The queue is read until empty before the deadline counts, so even a zero timeout sees
    // waiting events.
    if (got > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}
