// The scan prompt's parts that decide without drawing: the eight pieces of the prompt line, the
// key mapping and the command table, the jump arithmetic and the colour toggle.
#pragma once

#include <array>
#include <cstdint>

#include "lister/state.h"
#include "platform/counted_string.h"

enum class PromptCommand {
  Quit,
  JumpOlder,
  JumpNewer,
  Nonstop,
  ColourToggle,
  FlagByName,
  Continue,
  PreviousConference,
  NextConference,
  JoinConference,
  Help,
  NextMode,
  Tag,
  Other,
};

// One scan prompt command: its keys (upper case; the arrows act as the characters they are
// turned into), what it does, how the man page names and explains it, and its line on the first
// help page (nullptr: the line of the row above covers it). The help page's lines and the man
// page's list of the prompt's keys come from this table, in its order.
struct ScanCommand {
  uint8_t first;
  uint8_t last;
  PromptCommand command;
  const char* manKeys;  // as the man page shows them
  const char* manText;
  const char* helpLine;
};

// Each key in one row only, so the order is the help page's alone.
constexpr ScanCommand kScanCommands[] = {
    {'M', 'M', PromptCommand::NextMode, "M",
     "Next scan mode: screen by screen, file entry by file entry, line by line.",
     "     M       Change scanmode "},
    {'-', '-', PromptCommand::JumpNewer, "Up, \\-", "Jump towards the newer entries.",
     "     UP/DN   Jump backwards/upwards"},
    {'+', '+', PromptCommand::JumpOlder, "Down, +", "Jump towards the older entries.", nullptr},
    {'/', '/', PromptCommand::PreviousConference, "Left, /",
     "The previous conference with a file list.", "LEFT/RIGHT   Previous/Next conference"},
    {'*', '*', PromptCommand::NextConference, "Right, *", "The next conference with a file list.",
     nullptr},
    {'1', '9', PromptCommand::JoinConference, "1 to 9", "Join that conference.",
     "     1..9    Join conference"},
    {'T', 'T', PromptCommand::Tag, "T", "Tag files on the screen with a moving highlight.",
     "     T/F     Tag/Flag files        "},
    {'F', 'F', PromptCommand::FlagByName, "F", "Flag files by name, wildcards allowed.", nullptr},
    {'Q', 'Q', PromptCommand::Quit, "Q", "Quit the listing.", "     Q/ESC/N Quit             "},
    {'N', 'N', PromptCommand::Quit, "N", "Quit the listing.", nullptr},
    {'S', 'S', PromptCommand::Nonstop, "S", "Scan nonstop; any key ends the nonstop scan.",
     "     S       Nonstop filescan, Other key = Quit nonstop-mode  "},
    {'X', 'X', PromptCommand::ColourToggle, "X", "Colours off or on again.",
     "     X       Toggle ANSI/ASCII"},
    {'Y', 'Y', PromptCommand::Continue, "Y, Enter, any other key", "Go on with the next page.",
     "     Other   Continue scanning"},
    {'?', '?', PromptCommand::Help, "?", "The two help pages.", nullptr},
};

// Whether the command shows the prompt again instead of ending it.
constexpr bool ShowsPromptAgain(PromptCommand command) {
  return command == PromptCommand::FlagByName || command == PromptCommand::NextMode ||
         command == PromptCommand::Tag;
}

// The typed key, upper-cased, with the arrow keys turned into the characters that act as them.
uint8_t CommandKey(uint8_t key, bool up, bool down, bool left, bool right);
PromptCommand FindCommand(uint8_t key);

// The prompt line in its eight pieces, each sent through SendCodes.
std::array<CountedString, 8> PromptPieces(const ListerConfig& config, int32_t progressPercent,
                                          int16_t scanMode, int32_t conference);

// Down: one block towards the oldest entries, at most the list's size in blocks.
int32_t OlderPosition(int32_t blocksRead, int32_t fileSize);
// Up: towards the newest entries by 5 blocks and a screen's worth, at least 0.
int32_t NewerPosition(int32_t blocksRead, int32_t screenLength);

// X: blanks the colour codes, keeping them, or brings them back.
void ToggleColours(ListerConfig& config, ListerState& state);
