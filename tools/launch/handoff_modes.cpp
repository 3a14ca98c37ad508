// Running the chosen hand-off modes, one function a mode, each returning its failure or "".
#include "tools/launch/handoff_modes.h"

#include "tools/launch/batch_queue.h"
#include "tools/launch/log.h"
#include "tools/launch/zmodem.h"

namespace {

constexpr int kHandoffCommandSeconds = 60;

// The node is filled into the arguments only; the command itself is used as configured, with the
// file paths after its arguments.
std::string ToCommand(const BbsDescription& d, const CallPlan& plan, const FlaggedFiles& flagged) {
  std::vector<std::string> args;
  for (const std::string& a : d.handoffArgs) args.push_back(WithNode(a, plan.node));
  return RunHandoffCommand(d.handoffCommand, args, flagged.paths, kHandoffCommandSeconds);
}

// A caller at the local console has no line to send over; that is logged and returned as success.
std::string ToCaller(const BbsDescription& d, const FlaggedFiles& flagged,
                     const HandoffCall& call) {
  if (call.line.empty()) {
    launchlog::Info(call.who + "zmodem: the caller is at the local console; nothing sent");
    return "";
  }
  const std::string sz = FindProgram(d.sz.empty() ? "sz" : d.sz);
  if (sz.empty())
    return "zmodem: no program " + (d.sz.empty() ? std::string("sz on the PATH") : d.sz);
  const TransferResult result = SendByZmodem(sz, call.line, flagged.paths, call.deadline);
  launchlog::Info(call.who + "zmodem: " + TransferText(result, flagged.paths));
  // Only TransferEnd::Failed counts as a failure of this mode; how the transfer otherwise ended is
  // in the log line above.
  return result.end == TransferEnd::Failed ? "zmodem: " + result.problem : "";
}

std::string ToBatchQueue(const BbsDescription& d, const FlaggedFiles& flagged,
                         const HandoffCall& call) {
  // The queue belongs to one user, and 0 means the drop file gave no number, so this stops before
  // anything is queued.
  if (call.userNumber <= 0) return "synchronet-batch: the drop file gives no user number";
  std::vector<QueuedFile> files;
  std::string notQueued;
  for (size_t i = 0; i < flagged.paths.size(); ++i) {
    const std::string& path = flagged.paths[i];
    // "/files/a.zip" gives "a.zip"; without a slash, npos + 1 wraps to 0 and the whole path is the
    // name.
    const std::string name = path.substr(path.rfind('/') + 1);
    bool control = false;
    // Without the cast, a byte such as 0xE9 would be negative where char is signed and pass for a
    // control character.
    for (char c : name) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (flagged.areas[i]->dirCode.empty() || control)
      notQueued += (notQueued.empty() ? "" : ", ") + path;
    else files.push_back({name, flagged.areas[i]->dirCode});
  }
  const std::string queue = BatchQueuePath(d.synchronetData, call.userNumber);
  if (!notQueued.empty())
    launchlog::Error(
        call.who +
        "batch queue: not queued (no dircode for the area, or a control character in the "
        "name): " +
        notQueued);
  // Files left out are logged but are no failure, so with none remaining the queue is not touched.
  if (files.empty()) return "";
  return AddToBatchQueue(queue, files);
}

}  // namespace

// Modes run in the order configured, and one that fails does not stop those after it; a single
// failure sets `failed`. Unmatched names are logged without setting it.
HandedOff HandOff(const BbsDescription& d, const CallPlan& plan,
                  const std::vector<std::string>& names, const HandoffCall& call) {
  HandedOff result;
  result.flagged = ResolveFlaggedNames(names, VisibleAreas(d, plan));
  for (const std::string& name : result.flagged.unmatched)
    launchlog::Error(call.who + "flagged name " + name +
                     " matches no file of the areas the caller could see");
  // With no file found, no mode runs, so neither the hand-off file nor the command sees an empty
  // list.
  if (result.flagged.paths.empty()) return result;
  for (HandoffMode mode : d.handoffModes) {
    std::string failure;
    switch (mode) {
      case HandoffMode::File:
        failure = AppendHandoffFile(WithNode(d.handoffFile, plan.node), result.flagged.paths);
        break;
      case HandoffMode::Command: failure = ToCommand(d, plan, result.flagged); break;
      case HandoffMode::Zmodem: failure = ToCaller(d, result.flagged, call); break;
      case HandoffMode::SynchronetBatch: failure = ToBatchQueue(d, result.flagged, call); break;
    }
    if (failure.empty()) continue;
    launchlog::Error(call.who + failure);
    result.failed = true;
  }
  return result;
}
