// The sysop chat: both keyboards type into one shared line, in the sysop's or the caller's
// colour, with tab stops, word wrap at column 80, Ctrl-X and the word EXIT.
#include "platform/bios.h"
#include "platform/geometry.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/statusbar.h"

namespace {

constexpr const char* kSysopColour = "@X02";
constexpr const char* kCallerColour = "@X05";
constexpr uint8_t kLineWidth = geometry::kColumns;

bool AnsiMode() { return Session.TerminalMode == "ANS"; }

void TypeTab(CountedString& line) {
  if (line.Length() >= kLineWidth - 1) return;
  // Fills up to the next multiple of eight: length 3 gets 5 blanks, length 8 gets 8. From 72 to 78
  // the line ends at exactly 80 without a wrap, which then falls to the next character typed.
  const int blanks = (line.Length() / 8 + 1) * 8 - line.Length();
  for (int i = 0; i < blanks; ++i) {
    SendText(" ");
    line += ' ';
  }
}

void TypeCharacter(CountedString& line, uint8_t key) {
  // Added before the wrap test, so a word carried to the next row already includes this key and
  // needs no separate echo.
  line += static_cast<char>(key);
  if (WrapChatLine(line)) {
    SendText("\r\n" + line);
  } else {
    CountedString echo(1);
    echo += static_cast<char>(key);
    SendText(echo);
  }
}

void ChatKey(CountedString& line, uint8_t key) {
  switch (key) {
    case 8:
    case 127:  // Backspace from terminals of today
      EraseChars(1);
      // On an empty line the cast would turn -1 into 255, hence the test.
      if (!line.Empty()) line.Truncate(static_cast<uint8_t>(line.Length() - 1));
      break;
    case 9: TypeTab(line); break;
    case 13:
      SendLine("");
      // The word must be the whole line since the last Enter, Ctrl-X or wrap, in either case of
      // letters.
      if (UpperCase(line) == "EXIT") {
        Session.ChatActive = false;
        SendCodes("\r\n\n@X07Ending Chat.\r\n");
      }
      line.Clear();
      break;
    case 24:
      // The erase count comes from the line, so clearing must follow.
      EraseChars(line.Length());
      line.Clear();
      break;
    default:
      if (key >= 32) TypeCharacter(line, key);
  }
}

}  // namespace

void SysopChat() {
  if (!Session.ChatActive) {
    SendCodes("\r\n\nEnding Chat.\r\n");
    return;
  }
  SendCodes("\r\n\nThis is Sysop, How can I help you?\r\n");
  Session.DropRecord.SetChatHappened(true);
  Session.DropRecord.SetSysopPaged(false);
  if (!Session.DropRecord.UserName().Empty() && Session.DropRecord.StatusBarOn())
    DrawStatusBar(StatusPart::All);

  // Matches the colour sent next; afterwards a colour code goes out only when the typing side
  // changes.
  bool sysopTurn = true;
  if (AnsiMode()) SendCodes(kSysopColour);
  CountedString line;
  while (Session.ChatActive) {
    Session.LastKeyTick = bios::PumpAndReadTicks();
    const uint8_t key = GetKey();
    if (Session.LastKeyLocal && !sysopTurn) {
      if (AnsiMode()) SendCodes(kSysopColour);
      sysopTurn = true;
    } else if (!Session.LastKeyLocal && sysopTurn) {
      if (AnsiMode()) SendCodes(kCallerColour);
      sysopTurn = false;
    }
    ChatKey(line, key);
    // Key 0 passes through ChatKey without effect; waiting only then lets queued keys be handled
    // without a pause.
    if (key == 0 && Session.ChatActive) IdleForKey();
  }
}

// True means the unfinished word is now the whole line and the caller must send it on a new row.
// With the last blank at 75 of 80, five positions are rubbed out and characters 76 to 80 stay.
bool WrapChatLine(CountedString& line) {
  if (line.Length() < kLineWidth) return false;
  int lastBlank = 0;
  for (int i = line.Length(); i >= 1 && lastBlank == 0; --i)
    if (line.At(i) == ' ') lastBlank = i;
  // No word to carry over: the line restarts empty, and false makes the caller echo the key where
  // the cursor stands.
  if (line.At(line.Length()) == ' ' || lastBlank == 0) {
    line.Clear();
    return false;
  }
  for (int i = lastBlank; i < line.Length(); ++i) SendText("\b \b");
  line = line.Copy(lastBlank + 1, line.Length() - lastBlank);
  return true;
}
