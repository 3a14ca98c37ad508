// The signals a door meets: SIGHUP and SIGTERM mean the caller is gone (every line's carrier
// drops and the session ends through its normal carrier-loss path); SIGPIPE is ignored (a
// write to a closed line reports EPIPE instead); SIGXFSZ is ignored (a write past the
// file-size limit reports EFBIG, which ends the run with the disk-full error); a fatal signal
// runs the registered restore steps (terminals back to their modes) and then hands the signal
// on to what handled it before.
//
// The state the handlers share with the program lives for the whole run, as the handlers do:
// the hang-up flag is a sig_atomic_t, and a restore step becomes visible to a handler through
// an atomic count stored after the step. There is no reset: a plain assignment could race a
// handler, and clearing the state safely would mean uninstalling the handlers or blocking the
// signals around it, which nothing in the run wants. A test that needs it fresh runs in a child
// process (a death test), where it starts fresh.
#pragma once

#include <csignal>

namespace signals {

// With hangupDropsCarrier (the door, with or without a caller's line), SIGHUP and SIGTERM
// only set the flag the program's waits look at; without it (a tool on the sysop's terminal)
// they end the program like a fatal signal.
void Install(bool hangupDropsCarrier);
bool HangupReceived();
// The flag HangupReceived reads, for a per-byte path that stops at a hang-up without a call.
const volatile std::sig_atomic_t* HangupFlag();
// A step for fatal signals; it must be async-signal-safe. Steps run most recent first.
void AtFatalSignal(void (*step)());

}  // namespace signals
