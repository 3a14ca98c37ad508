// Date separator lines: the key of an entry's date, the day count from 1900, and the three
// forms of the header ("Today", "Yesterday", "n days old").
#include "lister/dateheader.h"

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "lister/list_format.h"
#include "lister/state.h"
#include "platform/bios.h"
#include "session/output.h"

namespace {

// Columns of MM, DD and YY in a file line; 26 and 29 hold the separators.
constexpr auto& kKeyColumns = listformat::kDateKeyColumns;

const CountedString& C(ColourRole role) { return Config.Colour(role); }

// A line's character at a column, a space beyond its end.
char Column(const CountedString& line, int column) {
  return column <= line.Length() ? line.At(column) : ' ';
}

// The line's characters at the key's columns, in one pass without a loop.
template <size_t... I>
std::array<char, sizeof...(I)> KeyText(const CountedString& line, std::index_sequence<I...>) {
  return {Column(line, kKeyColumns[I])...};
}

int32_t FieldValue(char first, char second) { return listformat::DateFieldValue(first, second); }

// The first two pieces of a header: the age label and the dashes that fill the line to 77.
struct AgeForm {
  CountedString label;
  const char* dashes;
};

// The marker on the headers of days after the last scan, in the dashes' place: its width is
// taken from them, so a marked header is as wide as another.
constexpr std::string_view kNewSinceText = " new since your last call ";
constexpr size_t kMarkerWidth = 1 + 1 + kNewSinceText.size() + 1;  // "-[" TEXT "]"

bool NewSinceLastCall(int32_t age) {
  if (!Lister.newSince) return false;
  const ListerState::ScanDate& scan = *Lister.newSince;
  return age < EntryAge(scan.month, scan.day, scan.twoDigitYear);
}

AgeForm FormFor(int32_t age) {
  if (age == 0)
    return {C(labelColour) + " Today ", "------------------------------------------------"};
  if (age == 1)
    return {C(labelColour) + " Yesterday ", "--------------------------------------------"};
  std::string number = std::to_string(age);
  if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
  return {C(valueColour) + std::string_view(number) + C(labelColour) + " days old ",
          "-----------------------------------------"};
}

}  // namespace

int32_t DayNumber(int32_t yearOffset, int32_t month, int32_t day) {
  // Every year from 1900 on whose offset is a multiple of four has 366 days.
  int32_t days = yearOffset > 0 ? 365 * yearOffset + (yearOffset + 3) / 4 : 0;
  for (int32_t m = 1; m < month && m <= 12; ++m) days += listformat::MonthLength(m, yearOffset);
  return days + day;
}

int32_t EntryAgeOn(int32_t year, int32_t month, int32_t day, int32_t entryMonth, int32_t entryDay,
                   int32_t twoDigitYear) {
  const int32_t entryYear = listformat::FullYear(twoDigitYear, year);
  return DayNumber(year - 1900, month, day) - DayNumber(entryYear - 1900, entryMonth, entryDay);
}

int32_t EntryAge(int32_t month, int32_t day, int32_t twoDigitYear) {
  const bios::Date today = bios::GetDate();
  return EntryAgeOn(today.year, today.month, today.day, month, day, twoDigitYear);
}

namespace {

// The header for a key that differs from the last one. Out of line: most entries share the date
// of the one before, and the header's strings need a large frame.
[[gnu::noinline]] void WriteDateHeader(std::string_view keyText, CountedString& lastHeaderDate) {
  const CountedString key(6, keyText);
  const int32_t age = EntryAge(FieldValue(key.At(1), key.At(2)), FieldValue(key.At(3), key.At(4)),
                               FieldValue(key.At(5), key.At(6)));
  const AgeForm form = FormFor(age);
  CountedString date = key.Copy(1, 2) + "-" + key.Copy(3, 2) + "-" + key.Copy(5, 2);

  SendCodes(C(dateHeaderColour));
  SendCodes(C(bracketColour) + "[" + C(dashColour) + "-" + C(bracketColour) + "[" + form.label +
            C(bracketColour) + "]" + C(dashColour));
  const char* dashes = form.dashes;
  if (NewSinceLastCall(age)) {
    SendCodes("-" + C(bracketColour) + "[" + C(labelColour) + kNewSinceText + C(bracketColour) +
              "]" + C(dashColour));
    dashes += kMarkerWidth;
  }
  SendCodes(dashes + C(bracketColour) + "[" + C(labelColour) + "Date: ");
  SendCodesLine(C(valueColour) + date + C(bracketColour) + "]" + C(dashColour) + "-" +
                C(bracketColour) + "]");
  SendCodes(C(dateHeaderColour));
  lastHeaderDate = key;
  ++Lister.pageLines;
}

}  // namespace

std::optional<ListerState::ScanDate> ParseNewSince(std::string_view text) {
  if (text.size() != 8 || text[2] != '-' || text[5] != '-') return std::nullopt;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const ListerState::ScanDate date{FieldValue(text[0], text[1]), FieldValue(text[3], text[4]),
                                   FieldValue(text[6], text[7])};
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return date;
}

void ShowDateHeader(const CountedString& line, CountedString& lastHeaderDate) {
  if (Lister.quitRequested) return;
  const auto keyText = KeyText(line, std::make_index_sequence<std::size(kKeyColumns)>());
  const std::string_view key(keyText.data(), keyText.size());
  if (!listformat::IsDigit(key[0]) || lastHeaderDate.View() == key) return;
  WriteDateHeader(key, lastHeaderDate);
}
