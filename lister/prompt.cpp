// The scan prompt's loop: show the line, read a key, carry out its command.
#include "lister/prompt.h"

#include <string>

#include "lister/conferences.h"
#include "lister/flagbyname.h"
#include "lister/promptparts.h"
#include "lister/reader.h"
#include "lister/scanmode.h"
#include "lister/state.h"
#include "lister/tagging.h"
#include "lister/terminal.h"
#include "lister/titlehelp.h"
#include "session/output.h"
#include "session/session.h"

namespace {

constexpr int16_t kPromptWidth = 78;

// How a command leaves the prompt: blanking its line, or as it stands ("No filearea.").
enum class Outcome { Leave, LeaveAsIs };

int32_t ScreenLength() { return Session.DropRecord.ScreenLength(); }

// Whole blocks only, which makes the result the record number of the list's tail: 2500 bytes give
// 2, since records 0 and 1 are full and record 2 holds the last 500.
int32_t FileSizeInBlocks() { return static_cast<int32_t>(ListFileSource().Length() / kBlockSize); }

// The prompt counts as one line of the page, so a command that shows it again on the same row has
// to take that line back, as NextMode does.
void ShowPrompt() {
  for (const CountedString& piece : PromptPieces(Config, Lister.progressPercent, Lister.scanMode,
                                                 Session.DropRecord.CurrentConference())) {
    SendCodes(piece);
  }
  CursorLeft(kPromptWidth);
  ++Lister.pageLines;
}

Outcome ChangeConference(uint8_t key) {
  return OpenConferenceList(key) == ConferenceChange::NoFileArea ? Outcome::LeaveAsIs
                                                                 : Outcome::Leave;
}

Outcome Carry(PromptCommand command, uint8_t key) {
  switch (command) {
    case PromptCommand::Quit:
      // Only the flag is set here. NextBlock then reports the start as passed, and EndOfList ends
      // the scan without another prompt.
      Lister.quitRequested = true;
      Lister.pageLines = 1;
      return Outcome::Leave;
    case PromptCommand::JumpOlder:
      PageRestart(OlderPosition(Lister.blocksRead, FileSizeInBlocks()));
      // Makes Reposition drop the rest of the old block and skip lines up to the next head line,
      // as the new position may fall inside an entry.
      Lister.jumpBackRequested = true;
      return Outcome::Leave;
    case PromptCommand::JumpNewer:
      PageRestart(NewerPosition(Lister.blocksRead, ScreenLength()));
      Lister.jumpRequested = true;
      // EndOfList clears scanning before its prompt, so setting it here is what lets a jump from
      // the end of the list run the loop again.
      Lister.scanning = true;
      return Outcome::Leave;
    case PromptCommand::Nonstop: Lister.nonstop = true; return Outcome::Leave;
    case PromptCommand::ColourToggle:
      ToggleColours(Config, Lister);
      // The listing goes on with a full page: a page left full would skip what comes next.
      Lister.pageLines = 1;
      return Outcome::Leave;
    case PromptCommand::FlagByName:
      FlagByName();
      Lister.scanning = true;
      return Outcome::Leave;
    case PromptCommand::PreviousConference:
    case PromptCommand::NextConference: Lister.scanning = true; return ChangeConference(key);
    case PromptCommand::JoinConference:
      // The table row admits '1' to '9' only, so the subtraction gives 1 to 9. A conference that
      // is not listed acts like any other key and the listing goes on.
      if (!ConferenceListed(static_cast<uint8_t>(key - '0')))
        return Carry(PromptCommand::Other, key);
      Lister.scanning = true;
      return ChangeConference(key);
    case PromptCommand::Help:
      ShowHelp();
      // The help pages leave an empty screen: the next page starts at its top.
      Lister.pageLines = 1;
      return Outcome::Leave;
    case PromptCommand::NextMode:
      // Cycles 1, 2, 3 and back to 1: 3 % 3 + 1 is 1.
      Lister.scanMode = static_cast<int16_t>(Lister.scanMode % 3 + 1);
      --Lister.pageLines;
      Lister.scanning = true;
      return Outcome::Leave;
    case PromptCommand::Tag:
      Lister.scanning = true;
      if ((Lister.tagSlotCount != 0 && ScreenLength() + 4 >= Lister.pageLines) || Lister.nonstop) {
        TagFiles(Lister.pageLines);
      }
      return Outcome::Leave;
    case PromptCommand::Continue:
    case PromptCommand::Other: Lister.pageLines = 1; return Outcome::Leave;
  }
  return Outcome::Leave;
}

void LeavePrompt() {
  // Tests pageLines as the command left it. Line by line on a 24-line screen, the tag slots
  // survive up to pageLines 22 and are cleared from 23.
  if (Lister.scanMode != kLineByLine || ScreenLength() - 2 < Lister.pageLines) ClearTagSlots();
  CursorLeft(kPromptWidth);
  SendText(CountedString(std::string(kPromptWidth, ' ')));
  CursorLeft(kPromptWidth);
}

}  // namespace

// Setting displayIndex and entryLineCount to 1 drops the entry in hand: a loop writing its lines
// counts displayIndex down to 0 and stops. pageLines starts at 3, as in RunScanLoop. The caller
// sets the jump flag itself.
void PageRestart(int32_t blocksRead) {
  SendCodes("@CLS@");
  DrawTitleBar();
  Lister.blocksRead = blocksRead;
  Lister.displayIndex = 1;
  Lister.entryLineCount = 1;
  Lister.pageLines = 3;
  Lister.lastHeaderDate.Clear();
}

void ScanPrompt() {
  // Both flags are cleared first, so that one still set on return can only come from this prompt;
  // WriteEntry and Reposition act on it.
  Lister.jumpRequested = false;
  Lister.jumpBackRequested = false;
  for (;;) {
    ShowPrompt();
    const PromptKey typed = ReadPromptKey();
    uint8_t key = CommandKey(typed.key, typed.arrow == Arrow::kUp, typed.arrow == Arrow::kDown,
                             typed.arrow == Arrow::kLeft, typed.arrow == Arrow::kRight);
    PromptCommand command = FindCommand(key);
    Outcome outcome = Carry(command, key);
    // Comes before LeavePrompt, so that flagging, tagging or a mode change keeps the tag slots for
    // the next key.
    if (ShowsPromptAgain(command)) continue;
    if (outcome == Outcome::Leave) LeavePrompt();
    return;
  }
}
