// The local ANSI interpreter: a three-state lexer, a table of final characters and a table of
// attribute changes, all acting on the console's own cursor and attribute.
#include "session/ansi.h"

#include <array>

#include "platform/console.h"
#include "platform/geometry.h"
#include "platform/screen.h"
#include "session/session.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kFormFeed = 12;
constexpr int kLastRow = 25;
constexpr int kLastColumn = geometry::kColumns;

enum AnsiStateValue : uint8_t { kGround = 0, kAfterEsc = 1, kInSequence = 2 };

// Clearing the window puts the session cursor at the window's first row on the screen.
void ClearWindow() {
  console::ClrScr();
  Session.CursorX = 1;
  Session.CursorY = geometry::FirstWindowRow(Session.DropRecord.StatusBarOn());
}

// ---- the lexer: one row per (state, character) case, kAny matching what is left ----
constexpr int kAny = -1;
struct LexRow {
  uint8_t state;
  int ch;
  void (*action)(uint8_t ch);
};

void EnterEscape(uint8_t) { Session.AnsiState = kAfterEsc; }
void FormFeed(uint8_t) { ClearWindow(); }
void WriteThrough(uint8_t ch) { console::Write(static_cast<char>(ch)); }
void EnterSequence(uint8_t) {
  Session.AnsiState = kInSequence;
  Session.AnsiParams.Clear();
}
void DropEscape(uint8_t) { Session.AnsiState = kGround; }
void InSequence(uint8_t ch) { AnsiFinalChar(ch); }

constexpr LexRow kLexer[] = {
    {kGround, kEsc, EnterEscape},  {kGround, kFormFeed, FormFeed},
    {kGround, kAny, WriteThrough}, {kAfterEsc, '[', EnterSequence},
    {kAfterEsc, kAny, DropEscape}, {kInSequence, kAny, InSequence},
};

// ---- cursor moves ----
// A count parameter: 0 or missing means 1.
int Count() {
  int n = NextAnsiParam();
  return n == 0 ? 1 : n;
}

void CursorPosition() {
  int row = Count();
  int col = Count();
  console::GotoXY(col > kLastColumn ? kLastColumn : col, row > kLastRow ? kLastRow : row);
}
void CursorUp() {
  int row = console::WhereY() - Count();
  console::GotoXY(console::WhereX(), row < 1 ? 1 : row);
}
void CursorDown() {
  int row = console::WhereY() + Count();
  console::GotoXY(console::WhereX(), row > kLastRow ? kLastRow : row);
}
// Moving right past the last column lands in column 1 of the same row.
void CursorRight() {
  int col = console::WhereX() + Count();
  console::GotoXY(col > kLastColumn ? 1 : col, console::WhereY());
}
void CursorLeft() {
  int col = console::WhereX() - Count();
  console::GotoXY(col < 1 ? 1 : col, console::WhereY());
}
void EraseDisplay() {
  while (!Session.AnsiParams.Empty())
    if (NextAnsiParam() == 2) ClearWindow();
}
void EraseLine() { console::ClrEol(); }
void SaveCursor() {
  Session.SavedCursorX = static_cast<uint8_t>(console::WhereX());
  Session.SavedCursorY = static_cast<uint8_t>(console::WhereY());
}
void RestoreCursor() { console::GotoXY(Session.SavedCursorX, Session.SavedCursorY); }

// ---- colours: one row per parameter value or range ----
struct AttrRow {
  int first, last;
  uint8_t (*change)(uint8_t attr, int value);
};

constexpr AttrRow kAttrChanges[] = {
    {0, 0, [](uint8_t, int) -> uint8_t { return 0x07; }},
    {1, 1, [](uint8_t a, int) -> uint8_t { return a | 0x08; }},
    {5, 5, [](uint8_t a, int) -> uint8_t { return a | 0x80; }},
    {7, 7,
     [](uint8_t a, int) -> uint8_t {
       a &= 0xF7;
       return static_cast<uint8_t>((a & 0x80) | (a & 0x07) << 4 | (a >> 4 & 0x07));
     }},
    {30, 37,
     [](uint8_t a, int v) -> uint8_t {
       return static_cast<uint8_t>((a & 0xF8) | screen::PcColour(v - 30));
     }},
    {40, 47,
     [](uint8_t a, int v) -> uint8_t {
       return static_cast<uint8_t>((a & 0x8F) | screen::PcColour(v - 40) << 4);
     }},
};

void SetAttributes() {
  if (Session.NodeConfig.LocalAnsiColourOff()) return;
  while (!Session.AnsiParams.Empty()) {
    int value = NextAnsiParam() % 256;
    for (const AttrRow& row : kAttrChanges)
      if (value >= row.first && value <= row.last)
        console::SetTextAttr(row.change(console::TextAttr(), value));
  }
}

struct FinalRow {
  char final;
  void (*action)();
};

constexpr FinalRow kFinals[] = {
    {'H', CursorPosition}, {'f', CursorPosition}, {'A', CursorUp},      {'B', CursorDown},
    {'C', CursorRight},    {'D', CursorLeft},     {'J', EraseDisplay},  {'K', EraseLine},
    {'m', SetAttributes},  {'s', SaveCursor},     {'u', RestoreCursor},
};

bool IsParamChar(uint8_t ch) { return (ch >= '0' && ch <= '9') || ch == ';'; }

}  // namespace

void AnsiPutChar(uint8_t ch) {
  for (const LexRow& row : kLexer)
    if (row.state == Session.AnsiState && (row.ch == kAny || row.ch == ch)) {
      row.action(ch);
      return;
    }
  ResetAnsiState();  // a state nothing knows: start over
}

void AnsiFinalChar(uint8_t ch) {
  if (IsParamChar(ch)) {
    Session.AnsiParams += static_cast<char>(ch);
    return;
  }
  for (const FinalRow& row : kFinals)
    if (static_cast<uint8_t>(row.final) == ch) {
      row.action();
      break;
    }
  ResetAnsiState();
}

uint16_t NextAnsiParam() {
  CountedString& params = Session.AnsiParams;
  uint16_t value = 0;
  int p = 1;
  while (p <= params.Length() && params.At(p) >= '0' && params.At(p) <= '9') {
    value = static_cast<uint16_t>(value * 10 + (params.At(p) - '0'));
    ++p;
  }
  // p now stands on the character that stopped the number (or just past the text).
  params = params.Copy(p + 1, params.Length());
  return value;
}

void ResetAnsiState() {
  Session.AnsiState = kGround;
  Session.AnsiParams.Clear();
}
