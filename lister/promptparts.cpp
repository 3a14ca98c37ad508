// The scan prompt's pure parts.
#include "lister/promptparts.h"

#include <string>

#include "lister/scanmode.h"

namespace {

// Right-aligned in a field of two; a longer number keeps its first two digits.
CountedString PercentText(int32_t percent) {
  std::string digits = std::to_string(percent);
  // 7 becomes " 7", which keeps the prompt line the same width for one and two digits.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
  return CountedString(2, digits);
}

// At least three digits, filled with zeros: 7 gives "007", while 1234 stays whole.
CountedString ConferenceText(int32_t conference) {
  std::string digits = std::to_string(conference);
  while (digits.size() < 3) digits.insert(0, 1, '0');
  return CountedString(digits);
}

}  // namespace

// The arrows are applied after the upper-casing and replace the typed key; if several are set, the
// last in the table wins. Their characters must match rows of kScanCommands, or FindCommand would
// answer Other.
uint8_t CommandKey(uint8_t key, bool up, bool down, bool left, bool right) {
  if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
  const struct {
    bool pressed;
    uint8_t key;
  } arrows[] = {{up, '-'}, {down, '+'}, {left, '/'}, {right, '*'}};
  for (const auto& arrow : arrows) {
    if (arrow.pressed) key = arrow.key;
  }
  return key;
}

// Expects a key from CommandKey, since the table holds upper case only. A key outside the rows,
// such as '0', gives Other.
PromptCommand FindCommand(uint8_t key) {
  for (const ScanCommand& row : kScanCommands) {
    if (key >= row.first && key <= row.last) return row.command;
  }
  return PromptCommand::Other;
}

// The pieces must go out in order with nothing between them: a colour that ends one piece applies
// to the start of the next, as the third ends in dashColour and the fourth begins with "-". With
// the colours toggled off the codes are empty and the same pieces give plain text.
std::array<CountedString, 8> PromptPieces(const ListerConfig& config, int32_t progressPercent,
                                          int16_t scanMode, int32_t conference) {
  auto c = [&](ColourRole role) { return config.Colour(role).View(); };
  auto piece = [](std::initializer_list<std::string_view> parts) {
    CountedString out;
    for (std::string_view part : parts) out += part;
    return out;
  };
  // Both texts stay in named locals because the pieces below read them through views.
  CountedString percent = PercentText(progressPercent);
  CountedString number = ConferenceText(conference);
  return {
      piece({c(bracketColour), "[", c(dashColour), "-", c(labelColour), "More", c(bracketColour),
             "[", c(valueColour), "Y", c(bracketColour), "/", c(valueColour), "N"}),
      piece({c(bracketColour), "/", c(valueColour), "Q", c(bracketColour), "]", c(dashColour), "-",
             c(labelColour), "NS", c(dashColour), "-", c(bracketColour), "[", c(valueColour), "S"}),
      piece({c(bracketColour), "]", c(dashColour), "-", c(bracketColour), "[", c(valueColour), "F",
             c(bracketColour), "]", c(labelColour), "lag", c(dashColour)}),
      piece({"-", c(bracketColour), "[", c(valueColour), "T", c(bracketColour), "]", c(labelColour),
             "ag", c(dashColour), "-", c(labelColour), "Jump", c(dashColour), "-",
             c(bracketColour)}),
      piece({"[", c(valueColour), "\x1F", c(bracketColour), "/", c(valueColour)}),
      piece({"\x1E", c(bracketColour), "]", c(dashColour), "-", c(labelColour), "Mode",
             c(dashColour), "-", c(bracketColour), "[", c(valueColour), "M", c(bracketColour), "]",
             c(dashColour)}),
      piece({"-", c(labelColour), "Pos", c(bracketColour), "[", c(statusColour), percent.View(),
             "%", c(bracketColour), "]", c(dashColour)}),
      piece({"-", c(labelColour), "Mode", c(bracketColour), "[", c(statusColour),
             RuleOf(scanMode).name, c(bracketColour), "]", c(bracketColour), "[", c(statusColour),
             number.View(), c(bracketColour), "]", c(bracketColour), "]"}),
  };
}

// The cap is still a readable position: with fileSize 10, blocksRead 10 makes NextBlock read
// record 0, the oldest. From 4 the jump goes to 5, and from 11, after the whole list, back to 10.
int32_t OlderPosition(int32_t blocksRead, int32_t fileSize) {
  return blocksRead + 1 < fileSize ? blocksRead + 1 : fileSize;
}

int32_t NewerPosition(int32_t blocksRead, int32_t screenLength) {
  // A screen is reckoned at 80 bytes a line in 1000-byte blocks, rounded down: 25 lines give 2, so
  // 12 goes to 5, and 6 would be -1 and becomes 0. At 0 the reader starts afresh at the list's
  // end.
  int32_t position = blocksRead - 5 - screenLength * 80 / 1000;
  return position > 0 ? position : 0;
}

void ToggleColours(ListerConfig& config, ListerState& state) {
  for (int k = 0; k < kColourCount; ++k) {
    if (state.coloursOn) {
      state.savedColours[k] = config.colours[k];
      config.colours[k].Clear();
    } else {
      config.colours[k] = state.savedColours[k];
    }
  }
  // Flipped only after the loop, which tests it for each colour. savedColours is read only while
  // the colours are off, so it has been filled by then.
  state.coloursOn = !state.coloursOn;
}
