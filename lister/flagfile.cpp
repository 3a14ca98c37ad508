// FILEFLAG.<node>: 13-byte records (a length byte, a 12-character name padded with spaces),
// loaded into flaggedNames at start and written back from it at the normal end.
#include "lister/flagfile.h"

#include <string>

#include "lister/flag_record.h"
#include "lister/state.h"
#include "platform/dos.h"
#include "session/session.h"
#include "session/text.h"

namespace {

constexpr uint16_t kRecordSize = flag_record::kSize;
constexpr uint8_t kNameWidth = flag_record::kNameWidth;

CountedString FlagFilePath() { return Lister.flagDir + "FILEFLAG." + Lister.nodeText; }

// A name as the flag list compares it: upper case, cut or padded to 12 characters.
CountedString CompareForm(const CountedString& name) { return FitText(UpperCase(name), kNameWidth, true); }


}  // namespace

void LoadFlagFile() {
  const char* place = "flagfile.LoadFlagFile";
  Lister.flaggedNames.Clear();
  const CountedString path = FlagFilePath();
  dos::RecordFile file;
  if (!dos::FileExists(path.View())) {
    dos::Check(dos::Rewrite(file, path.View(), kRecordSize), place);
    dos::Check(dos::Close(file), place);
    return;
  }
  const uint8_t mode = dos::FileMode;
  dos::FileMode = dos::kModeReadWrite;
  const int opened = dos::Reset(file, path.View(), kRecordSize);
  dos::FileMode = mode;
  dos::Check(opened, place);
  int32_t records = 0;
  dos::Check(dos::FileSize(file, records), place);
  std::string record(kRecordSize, '\0');
  for (int32_t i = 0; i < records; ++i) {
    dos::Check(dos::Read(file, record.data()), place);
    Lister.flaggedNames += CountedString(flag_record::Name(record)) + " ";
  }
  dos::Check(dos::Close(file), place);
}

// Each word of flaggedNames becomes one record; the text's last character (normally the
// closing space) is never part of a name. The new file replaces the old one only once it is
// complete, and a list with no names leaves no file.
void SaveFlagFile() {
  const char* place = "flagfile.SaveFlagFile";
  const CountedString path = FlagFilePath();
  const CountedString& names = Lister.flaggedNames;
  dos::RecordFile file;
  dos::Check(dos::RewriteReplacing(file, path.View(), kRecordSize), place);
  int written = 0;
  int p = 1;
  while (p < names.Length()) {
    std::string name;
    for (; names.At(p) != ' ' && p < names.Length(); ++p) name += names.At(p);
    const std::string record = flag_record::Encode(name);
    dos::Check(dos::Write(file, record.data()), place);
    ++written;
    while (names.At(p) == ' ' && p < names.Length()) ++p;
  }
  dos::Check(dos::Close(file), place);
  if (written == 0) dos::Check(dos::Erase(path.View()), place);
}

bool IsFlagged(const CountedString& name) {
  const CountedString wanted = CompareForm(name);
  for (int n = 1;; ++n) {
    const CountedString word = WordAt(Lister.flaggedNames, n);
    if (word.Empty()) return false;
    if (CompareForm(word) == wanted) return true;
  }
}

void UnflagName(const CountedString& name) {
  const CountedString unwanted = CompareForm(name);
  CountedString kept(255);
  for (int n = 1;; ++n) {
    const CountedString word = WordAt(Lister.flaggedNames, n);
    if (word.Empty()) break;
    if (CompareForm(word) != unwanted) kept += UpperCase(word) + " ";
  }
  Lister.flaggedNames = kept;
}
