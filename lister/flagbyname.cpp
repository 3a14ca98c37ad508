// The F command: the flag list is shown, the caller types names or patterns to add (upper-cased
// like the rest of the list, which holds any number of them), or C alone to clear it.
#include "lister/flagbyname.h"

#include "lister/state.h"
#include "platform/geometry.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"

namespace {
constexpr uint8_t kLineLimit = 255;
constexpr int kScreenWidth = geometry::kColumns;

// The names typed on a line, each followed by one space: spaces before, between and after them
// make no names (a blank record in the flag file would be one).
CountedString TypedNames(const CountedString& line) {
  CountedString names;
  for (int i = 1; i <= line.Length(); ++i) {
    if (line.At(i) != ' ') {
      names += line.At(i);
    } else if (!names.Empty() && names.At(names.Length()) != ' ') {
      names += ' ';
    }
  }
  if (!names.Empty() && names.At(names.Length()) != ' ') names += ' ';
  return names;
}
}  // namespace

void FlagByName() {
  std::string& names = Lister.flaggedNames;
  SendCodesLine("");
  // The echo is one line of text: the list's first 255 characters.
  const CountedString shown(names);
  SendText(shown);
  Lister.pageLines = static_cast<int16_t>(Lister.pageLines + shown.Length() / kScreenWidth + 1);
  SendCodesLine("");
  SendCodes(Config.Colour(labelColour) + "Files to flag: (" + Config.Colour(valueColour) + "C" +
            Config.Colour(labelColour) + ")lear, Enter=none:");
  ++Lister.pageLines;

  const CountedString line = TypedNames(ReadLine(kLineLimit));
  names += line.View();
  if (line == "c " || line == "C ") names.clear();
  UpperCaseInPlace(names);
}
