// Conference info: the ACP info file, CONFCFG, joining and stepping between conferences.
#include "lister/conferences.h"

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "session/session.h"
#include "session/text.h"

namespace {

// Answers which conferences the caller may step to and moves the session's drop record to one of
// them. The ACP info file supplies the listed numbers, CONFCFG the directory of each. Stepping
// looks for the next listed number and joins it through the same "J <number>" text that
// JoinConference parses. Nothing read is kept between calls: each question reads its file again
// from the top.
CountedString Decimal(int32_t value) { return CountedString(std::to_string(value)); }

// Calls `visit` for each line of the caller's ACP info file until it returns true.
template <typename Visit>
void ReadAcpInfo(const char* place, Visit visit) {
  CountedString path = Session.NodeConfig.ProfileInfoDir() + "\\" +
                       Session.DropRecord.AccessProfile() + ".NFO";
  if (!dos::FileExists(path.View())) {
    console::Write("\xFE ACP-info file not found.");
    console::WriteLn();
    runtime::LogMessage("\xFE ACP-info file not found.");
    runtime::Halt(2);
  }
  dos::TextFile file;
  dos::Check(dos::OpenRead(file, path.View()), place);
  CountedString line(255);
  while (!dos::Eof(file)) {
    dos::Check(dos::ReadLine(file, line), place);
    if (UpperCase(WordAt(line, 1)) == "CONFERENCE" && visit(line)) break;
  }
  dos::Check(dos::Close(file), place);
}

bool JoinNumber(int32_t conference) { return JoinConference("J " + Decimal(conference)); }

// Steps from the current conference by `step` (+1 or -1) to the next listed one, wrapping at 1
// and at the last listed conference; a second wrap means every conference was tried.
bool StepConference(int step) {
  // With 1 and 3 listed and 3 current, +1 goes to 4, wraps to 1 and joins it; -1 passes over 2 and
  // also joins 1. The current conference can come up again after a wrap.
  int32_t last = LastListedConference();
  int32_t number = Session.DropRecord.CurrentConference() & 0xFFFF;
  int wraps = 0;
  while (wraps < 2) {
    number += step;
    if (step > 0 && number > last) {
      number = 1;
      ++wraps;
    } else if (step < 0 && number < 1) {
      number = last;
      ++wraps;
    }
    // The first listed number decides: if joining it fails, the step fails and no further number
    // is tried.
    if (ConferenceListed(static_cast<uint8_t>(number))) return JoinNumber(number);
  }
  return false;
}

}  // namespace

bool ConferenceListed(uint8_t conference) {
  bool listed = false;
  CountedString wanted = Decimal(conference);
  ReadAcpInfo("conferences.ConferenceListed", [&](const CountedString& line) {
    // Compared as text, so a listed "07" does not match conference 7.
    listed = WordAt(line, 2) == wanted;
    return listed;
  });
  return listed;
}

uint8_t LastListedConference() {
  uint8_t last = 0;
  ReadAcpInfo("conferences.LastListedConference", [&](const CountedString& line) {
    // The last line in file order wins, not the highest number: 1, 5, 3 gives 3. Returning false
    // keeps the reading going to the end; with no line the result is 0.
    last = static_cast<uint8_t>(TextToInt(WordAt(line, 2)) & 0xFF);
    return false;
  });
  return last;
}

std::optional<CountedString> FindConferenceDir(uint8_t listNumber, uint8_t conference) {
  CountedString path = Session.NodeConfig.ConfCfgDir() + "CONFCFG." + Decimal(listNumber);
  const char* place = "conferences.FindConferenceDir";
  CountedString wanted = Decimal(conference);
  // The first round looks for the wanted conference, the second for conference 1, reopening the
  // file to start from its top.
  for (int round = 0; round < 2; ++round) {
    dos::TextFile file;
    if (dos::OpenRead(file, path.View()) != dos::kOk) return std::nullopt;
    CountedString line(255);
    while (!dos::Eof(file)) {
      dos::Check(dos::ReadLine(file, line), place);
      // An empty line ends the table, and testing for it first means the next line has a first
      // character to look at.
      if (line.Empty()) break;
      if (line.At(1) == ';') continue;
      if (WordAt(line, 2) == wanted) {
        CountedString dir = WordAt(line, 4);
        dos::Check(dos::Close(file), place);
        return dir;
      }
    }
    dos::Check(dos::Close(file), place);
    if (wanted == "1") return std::nullopt;  // conference 1 is missing too: one round is enough
    wanted = "1";
    // The record must follow the fallback: asking for a missing 7 returns the directory of
    // conference 1, so the current number becomes 1 as well.
    Session.DropRecord.SetCurrentConference(1);
  }
  return std::nullopt;
}

bool JoinConference(const CountedString& command) {
  int32_t before = Session.DropRecord.CurrentConference();
  auto number = static_cast<uint8_t>(TextToInt(WordAt(command, 2)) & 0xFF);
  Session.DropRecord.SetCurrentConference(number);
  std::optional<CountedString> dir = FindConferenceDir(Session.DropRecord.ConferenceListNumber(),
                                                       number);
  if (!dir) {
    Session.DropRecord.SetCurrentConference(before);
    return false;
  }
  Session.DropRecord.SetConferenceDir(dir->Copy(1, 60));
  return true;
}

bool NextConference() { return StepConference(+1); }
bool PreviousConference() { return StepConference(-1); }
