// The line forms of a file list.
#include "tools/lists/list_line.h"

#include <cstdio>

namespace listline {

// Builds the fixed-column pieces of a list line; the callers pass SizeText and DateText results to
// FileLine as ready text and add the line end themselves.
std::string SizeText(uint64_t bytes) {
  static constexpr struct {
    uint64_t unit;
    const char* suffix;
  } kUnits[] = {{1, ""}, {1024, "K"}, {1024 * 1024, "M"}, {1024ULL * 1024 * 1024, "G"}};
  char text[32];
  for (const auto& unit : kUnits) {
    // Rounds up, so a size is not understated: 100,000,000 bytes exceed the plain limit and become
    // 97657K.
    const uint64_t value = (bytes + unit.unit - 1) / unit.unit;
    const bool plain = unit.unit == 1;
    // A suffix takes one of the eight columns, leaving seven digits for K, M and G.
    if (value <= (plain ? 99999999ULL : 9999999ULL)) {
      std::snprintf(text, sizeof text, "%*llu%s", plain ? kSizeWidth : kSizeWidth - 1,
                    static_cast<unsigned long long>(value), unit.suffix);
      return text;
    }
  }
  return "   HUGE!";
}

std::string DateText(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[16];
  // The remainders hold each field to two digits; tm_year counts from 1900, so 124 prints as 24.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                t.tm_year % 100);
  return text;
}

std::string FileLine(std::string_view name, std::string_view size, std::string_view date,
                     std::string_view description) {
  std::string line(name);
  // Cuts a longer name as well as padding a shorter one, which keeps the later columns in place.
  line.resize(kNameWidth, ' ');
  line += ' ';
  if (size.size() < static_cast<size_t>(kSizeWidth)) line.append(kSizeWidth - size.size(), ' ');
  line += size;
  line += "  ";
  line += date;
  if (!description.empty()) {
    line.resize(kDescriptionColumn - 1, ' ');
    line += description;
  }
  return line;
}

std::string ContinuationLine(std::string_view text) {
  return std::string(kDescriptionColumn - 1, ' ') + std::string(text);
}

}  // namespace listline
