// Keys from the caller and the local keyboard, with the session's heartbeat: carrier, time
// left, the two-minute warning, the idle limit, the status-bar clock and the sysop's keys.
// ReadLine and EditLineKey build line input on top of GetKey.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

uint8_t GetKey();

// The cursor key a prompt's key carries, from either side.
enum class Arrow : uint8_t { kNone, kUp, kDown, kLeft, kRight };
struct PromptKey {
  uint8_t key = 0;  // 0: no key yet
  Arrow arrow = Arrow::kNone;
};
// One key for a prompt, without waiting: a key at the local keyboard as it was typed (an
// extended key as its second byte, upper-cased), else the caller's through GetKey. Either
// counts as activity for the idle limit.
PromptKey PollPromptKey();
// The idle point of a loop that polls for a key, after a pass that brought none: it idles
// unless a key already waits, from the caller or at the local keyboard. A pass can end without
// a key while the next is there: the caller's NUL reads as no key, and a sysop's key that GetKey
// serves itself (PgUp, Alt-H, ...) leaves none for the loop. The idle point sleeps until
// something new happens, so a key that had already come would wait for the next deadline.
void IdleForKey();
// What GetKey ends the session for, looked at from every wait (the idle point's watch): the
// caller gone (carrier lost, SIGHUP, SIGTERM), the time used up, the idle limit reached.
void WatchSession();
// BIOS ticks from `now` until GetKey's time checks next have something to do: the time used up,
// the two-minute warning, the idle limit, the status bar's clock while the bar shows
// (idle::kNoTicks: none of them). What is due already is not counted: GetKey runs it.
uint32_t TicksUntilTimeChecks(uint32_t now);
// The carrier is lost or the host asked the door to end: what a drain waits no longer for.
bool CallerGone();
CountedString ReadLine(uint8_t maxLen);
CountedString EditLineKey(const CountedString& line, uint8_t key, uint8_t maxLen);
int32_t ElapsedSeconds(uint32_t from);
int32_t SecondsLeft();
int32_t IdleSecondsLeft();
bool StatusBarDue();
void AdjustTimeLeft(int16_t seconds);
