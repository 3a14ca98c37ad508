// A process's end as an event: a pidfd turns readable the moment the process ends, whoever its
// parent is, so a test waits for that instead of looking again and again.
#pragma once

#include <sys/types.h>

#include <chrono>

// A pidfd for `pid` (close it when done), or -1.
int OpenPidFd(pid_t pid);
// Waits until the process ended; false when it still runs after `timeout`.
bool WaitForEnd(int pidFd, std::chrono::milliseconds timeout);
