// The lister's configuration (VORLIX.CFG) and its shared state: the variables that the scan
// loop, the prompt, tagging, flagging and conference navigation read and write. ListerState holds
// all of the lister layer's mutable state, the configuration included, in the one instance
// Lister, alive for the whole run; Reset() puts it back as the program starts it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "lister/list_format.h"
#include "platform/counted_string.h"
#include "platform/dos.h"

constexpr int kColourCount = 14;

// N strings of one capacity (assignment keeps a target's capacity, so an array is built, not
// filled).
template <size_t N>
std::array<CountedString, N> StringsOfCapacity(uint8_t capacity) {
  return [capacity]<size_t... I>(std::index_sequence<I...>) {
    return std::array<CountedString, N>{{(static_cast<void>(I), CountedString(capacity))...}};
  }
  (std::make_index_sequence<N>());
}

// Colour roles: index k - 1 of ListerConfig::colours for the k-th colour of the file.
enum ColourRole : int {
  continuationColour = 0,
  nameColour,
  sizeColour,
  dateColour,
  descriptionColour,
  labelColour,
  valueColour,
  dateHeaderColour,
  titleFrameColour,
  titleTextColour,
  statusColour,
  dashColour,
  bracketColour,
  tagBarColour,
};

struct ListerConfig {
  CountedString titleText{255};
  std::array<CountedString, kColourCount> colours = StringsOfCapacity<kColourCount>(4);

  const CountedString& Colour(ColourRole role) const { return colours[role]; }
};

// One row of the tag table.
struct TagSlot {
  CountedString name{255};
  int16_t pageLine = 0;
  bool tagged = false;
};

constexpr int kEntryLineSlots = listformat::kEntryLines;
constexpr int kTagSlots = 50;
constexpr int kBlockSize = listformat::kBlockSize;

struct ListerState {
  ListerConfig config;  // as VORLIX.CFG gave it; the program's name for it is Config

  int16_t scanMode = 1;
  int16_t pageLines = 3;
  bool scanning = true;
  bool nonstop = false;
  bool quitRequested = false;
  bool coloursOn = true;
  std::array<CountedString, kColourCount> savedColours = StringsOfCapacity<kColourCount>(4);
  bool jumpRequested = false;
  bool jumpBackRequested = false;
  bool resyncPending = false;
  int32_t blocksRead = 0;
  int32_t progressPercent = 0;
  std::array<CountedString, kEntryLineSlots + 1> entryLines =
      StringsOfCapacity<kEntryLineSlots + 1>(listformat::kStoredLength);  // slots 1..100
  int32_t entryLineCount = 1;
  int32_t displayIndex = 1;
  CountedString lastHeaderDate{255};
  // The caller's last new-files scan (VORLIX_NEW_SINCE, MM-DD-YY), whose later days' headers
  // are marked; unset, no header is.
  struct ScanDate {
    int32_t month, day, twoDigitYear;
  };
  std::optional<ScanDate> newSince;
  // The tag table's rows 1..tagSlotCount, oldest first, as a ring over slots 1..50: a full
  // table takes a new row by moving its start on, not by moving every row up.
  std::array<TagSlot, kTagSlots + 1> tagSlots;
  uint8_t tagSlotCount = 0;
  uint8_t tagSlotStart = 0;  // row r is slot (tagSlotStart + r - 1) % 50 + 1
  TagSlot& TagRow(int row) { return tagSlots[(tagSlotStart + row - 1) % kTagSlots + 1]; }
  // The flag list: names each followed by one space, as many as the caller flags.
  std::string flaggedNames;
  std::optional<uint8_t> privateMinLevel;

  // The reverse reader's own state.
  dos::RecordFile listFile;
  bool listOpen = false;
  std::array<uint8_t, kBlockSize + 1> blockBuffer{};  // positions 1..1000
  int32_t bufferPos = 0;
  CountedString currentLine{255};
  bool currentLinePlain = false;  // currentLine, one block's bytes, holds no control byte or "@"
  bool piecePending = false;
  bool firstLineStep = false;        // the next line step is the first of its block
  bool lineEndAtBlockStart = false;  // the last line completed at an LF in position 1
  bool startPassed = false;          // the reader has passed the start of the file
  int32_t startLineCount = 0;        // lines left at the start of the file: slots n..1
  bool lastBlockInFile = false;      // the block in blockBuffer came from record 0
  int64_t listLength = 0;            // the list's length when this pass read its newest block

  // Names from the command line and SYSTEM.
  CountedString nodeText{80};  // argument 1 as typed
  CountedString flagDir{255};  // SYSTEM followed by "\"

  void Reset() { *this = ListerState{}; }
};

extern ListerState Lister;
inline constexpr ListerConfig& Config = Lister.config;
