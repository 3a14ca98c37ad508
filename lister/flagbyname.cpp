// The F command: the flag list is shown, the caller types names or patterns to add (upper-cased
// like the rest of the list), or C alone to clear it.
#include "lister/flagbyname.h"

#include "lister/state.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session.h"

namespace {
constexpr uint8_t kLineLimit = 255;
constexpr int kScreenWidth = 80;
}  // namespace

void FlagByName() {
  CountedString& names = Lister.flaggedNames;
  SendCodesLine("");
  SendText(names);
  Lister.pageLines = static_cast<int16_t>(Lister.pageLines + names.Length() / kScreenWidth + 1);
  SendCodesLine("");
  SendCodes(Config.Colour(labelColour) + "Files to flag: (" + Config.Colour(valueColour) + "C" +
            Config.Colour(labelColour) + ")lear, Enter=none:");
  ++Lister.pageLines;

  CountedString line = ReadLine(kLineLimit);
  if (!line.Empty()) line += ' ';
  names += line;
  if (line == "c " || line == "C ") names.Clear();
  names = UpperCase(names);
}
