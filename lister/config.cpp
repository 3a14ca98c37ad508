// VORLIX.CFG: 15 value lines in a fixed order (title, then the 14 colour codes), ";" comment
// lines before any of them; and the lister's single state instance.
#include "lister/config.h"

#include <string>

#include "lister/state.h"
#include "platform/console.h"
#include "platform/runtime.h"

ListerState Lister;

namespace {
constexpr char kConfigName[] = "VORLIX.CFG";
constexpr char kNotFound[] = "  VORLIX.CFG not found ! ";

// VORLIX.CFG in the current directory; failing that, the file VORLIX_CFG names (an installed
// door's configuration kept in one place for every node).
std::string ListerConfigPath() {
  if (dos::FileExists(kConfigName)) return kConfigName;
  std::string named = runtime::GetEnv("VORLIX_CFG");
  return named.empty() ? kConfigName : named;
}
}  // namespace

void ParseListerConfig(const std::function<bool(CountedString& line)>& nextLine) {
  // An empty line counts as a comment when it follows a comment (or such an empty line).
  bool afterComment = false;
  bool atEnd = false;
  auto nextValue = [&](CountedString& value) {
    CountedString line(255);
    while (!atEnd) {
      line.Clear();
      if (!nextLine(line)) {
        atEnd = true;
        break;
      }
      const bool comment = (!line.Empty() && line.At(1) == ';') || (line.Empty() && afterComment);
      afterComment = comment;
      if (!comment) {
        value = line;  // cut to the value's capacity
        return;
      }
    }
    value.Clear();
  };
  nextValue(Config.titleText);
  for (CountedString& colour : Config.colours) nextValue(colour);
}

void ReadListerConfig(dos::TextFile& file) {
  ParseListerConfig([&file](CountedString& line) {
    if (dos::Eof(file)) return false;
    dos::Check(dos::ReadLine(file, line), "config.ReadListerConfig");
    return true;
  });
}

void LoadListerConfig() {
  const std::string path = ListerConfigPath();
  if (!dos::FileExists(path)) {
    console::Write(kNotFound);
    console::WriteLn();
    runtime::LogMessage(kNotFound);
    runtime::Halt(0);
  }
  dos::TextFile file;
  dos::Check(dos::OpenRead(file, path), "config.LoadListerConfig");
  ReadListerConfig(file);
  dos::Check(dos::Close(file), "config.LoadListerConfig");
}
