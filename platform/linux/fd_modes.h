// What the lines change on inherited descriptors for the run, and putting it back: the
// non-blocking flag and a terminal's raw mode. Restore() is safe in a signal handler, so a
// fatal signal leaves the caller's terminal as it found it too. The saved modes are shared with
// that handler through an atomic count (an entry is written before the count shows it);
// Restore() empties them and is the only reset.
#pragma once

namespace fd_modes {

// Sets O_NONBLOCK on the descriptor (remembering its flags); false when fcntl fails.
bool SetNonBlocking(int fd);
// Raw mode on a terminal: no echo, no line editing, no signals, 8 bits, reads return at
// least one byte (VMIN=1, VTIME=0); the speed is kept. False when it is not a terminal.
bool MakeRaw(int fd);
// A serial device for the run: raw mode, 8N1, no flow control of the device or the line
// discipline (IXON, IXOFF, IXANY, CRTSCTS: the driver does its own), CLOCAL (the door watches
// DCD itself) and no HUPCL. What Restore() puts back keeps DTR up, so the host keeps the
// caller: the settings as found, but without HUPCL and never at speed 0.
bool MakeSerialLine(int fd);
// Puts every remembered descriptor back as it was, most recent change first.
void Restore();

}  // namespace fd_modes
