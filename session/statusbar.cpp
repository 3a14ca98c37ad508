// The two-line status bar at the top of the local screen, drawn by the screen writer straight
// into text video memory outside the console window, and the window below it.
#include "session/statusbar.h"

#include <cmath>
#include <cstdio>

#include "device/port.h"
#include "device/screenwriter.h"
#include "platform/console.h"
#include "platform/geometry.h"
#include "session/input.h"
#include "session/session.h"

namespace {

// Builds each piece of the bar from the drop record and the session, pads it to a fixed width and
// writes it at a fixed place in rows 1 and 2. The padding matters: a shorter new value must cover
// the old one, since a piece is redrawn without clearing first. DrawStatusBar picks the pieces,
// PutStatusText makes the colour byte, and SetOutputWindow places the console window to suit the
// bar.
constexpr uint8_t kMaxPadWidth = 50;
constexpr int32_t kHeapBudgetBytes = 655360;

uint8_t BarForeground() { return Session.NodeConfig.BarForeground(); }
uint8_t BarBackground() { return Session.NodeConfig.BarBackground(); }

void PutBar(uint8_t column, uint8_t row, const CountedString& text) {
  PutStatusText(column, row, text, BarForeground(), BarBackground());
}

// A real as a whole number, rounded half away from zero, without decimals.
CountedString RoundedText(double value) {
  // The largest double prints as 309 digits, so this holds any value with its sign.
  char buffer[400];
  // "%.0f" alone would normally round 2.5 to 2; std::round makes it 3 first.
  std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value));
  return CountedString(buffer);
}

CountedString TransferText(double total, int32_t count) {
  // With its three-letter label this is 19 columns: uploads fill 43 to 61, downloads 62 to 80.
  // Longer text is cut.
  return PadRight(RoundedText(total) + "(" + IntToText(count) + ")", 16);
}

char FlagLetter(bool set, char capital) {
  return set ? capital : static_cast<char>(capital - 'A' + 'a');
}

void DrawNameAndInfo() {
  const DoorDropRecord& drop = Session.DropRecord;
  if (drop.SysopPaged()) {
    PutStatusText(1, 1, PadRight(drop.UserName(), 28),
                  static_cast<uint8_t>(Session.NodeConfig.PagedForeground() + 128),
                  BarBackground());
  } else {
    PutBar(1, 1, PadRight(drop.UserName(), 28));
  }
  PutBar(1, 2, PadRight(drop.UserInfo(), 28));
}

// Whole minutes, rounded down: 119 seconds show as 1.
void DrawTimeLeft() { PutBar(43, 1, PadRight("Left: " + IntToText(SecondsLeft() / 60), 11)); }

void DrawFlags() {
  const DoorDropRecord& drop = Session.DropRecord;
  CountedString flags("Flags:[");
  // This letter follows the session's terminal mode; the others come from the drop record.
  flags += FlagLetter(Session.TerminalMode == "ANS", 'A');
  flags += FlagLetter(drop.FlagS(), 'S');
  flags += FlagLetter(drop.FlagC(), 'C');
  flags += FlagLetter(drop.CaptureOn(), 'Q');
  flags += FlagLetter(drop.FlagF(), 'F');
  flags.Append("-]");
  PutBar(61, 1, flags);
}

void FillRows(uint8_t foreground, uint8_t background) {
  const CountedString blanks(std::string(geometry::kColumns, ' '));
  PutStatusText(1, 1, blanks, foreground, background);
  PutStatusText(1, 2, blanks, foreground, background);
}

void DrawSecurity() {
  PutBar(30, 1, "SecLvl:[" + PadRight(IntToText(Session.DropRecord.SecurityLevel()), 3) + "]");
}

void DrawUploads() {
  PutBar(43, 2,
         "UL:" + TransferText(Session.DropRecord.UploadTotal(), Session.DropRecord.UploadCount()));
}

void DrawDownloads() {
  PutBar(62, 2,
         "DL:" +
             TransferText(Session.DropRecord.DownloadTotal(), Session.DropRecord.DownloadCount()));
}

void DrawAccess() {
  PutBar(30, 2, "CnfAxs:[" + PadRight(UpperCase(Session.DropRecord.AccessProfile()), 3) + "]");
}

void DrawMemory() {
  // A fixed budget less the heap in use, not a reading of the machine's free memory.
  const int32_t freeBytes = kHeapBudgetBytes - static_cast<int32_t>(HeapBytesInUse());
  PutBar(76, 1, PadLeft(IntToText(freeBytes / 1000) + "kb", 5));
}

}  // namespace

void DrawStatusBar(StatusPart part) {
  const bool all = part == StatusPart::All;
  if (all) DrawNameAndInfo();
  // A clock update skips the time while there is no user name, but still draws the memory figure.
  if (all || (part == StatusPart::Clock && !Session.DropRecord.UserName().Empty())) DrawTimeLeft();
  if (all || part == StatusPart::Flags) DrawFlags();
  if (part == StatusPart::Clear) FillRows(0, 0);
  // Fill wipes the text too, so start-up calls it before All.
  if (part == StatusPart::Fill) FillRows(BarForeground(), BarBackground());
  if (all) {
    DrawSecurity();
    DrawUploads();
    DrawDownloads();
    DrawAccess();
  }
  if (all || part == StatusPart::Clock) DrawMemory();
}

void PutStatusText(uint8_t column, uint8_t row, const CountedString& text, uint8_t foreground,
                   uint8_t background) {
  // The writer takes row before column. Foreground 15 on background 1 gives 15 + 16 = 31.
  WriteScreenString(text.View(), row, column, static_cast<uint8_t>(foreground + 16 * background));
}

CountedString PadRight(const CountedString& text, uint8_t width) {
  if (width > kMaxPadWidth) width = kMaxPadWidth;
  // Cuts text that is too long; the loop then fills text that is too short.
  CountedString out = text.Copy(1, width);
  while (out.Length() < width) out += ' ';
  return out;
}

CountedString PadLeft(const CountedString& text, uint8_t width) {
  if (width > kMaxPadWidth) width = kMaxPadWidth;
  // Long text keeps its left end, not its last digits.
  if (text.Length() >= width) return text.Copy(1, width);
  return CountedString(std::string(width - text.Length(), ' ')) + text;
}

void SetOutputWindow() {
  const int x = console::WhereX();
  const int y = console::WhereY();
  console::Window(1, geometry::FirstWindowRow(Session.DropRecord.StatusBarOn()), geometry::kColumns,
                  Session.ScreenRows);
  console::GotoXY(x, y);
}
