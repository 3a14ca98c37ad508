// The hand-off after a normal end: the flagged names found, then each mode the sysop chose in
// turn (the hand-off file, the command, ZMODEM to the caller, the host's batch queue); what
// each did or failed at goes to the log.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/launch/description.h"
#include "tools/launch/handoff.h"
#include "tools/launch/run_files.h"

struct HandoffCall {
  std::string who;   // "node N: " for the log
  std::string line;  // the caller's line; empty at the local console
  int userNumber = 0;
  std::chrono::steady_clock::time_point deadline;  // the end of the caller's time
};

struct HandedOff {
  FlaggedFiles flagged;
  bool failed = false;
};

HandedOff HandOff(const BbsDescription& d, const CallPlan& plan,
                  const std::vector<std::string>& names, const HandoffCall& call);
