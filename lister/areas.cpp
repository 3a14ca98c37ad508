// The file list shown at start-up: the conference's highest file area, or the area the door
// parameters name, or the sysop's private list; opened for the reverse reader.
#include "lister/areas.h"

#include <cstdint>
#include <string_view>

#include "lister/state.h"
#include "lister/titlehelp.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "session/output.h"
#include "session/session.h"
#include "session/text.h"

namespace {

// Picks one list path at start-up and opens it into the shared Lister state, or ends the run with
// a message. ResolveFileArea works out the default list from the conference data first, then lets
// the door parameters replace it with the private list or a named area. The data lines reach the
// area search through a callback, so the search itself touches no file. On success the open list
// is left in Lister.listFile with Lister.listOpen set.
constexpr std::string_view kFileAreaKey = "CONF_FILEPATH";
constexpr const char* kPlace = "areas.ResolveFileArea";

// The words that ask for the sysop's private area.
constexpr std::string_view kPrivateWords[] = {"0", "SYSOP", "PRIVATE"};

// A decimal number, 0 when the text is not one (or does not fit 32 bits).
int32_t DecimalValue(const CountedString& text) {
  // Ten digits at most keep the sum far inside 64 bits; the range test at the end then turns
  // 2147483648 into 0 instead of a negative number.
  if (text.Empty() || text.Length() > 10) return 0;
  int64_t value = 0;
  for (int i = 1; i <= text.Length(); ++i) {
    if (text.At(i) < '0' || text.At(i) > '9') return 0;
    value = value * 10 + (text.At(i) - '0');
  }
  return value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

[[noreturn]] void EndRun() { runtime::Halt(0); }

CountedString DefaultListPath() {
  const CountedString path = Session.DropRecord.ConferenceDir() + "CONFDATA." + Lister.nodeText;
  dos::TextFile file;
  dos::Check(dos::OpenRead(file, path.View()), kPlace);
  const std::optional<int32_t> area = DefaultFileArea([&file](CountedString& line) {
    if (dos::Eof(file)) return false;
    dos::Check(dos::ReadLine(file, line), kPlace);
    return true;
  });
  dos::Check(dos::Close(file), kPlace);
  if (!area) {
    SendLine("");
    SendLine("No filearea.");
    SendLine("");
    EndRun();
  }
  return Session.DropRecord.ConferenceDir() + "\\DIR" + IntToText(*area) + ".TXT";
}

[[noreturn]] void ListNotFound(const CountedString& areaWord) {
  SendLine("Filelist not found area:" + areaWord);
  PressAKey();
  EndRun();
}

}  // namespace

bool IsFileAreaLine(const CountedString& line) { return line.Copy(1, 13) == kFileAreaKey; }

std::optional<int32_t> DefaultFileArea(const std::function<bool(CountedString& line)>& nextLine) {
  CountedString line(255);
  bool found = false;
  while (!found && nextLine(line)) found = IsFileAreaLine(line);
  if (!found) return std::nullopt;
  // A run whose second words are not numbers still gives area 0, not "nothing"; second words 2, 7
  // and 3 give 7.
  int32_t highest = 0;
  // Only lines that directly follow one another count: the first other line ends the run, and
  // file-area lines after it are not looked at.
  while (IsFileAreaLine(line)) {
    const int32_t area = DecimalValue(WordAt(line, 2));
    if (area > highest) highest = area;
    // At the end of the data the old line would still match and the loop would not stop, so it is
    // cleared.
    if (!nextLine(line)) line.Clear();
  }
  return highest;
}

AreaRequest RequestedArea(const CountedString& doorParams) {
  const bool hasSecondWord = !WordAt(doorParams, 2).Empty();
  AreaRequest request = AreaRequest::Default;
  for (int n = 1;; ++n) {
    const CountedString word = WordAt(doorParams, n);
    if (word.Empty()) return request;
    if (word == "?") return AreaRequest::Help;
    for (std::string_view privateWord : kPrivateWords)
      if (word == privateWord) return AreaRequest::Private;
    // The loop goes on after this, since a later word can still decide: "F" gives Default, "F 3"
    // gives Named and "F SYSOP" gives Private.
    if (hasSecondWord) request = AreaRequest::Named;
  }
}

bool PrivateAreaAllowed(uint8_t securityLevel, std::optional<uint8_t> privateMinLevel) {
  // With no minimum level set, nobody is let in; a level equal to the minimum is enough.
  return privateMinLevel && securityLevel >= *privateMinLevel;
}

bool IsPlainAreaWord(const CountedString& word) {
  for (int i = 1; i <= word.Length(); ++i) {
    const uint8_t c = word.Byte(i);
    if (c == '\\' || c == '/' || c == ':' || c < ' ') return false;
  }
  return true;
}

void ResolveFileArea() {
  const CountedString defaultList = DefaultListPath();
  const CountedString doorParams = Session.DropRecord.DoorParams();
  const CountedString areaWord = WordAt(doorParams, 2);
  CountedString list = defaultList;
  switch (RequestedArea(doorParams)) {
    case AreaRequest::Help: ShowHelp(); EndRun();
    case AreaRequest::Private:
      if (!PrivateAreaAllowed(Session.DropRecord.SecurityLevel(), Lister.privateMinLevel)) {
        SendLine("NO ACCESS TO PRIVATE DIR.");
        PressAKey();
        EndRun();
      }
      list = Session.NodeConfig.PrivateDir() + "\\DIR0.TXT";
      break;
    case AreaRequest::Named:
      // The area word comes from the caller's command: it may name a list in the conference
      // directory only, never a path elsewhere.
      if (!IsPlainAreaWord(areaWord)) ListNotFound(areaWord);
      list = Session.DropRecord.ConferenceDir() + "\\DIR" + areaWord + ".TXT";
      break;
    case AreaRequest::Default: break;
  }
  dos::RecordFile file;
  if (dos::Reset(file, list.View(), kBlockSize, true) != dos::kOk) ListNotFound(areaWord);
  Lister.listFile = file;
  Lister.listOpen = true;
}
