// FILEFLAG.<node>: 13-byte records (a length byte, a 12-character name padded with spaces),
// loaded into flaggedNames at start and written back from it at the normal end.
#include "lister/flagfile.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lister/flag_record.h"
#include "lister/state.h"
#include "platform/byte_words.h"
#include "platform/dos.h"
#include "session/session.h"

namespace {

constexpr uint16_t kRecordSize = flag_record::kSize;
constexpr uint8_t kNameWidth = flag_record::kNameWidth;

CountedString FlagFilePath() { return Lister.flagDir + "FILEFLAG." + Lister.nodeText; }

// A name as the flag list compares it: upper case (ASCII letters), cut or padded with spaces
// to 12 characters, held as two words so that two keys compare with two integer tests (an array
// of characters compares through a call to memcmp, and a shown line compares with every key).
struct CompareKey {
  uint64_t head;  // characters 1..8
  uint32_t tail;  // characters 9..12
  bool operator==(const CompareKey&) const = default;
};
static_assert(kNameWidth == sizeof(CompareKey::head) + sizeof(CompareKey::tail));

// The ASCII letters a..z of eight bytes upper-cased, every other byte as it is. The sums leave
// each byte's high bit out, so no carry crosses into the next byte.
uint64_t UpperWord(uint64_t word) {
  constexpr uint64_t kLowBits = byte_words::kOnes * 0x7F;
  const uint64_t low = word & kLowBits;
  const uint64_t fromA = low + byte_words::kOnes * (0x80 - 'a');      // high bit: 'a' or later
  const uint64_t pastZ = low + byte_words::kOnes * (0x80 - 'z' - 1);  // high bit: past 'z'
  const uint64_t letters = fromA & ~pastZ & ~word & byte_words::kHighs;
  return word - (letters >> 2);  // a letter's high mark moved to 0x20
}

CompareKey KeyOf(std::string_view name) {
  std::array<char, kNameWidth> text;
  if (name.size() >= text.size()) {  // a file line's name: its first and last eight bytes
    const uint64_t first = UpperWord(byte_words::Load(name.data()));
    const uint64_t last = UpperWord(byte_words::Load(name.data() + text.size() - 8));
    std::memcpy(text.data(), &first, 8);
    std::memcpy(text.data() + text.size() - 8, &last, 8);  // the bytes both hold come out the same
  } else {
    text.fill(' ');
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      text[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  CompareKey key;
  std::memcpy(&key.head, text.data(), sizeof key.head);
  std::memcpy(&key.tail, text.data() + sizeof key.head, sizeof key.tail);
  return key;
}

// Calls visit(word) for each word of the text in order until it returns true (true then): the
// same words as WordAt(text, 1), WordAt(text, 2), ..., in one pass.
template <typename Visit>
bool AnyWord(std::string_view all, Visit visit) {
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(' ', start + 1);  // a word is the character at its start and the
    if (end == std::string_view::npos) end = all.size();  // non-blanks after it
    if (visit(all.substr(start, end - start))) return true;
    start = all.find_first_not_of(' ', end);
    if (start == std::string_view::npos) break;
  }
  return false;
}

// The keys of the flag list's words in order, made again only when the list's text is not the
// one they were made from: a file line shown looks its name up without rereading the list.
const std::vector<CompareKey>& FlagListKeys(const std::string& names) {
  static std::string madeFrom;
  static std::vector<CompareKey> keys;
  if (madeFrom != names) {
    madeFrom = names;
    keys.clear();
    AnyWord(names, [&](std::string_view word) {
      keys.push_back(KeyOf(word));
      return false;
    });
  }
  return keys;
}

}  // namespace

void LoadFlagFile() {
  const char* place = "flagfile.LoadFlagFile";
  Lister.flaggedNames.clear();
  const CountedString path = FlagFilePath();
  // The file is written at the end: a link it may not be written through is refused now,
  // before the caller flags anything.
  dos::Check(dos::CheckLinkForWrite(path.View()), place);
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
    Lister.flaggedNames += flag_record::Name(record) + " ";
  }
  dos::Check(dos::Close(file), place);
}

// Each word of flaggedNames becomes one record; the text's last character (normally the
// closing space) is never part of a name. The new file replaces the old one only once it is
// complete, and a list with no names leaves no file, except where the file stays empty: a
// sysop's link, or a directory that takes no new file (and so allows no deletion either).
void SaveFlagFile() {
  const char* place = "flagfile.SaveFlagFile";
  const CountedString path = FlagFilePath();
  const std::string& names = Lister.flaggedNames;
  dos::RecordFile file;
  dos::Check(dos::RewriteReplacing(file, path.View(), kRecordSize), place);
  int written = 0;
  // p counts from 0 here: names[p] is the text's character p + 1.
  const size_t last = names.empty() ? 0 : names.size() - 1;
  size_t p = 0;
  while (p < last) {
    std::string name;
    for (; names[p] != ' ' && p < last; ++p) name += names[p];
    const std::string record = flag_record::Encode(name);
    dos::Check(dos::Write(file, record.data()), place);
    ++written;
    while (names[p] == ' ' && p < last) ++p;
  }
  const bool keep = file.throughLink || file.inPlace;
  dos::Check(dos::Close(file), place);
  if (written == 0 && !keep) dos::Check(dos::Erase(path.View()), place);
}

bool IsFlagged(std::string_view name) {
  const std::vector<CompareKey>& keys = FlagListKeys(Lister.flaggedNames);
  if (keys.empty()) return false;
  const CompareKey wanted = KeyOf(name);
  for (const CompareKey& key : keys)
    if (key == wanted) return true;
  return false;
}

void UnflagName(const CountedString& name) {
  const CompareKey unwanted = KeyOf(name.View());
  std::string kept;
  AnyWord(Lister.flaggedNames, [&](std::string_view word) {
    if (KeyOf(word) != unwanted) kept.append(word).append(1, ' ');
    return false;
  });
  UpperCaseInPlace(kept);
  Lister.flaggedNames = std::move(kept);
}
