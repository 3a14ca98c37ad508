// Processes a test leaves behind. The test process becomes a child subreaper, so whatever it
// starts stays its descendant even when a middle process exits (a shell's background job, a
// daemonising tmux server); what still runs below it once a test is over is a leftover.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace leftovers {

void BecomeSubreaper();
// Reaps the children that have ended, then lists the living descendants of this process.
std::vector<pid_t> LivingDescendants();
std::string CommandLine(pid_t pid);  // from /proc, arguments separated by spaces
// SIGKILL to each, then waits until each is gone.
void EndAll(const std::vector<pid_t>& pids);
// "<pid> <command line>" per process, one a line; empty when there is none.
std::string Describe(const std::vector<pid_t>& pids);

}  // namespace leftovers
