// The signals a door meets: SIGHUP and SIGTERM mean the caller is gone (every line's carrier
// drops and the session ends through its normal carrier-loss path); SIGPIPE is ignored (a
// write to a closed line reports EPIPE instead); SIGXFSZ is ignored (a write past the
// file-size limit reports EFBIG, which ends the run with the disk-full error); a fatal signal
// runs the registered restore steps (terminals back to their modes) and then hands the signal
// on to what handled it before.
//
// A hang-up also closes the send windows registered with it, so that a line's per-byte path
// needs no look at the flag: the handler stores null into each window's end.
//
// The state the handlers share with the program lives for the whole run, as the handlers do:
// the hang-up flag and the window table are lock-free atomics, and a restore step becomes
// visible to a handler through an atomic count stored after the step. There is no reset: a plain assignment could race a
// handler, and clearing the state safely would mean uninstalling the handlers or blocking the
// signals around it, which nothing in the run wants. A test that needs it fresh runs in a child
// process (a death test), where it starts fresh.
#pragma once

#include <atomic>
#include <cstdint>

namespace signals {

// With hangupDropsCarrier (the door, with or without a caller's line), SIGHUP and SIGTERM
// only set the flag the program's waits look at; without it (a tool on the sysop's terminal)
// they end the program like a fatal signal.
void Install(bool hangupDropsCarrier);
bool HangupReceived();
// A send window's end for a hang-up to close; false when the table (a few per line a run
// has) is full, and the line must then keep its window shut. A window re-opened later must
// look at HangupReceived after storing its end and close again if it is set.
bool CloseAtHangup(std::atomic<uint8_t*>* end);
// Takes a window out of the table, before its line goes away.
void ForgetWindow(std::atomic<uint8_t*>* end);
// The idle point's wake-up: a descriptor that becomes readable when a handled signal (a
// hang-up, a resize) arrives, so that one coming between the last look at the flags and the
// sleep cannot be slept through; -1 before Install. Wake is async-signal-safe, TakeWakes
// empties it.
int WakeFd();
void Wake();
void TakeWakes();
// A step for fatal signals; it must be async-signal-safe. Steps run most recent first.
void AtFatalSignal(void (*step)());

}  // namespace signals
