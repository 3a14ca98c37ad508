// The change of conference at the scan prompt: join, find the file area in the conference's
// data file, open its list and restart the page; "No filearea." where nothing opens.
#include <string>

#include "lister/conferences.h"
#include "lister/prompt.h"
#include "lister/state.h"
#include "platform/dos.h"
#include "session/output.h"
#include "session/session.h"
#include "session/text.h"

namespace {

constexpr const char* kFileAreaKey = "CONF_FILEPATH";

CountedString Decimal(int32_t value) { return CountedString(std::to_string(value)); }

bool JoinNumber(int32_t conference) { return JoinConference("J " + Decimal(conference)); }

// The highest area digit of the run of CONF_FILEPATH lines in the conference's data file, or
// nothing when the file has no such line or cannot be opened.
std::optional<int> HighestFileArea() {
  CountedString path = Session.DropRecord.ConferenceDir() + "CONFDATA." + Lister.nodeText;
  dos::TextFile file;
  if (dos::OpenRead(file, path.View()) != dos::kOk) return std::nullopt;
  const char* place = "conferences.OpenConferenceList";
  CountedString line(255);
  bool found = false;
  while (!found && !dos::Eof(file)) {
    dos::Check(dos::ReadLine(file, line), place);
    found = UpperCase(WordAt(line, 1)).Copy(1, 13) == kFileAreaKey;
  }
  std::optional<int> area;
  if (found) {
    area = 0;
    for (;;) {
      if (line.Copy(1, 13) != kFileAreaKey) break;
      int digit = line.Length() >= 19 && line.At(19) >= '0' && line.At(19) <= '9'
                      ? line.At(19) - '0'
                      : 0;
      if (digit > *area) area = digit;
      if (dos::Eof(file)) break;
      dos::Check(dos::ReadLine(file, line), place);
    }
  }
  dos::Check(dos::Close(file), place);
  return area;
}

// Opens the conference's list DIR<area>.TXT; the list that was open is given up only when the
// new one is open.
bool OpenList(int area) {
  CountedString path = Session.DropRecord.ConferenceDir() + "\\DIR" + Decimal(area) + ".TXT";
  dos::RecordFile file;
  if (dos::Reset(file, path.View(), kBlockSize, true) != dos::kOk) return false;
  if (Lister.listOpen) dos::Close(Lister.listFile);
  Lister.listFile = file;
  Lister.listOpen = true;
  return true;
}

void SayNoFileArea() {
  SendLine("");
  SendLine("No filearea.");
  SendLine("");
}

}  // namespace

ConferenceChange OpenConferenceList(uint8_t key) {
  int32_t startConference = Session.DropRecord.CurrentConference();
  CountedString startDir = Session.DropRecord.ConferenceDir();
  bool digit = key >= '1' && key <= '9';
  auto remembered = static_cast<uint8_t>(startConference & 0xFF);
  int32_t firstJoined = -1;
  bool joined = digit        ? JoinNumber(key - '0')
                : key == '/' ? PreviousConference()
                             : NextConference();
  bool rejoined = false;
  while (joined) {
    std::optional<int> area = HighestFileArea();
    if (!area) {
      SayNoFileArea();
      return ConferenceChange::NoFileArea;
    }
    if (OpenList(*area)) {
      PageRestart(0);
      Lister.jumpRequested = true;
      return ConferenceChange::Opened;
    }
    if (digit) {
      // The list does not open: back to the conference the caller came from, once.
      if (rejoined) break;
      rejoined = true;
      joined = JoinNumber(remembered);
      continue;
    }
    int32_t current = Session.DropRecord.CurrentConference();
    if (current == firstJoined) break;  // a full round and no list opened
    if (firstJoined < 0) firstJoined = current;
    joined = key == '/' ? PreviousConference() : NextConference();
  }
  Session.DropRecord.SetCurrentConference(startConference);
  Session.DropRecord.SetConferenceDir(startDir);
  SayNoFileArea();
  return ConferenceChange::NoFileArea;
}
