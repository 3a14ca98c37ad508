// Starting the door for one call and waiting for it: the door's standard error comes back
// through a pipe, line by line, so its start-up messages reach the log; SIGHUP and SIGTERM that
// reach the launcher are passed on to the door, which ends as it does on a lost carrier.
// The door never outlives the launcher unnoticed: it stays in the launcher's process group (a
// host that ends the group ends both), it gets SIGHUP the moment the launcher dies however it
// died (kill -9 included), and it holds the node's lock on a descriptor of its own, so the node
// stays taken while either of them lives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DoorEnd {
  bool started = false;  // false: `problem` says why the door could not be started
  bool signalled = false;
  int code = 0;  // exit code, or the signal that ended the door
  std::string problem;
};

// Installs the passing-on of SIGHUP and SIGTERM; a signal that comes before the door runs is
// kept and passed on as soon as it does.
void PassSignalsToDoor();
int PendingSignal();  // a SIGHUP or SIGTERM seen before the door ran, or 0

// `lockFd` is the node's locked run directory (RunDir::fd): the door inherits it.
DoorEnd RunDoor(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& environment, const std::string& workDir, int lockFd,
                const std::function<void(std::string_view)>& onStderrLine);
