// Waits for what a program does to a file in one directory (inotify), so a test goes on the
// moment the program opens or writes the file, not after looking again and again.
#pragma once

#include <sys/inotify.h>

#include <chrono>
#include <cstdint>
#include <string>

class DirWatch {
 public:
  // Events from now on for the directory's files: IN_OPEN, IN_CLOSE_WRITE, IN_MODIFY...
  DirWatch(const std::string& dir, uint32_t events);
  ~DirWatch();
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  // Waits for the next event on the file `name`; false when none came in `timeout`. Events
  // read with it are passed over: what they tell has already happened.
  bool WaitFor(const std::string& name, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};
