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

struct CommandRow {
  uint8_t first;
  uint8_t last;
  PromptCommand command;
};

// In the order the prompt compares them: the first match wins.
constexpr CommandRow kCommands[] = {
    {'N', 'N', PromptCommand::Quit},
    {'+', '+', PromptCommand::JumpOlder},
    {'-', '-', PromptCommand::JumpNewer},
    {'Q', 'Q', PromptCommand::Quit},
    {'S', 'S', PromptCommand::Nonstop},
    {'X', 'X', PromptCommand::ColourToggle},
    {'F', 'F', PromptCommand::FlagByName},
    {'Y', 'Y', PromptCommand::Continue},
    {'/', '/', PromptCommand::PreviousConference},
    {'*', '*', PromptCommand::NextConference},
    {'1', '9', PromptCommand::JoinConference},
    {'?', '?', PromptCommand::Help},
    {'M', 'M', PromptCommand::NextMode},
    {'T', 'T', PromptCommand::Tag},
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
std::array<CountedString, 8> PromptPieces(const ListerConfig& config, int32_t progressPercent, int16_t scanMode,
                                          int32_t conference);

// Down: one block towards the oldest entries, at most the list's size in blocks.
int32_t OlderPosition(int32_t blocksRead, int32_t fileSize);
// Up: towards the newest entries by 5 blocks and a screen's worth, at least 0.
int32_t NewerPosition(int32_t blocksRead, int32_t screenLength);

// X: blanks the colour codes, keeping them, or brings them back.
void ToggleColours(ListerConfig& config, ListerState& state);
