// What the lines change on inherited descriptors for the run, and putting it back: the
// non-blocking flag and a terminal's raw mode. Restore() is safe in a signal handler, so a
// fatal signal leaves the caller's terminal as it found it too.
#pragma once

namespace fd_modes {

// Sets O_NONBLOCK on the descriptor (remembering its flags); false when fcntl fails.
bool SetNonBlocking(int fd);
// Raw mode on a terminal: no echo, no line editing, no signals, 8 bits, reads return at
// least one byte (VMIN=1, VTIME=0); the speed is kept. False when it is not a terminal.
bool MakeRaw(int fd);
// Puts every remembered descriptor back as it was, most recent change first.
void Restore();

}  // namespace fd_modes
