// Tagging: a highlight moves over the files on the screen (scan modes 1 and 2) or, on the tag
// line, through the last 50 files shown; tagged names join the flag list when it ends.
#include "lister/tagging.h"

#include <span>

#include "lister/flagfile.h"
#include "lister/list_format.h"
#include "lister/state.h"
#include "lister/terminal.h"
#include "session/output.h"
#include "session/session.h"
#include "session/text.h"

namespace {

constexpr int kStatusWidth = 77;
constexpr int16_t kHighlightWidth = 13;
constexpr int kNameWidth = listformat::kNameWidth;
constexpr char kTaggedMark = '\xFE';
constexpr uint8_t kEnter = 13;

// One piece of a status line: colour code, text, colour code, text, ... up to a null text.
struct Bit {
  ColourRole colour;
  const char* text;
};
constexpr int kBitsPerPiece = 11;
using Piece = Bit[kBitsPerPiece];

// The three status lines, each sent as these pieces; 77 columns without colour codes. In the
// first two the highlighted row stands between the first brackets.
constexpr Piece kNonstopLine[] = {
    {{bracketColour, "[             ]"},
     {dashColour, "-"},
     {labelColour, "Nonstop"},
     {dashColour, "-"},
     {labelColour, "tagging"}},
    {{dashColour, "-"},
     {bracketColour, "["},
     {valueColour, "+"},
     {labelColour, "/"},
     {valueColour, "-"},
     {bracketColour, "]"},
     {dashColour, "-"},
     {labelColour, "Tag"},
     {dashColour, "-"},
     {bracketColour, "["}},
    {{valueColour, "SPACE"},
     {bracketColour, "]"},
     {dashColour, "-"},
     {labelColour, "Quit"},
     {dashColour, "-"}},
    {{bracketColour, "["}, {valueColour, "ENTER"}, {bracketColour, "]"}},
    {{dashColour, "--------------"}, {bracketColour, "]"}},
};

constexpr Piece kLineLine[] = {
    {{bracketColour, "[             ]"},
     {dashColour, "-"},
     {dashColour, "-"},
     {labelColour, "Line"},
     {dashColour, "-"}},
    {{labelColour, "tagging"},
     {dashColour, "-"},
     {bracketColour, "["},
     {valueColour, "\x1F"},
     {labelColour, "/"},
     {valueColour, "\x1E"},
     {bracketColour, "]"},
     {dashColour, "-"},
     {labelColour, "Quit"},
     {dashColour, "-"}},
    {{bracketColour, "["}, {valueColour, "ENTER"}, {bracketColour, "]"}},
    {{dashColour, "----------------------------"}, {bracketColour, "]"}},
};

constexpr Piece kScreenLine[] = {
    {{bracketColour, "["},
     {dashColour, "--"},
     {labelColour, "Tag"},
     {dashColour, "-"},
     {bracketColour, "["}},
    {{valueColour, "SPACE"},
     {bracketColour, "]"},
     {dashColour, "--"},
     {labelColour, "Select"},
     {dashColour, "-"}},
    {{bracketColour, "["}, {valueColour, "\x1F"}, {labelColour, "/"}},
    {{valueColour, "\x1E"},
     {bracketColour, "]"},
     {dashColour, "------------------------------------------------"},
     {bracketColour, "]"}},
};

void SendPieces(std::span<const Piece> line) {
  for (const Piece& piece : line) {
    CountedString text;
    for (const Bit* bit = piece; bit < piece + kBitsPerPiece && bit->text != nullptr; ++bit)
      text += Config.Colour(bit->colour) + bit->text;
    SendCodes(text);
  }
}

// Shows the status line for this run; true when the highlight moves on the screen itself.
bool ShowTagStatus(int16_t& pageLines) {
  if (Lister.nonstop) {
    SendPieces(kNonstopLine);
    ++pageLines;
  } else if (Lister.scanMode == 3) {
    SendPieces(kLineLine);
    ++pageLines;
  } else {
    SendPieces(kScreenLine);
  }
  CursorLeft(kStatusWidth);
  return !Lister.nonstop && Lister.scanMode != 3;
}

// The row the highlight stands on after a step: wrapping at both ends, row 1 when no row is in
// use (the table has no row 0).
int WrapRow(int row) {
  if (row > Lister.tagSlotCount) row = 1;
  if (row < 1) row = Lister.tagSlotCount;
  return row < 1 ? 1 : row;
}

// One pass of the loop: shows the highlight on `slot`, reads a key and puts the row back.
uint8_t HighlightAndRead(TagSlot& slot, bool onScreen, int16_t pageLines) {
  if (IsFlagged(slot.name.View())) slot.tagged = true;
  const char mark = slot.tagged ? kTaggedMark : ' ';
  const int16_t distance = static_cast<int16_t>(pageLines - slot.pageLine);
  if (onScreen) {
    CursorUp(distance);
  } else {
    CursorRight(1);
  }
  SendCodes(Config.Colour(tagBarColour) + FitText(slot.name, kNameWidth, true) + mark);
  CursorLeft(kHighlightWidth);
  CountedString key(1);
  const PromptKey typed = ReadPromptKey();
  key += static_cast<char>(typed.key);
  if (onScreen) SendCodes(Config.Colour(nameColour) + slot.name + mark);
  CursorLeft(kHighlightWidth);
  if (onScreen) CursorDown(distance);
  if (typed.arrow == Arrow::kUp) return '-';
  if (typed.arrow == Arrow::kDown) return '+';
  return UpperCase(key).Byte(1);
}

// Tagged names go in front of the flag list, so the row tagged last in table order stands first.
void AddTaggedNames() {
  for (int row = 1; row <= Lister.tagSlotCount; ++row) {
    const TagSlot& slot = Lister.TagRow(row);
    if (slot.tagged) Lister.flaggedNames.insert(0, FirstWord(slot.name).Str() + " ");
  }
}

}  // namespace

void TagFiles(int16_t& pageLines) {
  for (int i = 0; i < kStatusWidth; ++i) EraseChars(1);
  const bool onScreen = ShowTagStatus(pageLines);
  int row = 1;
  for (bool done = false; !done;) {
    row = WrapRow(row);
    TagSlot& slot = Lister.TagRow(row);
    switch (HighlightAndRead(slot, onScreen, pageLines)) {
      case '+': ++row; break;
      case '-': --row; break;
      case 'Q':
      case kEnter: done = true; break;
      case ' ':
        if (slot.tagged) UnflagName(slot.name);
        slot.tagged = !slot.tagged;
        break;
      default: break;
    }
  }
  --pageLines;
  AddTaggedNames();
}

void ClearTagSlots() {
  for (int row = 1; row <= kTagSlots; ++row) {
    Lister.tagSlots[row].name.Clear();
    Lister.tagSlots[row].tagged = false;
  }
  Lister.tagSlotCount = 0;
  Lister.tagSlotStart = 0;
}
