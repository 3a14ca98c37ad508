// The scan loop, its entry and line checks, and the forms in which an entry's lines go out.
#include "lister/scan.h"

#include <initializer_list>
#include <iterator>
#include <string_view>

#include "lister/dateheader.h"
#include "lister/flagfile.h"
#include "lister/list_format.h"
#include "lister/prompt.h"
#include "lister/reader.h"
#include "lister/scanmode.h"
#include "lister/state.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"
#include "session/text.h"

namespace {

constexpr uint8_t kFlagMark = 0xFE;

int32_t ScreenLength() { return Session.DropRecord.ScreenLength(); }

// In nonstop mode a key only ends nonstop mode; otherwise the page rule may call the prompt.
void NonstopKey() {
  if (GetKey() != 0) Lister.nonstop = false;
}

void EntryCheck(int32_t entryLines, bool inBlock0) {
  if (Lister.nonstop) {
    NonstopKey();
  } else if (PromptBeforeEntry(Lister.scanMode, Lister.pageLines, ScreenLength(), entryLines,
                               inBlock0)) {
    ScanPrompt();
  }
}

void LineCheck() {
  if (Lister.nonstop) {
    NonstopKey();
  } else if (PromptAfterLine(Lister.scanMode, Lister.pageLines, ScreenLength())) {
    ScanPrompt();
  }
}

// A line of pieces as coded output, with its line end; cut at 255 characters as the joined text is.
void SendEntryLine(std::initializer_list<std::string_view> pieces) {
  CountedString text;
  for (std::string_view piece : pieces) text += piece;
  text += std::string_view("\r\n");
  SendCodes(text);
  ++Lister.pageLines;
}

std::string_view Continuation() { return Config.Colour(continuationColour).View(); }

// What stands before the description column of a moved line.
constexpr std::string_view kBeforeDescription = "                                 ";
static_assert(kBeforeDescription.size() == listformat::kDescriptionColumn - 1);

void WriteLine(const CountedString& line, listformat::LineForm form) {
  constexpr int kRoom = listformat::kDescriptionWidth;
  switch (form) {
    case listformat::LineForm::AsItStands: SendEntryLine({Continuation(), line.View()}); break;
    case listformat::LineForm::Moved:
      SendEntryLine(
          {kBeforeDescription, Continuation(), FitText(line.Copy(1, kRoom), kRoom, true).View()});
      break;
    case listformat::LineForm::FileLine: ShowFileLine(line); break;
  }
}

// A line of an entry, the same in every block. A continuation line is never a file line: its
// column 13 is text, and it names no file to tag.
void WriteEntryLine(const CountedString& line) {
  WriteLine(line, listformat::EntryLineForm(line.View()));
}

// A line left at the start of the file.
void WriteStartLine(const CountedString& line) {
  WriteLine(line, listformat::StartLineForm(line.View()));
}

void AddTagRow(const CountedString& line) {
  if (Lister.tagSlotCount == kTagSlots) {  // the oldest row goes; its slot takes the new one
    Lister.tagSlotStart = static_cast<uint8_t>((Lister.tagSlotStart + 1) % kTagSlots);
    Lister.TagRow(kTagSlots).tagged = false;
    --Lister.tagSlotCount;
  }
  ++Lister.tagSlotCount;
  TagSlot& slot = Lister.TagRow(Lister.tagSlotCount);
  slot.name = line.View().substr(0, listformat::kNameWidth);
  slot.pageLine = Lister.pageLines;
}

bool JumpRequested() { return Lister.jumpRequested || Lister.jumpBackRequested; }

// Slots n down to 1 of entryLines; a page restart by the prompt ends it after the current line.
void WriteEntry(int32_t entryLines, bool inBlock0) {
  EntryCheck(entryLines, inBlock0);
  if (JumpRequested()) return;
  for (Lister.displayIndex = entryLines; Lister.displayIndex >= 1; --Lister.displayIndex) {
    if (Lister.quitRequested) return;
    if (Lister.pageLines < ScreenLength() || Lister.nonstop) {
      WriteEntryLine(Lister.entryLines[Lister.displayIndex]);
      LineCheck();
    }
  }
}

void ReadToStartOfFile() {
  BlockSource& source = ListFileSource();
  while (NextBlock(Lister, source) == BlockStep::Read) {
    WatchSession();  // a list without entries (a gigabyte of NULs) still hears the caller
    while (Lister.bufferPos > 0 && !Lister.quitRequested) {
      if (NextLine(Lister) == LineStep::Complete) {
        bool inBlock0 = Lister.blocksRead == 1;
        switch (StoreLine(Lister)) {
          case StoreStep::EntryComplete:
            WriteEntry(Lister.entryLineCount, inBlock0);
            Lister.entryLineCount = 1;
            break;
          case StoreStep::ResyncEnded: EntryCheck(0, inBlock0); break;
          case StoreStep::Collecting: break;
        }
      }
      Reposition(Lister);
    }
  }
}

void EndOfList() {
  bool jumped = false;
  for (Lister.displayIndex = Lister.startLineCount;
       Lister.displayIndex >= 1 && !Lister.quitRequested; --Lister.displayIndex) {
    WriteStartLine(Lister.entryLines[Lister.displayIndex]);
    LineCheck();
    jumped = Reposition(Lister) || jumped;
  }
  // A jump made at a prompt among the lines left goes straight back to the listing.
  if (jumped) return;
  Lister.scanning = false;
  if (!Lister.quitRequested) ScanPrompt();
}

}  // namespace

void ShowFileLine(const CountedString& line) {
  ShowDateHeader(line, Lister.lastHeaderDate);
  const struct {
    int column;
    ColourRole colour;
  } columns[] = {{1, nameColour},
                 {listformat::kSizeColumn, sizeColour},
                 {listformat::kDateColumn, dateColour},
                 {listformat::kDescriptionColumn, descriptionColour}};
  // Each column's stretch after its colour; a column past the line's end gets none. The name's
  // colour is at most four characters, so the mark's column always lands in the text.
  constexpr int kMark = listformat::kMarkColumn;
  constexpr int kName = listformat::kNameWidth;
  const std::string_view all = line.View();
  CountedString text;
  int markAt = 0;
  for (size_t k = 0; k < std::size(columns); ++k) {
    const auto from = static_cast<size_t>(columns[k].column - 1);
    if (from >= all.size()) break;
    const size_t to = k + 1 < std::size(columns) ? static_cast<size_t>(columns[k + 1].column - 1)
                                                 : all.size();
    text += Config.Colour(columns[k].colour);
    if (k == 0 && all.size() >= kMark) markAt = text.Length() + kMark;
    text += all.substr(from, to - from);
  }
  if (markAt != 0)
    text.Set(markAt, static_cast<char>(IsFlagged(all.substr(0, kName)) ? kFlagMark : ' '));
  text += std::string_view("@X07\r\n");
  SendCodes(text);
  ++Lister.pageLines;
  AddTagRow(line);
}

void RunScanLoop() {
  Lister.entryLineCount = 1;
  Lister.blocksRead = 0;
  Lister.pageLines = 3;
  Lister.displayIndex = 1;
  while (Lister.scanning) {
    ReadToStartOfFile();
    EndOfList();
  }
}
