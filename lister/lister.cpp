// The run of the door from its initialisers to its exit.
#include "lister/lister.h"

#include "device/port.h"
#include "device/screenwriter.h"
#include "device/ticktimer.h"
#include "device/uart.h"
#include "lister/areas.h"
#include "lister/config.h"
#include "lister/dateheader.h"
#include "lister/flagfile.h"
#include "lister/scan.h"
#include "lister/state.h"
#include "lister/titlehelp.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "session/output.h"
#include "session/session.h"

namespace {

void InitLowerLayers() {
  InitScreenWriter();
  InstallDefaultDriver();
  InstallUartDriver();
  InitTickTimer();
}

// The node's own names (flag file, conference data) use argument 1 exactly as typed.
void TakeNamesFromCommandLine() {
  // LoadFlagFile builds its path from nodeText and flagDir, so both must be set before it runs.
  Lister.nodeText.Assign(runtime::ParamStr(1));
  Lister.flagDir.Assign(runtime::GetEnv("SYSTEM"));
  Lister.flagDir += '\\';
  Lister.blocksRead = 0;
  Lister.flaggedNames.clear();
  Lister.lastHeaderDate.Clear();
  Lister.newSince = ParseNewSince(runtime::GetEnv("VORLIX_NEW_SINCE"));
}

// Runs after LoadFlagFile, so it must leave flaggedNames alone: clearing the list here would lose
// the names just loaded.
void SetStartValues() {
  Lister.pageLines = 3;
  Lister.entryLineCount = 1;
  for (CountedString& line : Lister.entryLines) line.Clear();
  Lister.quitRequested = false;
  Lister.scanning = true;
  Lister.nonstop = false;
  Lister.coloursOn = true;
  Lister.jumpRequested = false;
  Lister.jumpBackRequested = false;
  Lister.progressPercent = 0;
  Lister.scanMode = 1;
  Lister.resyncPending = false;
  for (TagSlot& slot : Lister.tagSlots) slot = TagSlot{};
  Lister.tagSlotCount = 0;
  Lister.tagSlotStart = 0;
}

}  // namespace

// Builds the number digit by digit and gives nothing for empty text, a non-digit or a value above
// 255. "0" gives level 0, which differs from no level.
std::optional<uint8_t> PrivateMinLevel(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  int value = 0;
  for (char c : argument) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value from overflowing on long input: it is at most 255
    // before the next digit, so at most 2559 here. "256" passes at 25 and stops at 256.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

void RunLister() {
  InitLowerLayers();
  StartSession();
  TakeNamesFromCommandLine();
  LoadFlagFile();
  SetStartValues();
  dos::FileMode = dos::kModeShared;
  Lister.privateMinLevel = PrivateMinLevel(runtime::ParamStr(2));
  LoadListerConfig();
  Lister.quitRequested = false;

  ResolveFileArea();
  SendCodes("@CLS@");
  DrawTitleBar();
  RunScanLoop();

  // The scan loop can return with the list still open; clearing the flag after the close keeps the
  // state true to the file.
  if (Lister.listOpen) {
    dos::Check(dos::Close(Lister.listFile), "lister.RunLister");
    Lister.listOpen = false;
  }
  DrawTitleBar();
  // Saved after the scan so that its changes to flaggedNames are written, and before the key
  // prompt so that the file does not wait for the caller.
  SaveFlagFile();
  PressAKey();
  runtime::Halt(0);
}
