// The host's records: the field tables fit their records, and every field's typed accessors
// read and write the very bytes its table entry names.
#include "session/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

// Walks the table in its own order and keeps in `end` the first byte after the field before.
// Fields must therefore stand by rising offset; gaps between them are allowed, overlaps are not.
template <typename Record>
void ExpectTableFits() {
  std::set<std::string> names;
  size_t end = 0;
  for (const FieldInfo& f : Record::Fields()) {
    SCOPED_TRACE(f.name);
    // The accessor test looks fields up by name, so a name used twice would hide one of the two.
    EXPECT_TRUE(names.insert(f.name).second) << "named twice";
    EXPECT_GE(f.offset, end) << "overlaps the field before it";
    switch (f.kind) {
      case FieldKind::String: EXPECT_GE(f.room, 2); break;
      case FieldKind::Byte:
      case FieldKind::Bool: EXPECT_EQ(f.room, 1); break;
      case FieldKind::Int32: EXPECT_EQ(f.room, 4); break;
      case FieldKind::Real: EXPECT_EQ(f.room, 8); break;
    }
    // A string field with a count of 0 would also make SetByTable write nothing, and its getter
    // could not differ from a blank record.
    EXPECT_GE(f.count, 1);
    // The room is that of one element: offset 10, room 4 and count 3 give an end of 22, the lowest
    // offset the next field may have.
    end = f.offset + static_cast<size_t>(f.room) * f.count;
    EXPECT_LE(end, Record::kSize);
  }
}

// A value for field number `i`, different for every field, written through its table entry.
template <typename Record>
void SetByTable(Record& r, const FieldInfo& f, int i) {
  // The value must differ from what a blank record holds, or the getter check proves nothing.
  // Numbers start well above 0: field 3 gets 13 as a byte, 100003 as an Int32 or 3.5 as a Real.
  switch (f.kind) {
    case FieldKind::String:
      // Each element gets its own text, such as SysopMacros0 and SysopMacros1, so elements that
      // are mixed up show.
      for (int k = 0; k < f.count; ++k)
        r.SetString(f, k, CountedString(std::string(f.name) + std::to_string(k)));
      break;
    case FieldKind::Byte: r.SetByte(f, static_cast<uint8_t>(10 + i)); break;
    case FieldKind::Bool: r.SetBool(f, true); break;
    case FieldKind::Int32: r.SetInt32(f, 100000 + i); break;
    case FieldKind::Real: r.SetReal(f, 0.5 + i); break;
  }
}

// How each accessor pair is reached by hand: the getter's value as text, and the setter
// given that same value.
template <typename Record>
struct Accessor {
  std::function<std::string(const Record&)> get;
  std::function<void(Record&, const Record&)> copy;  // set from the other record's getter
};

// Checks both ways: each field in the table needs an accessor pair, and each pair needs a field.
// Every field is tried alone in fresh records, so even two Bool fields, both set to true, cannot
// be taken for each other.
template <typename Record>
void ExpectAccessorsMatchTable(const std::map<std::string, Accessor<Record>>& accessors) {
  std::set<std::string> tabled;
  int i = 0;
  for (const FieldInfo& f : Record::Fields()) {
    SCOPED_TRACE(f.name);
    tabled.insert(f.name);
    auto found = accessors.find(f.name);
    // ASSERT leaves the function, so the first field without a pair also ends the checks of the
    // fields after it and of the names below.
    ASSERT_NE(found, accessors.end()) << "no accessor in this test";
    Record byTable;
    SetByTable(byTable, f, i++);
    Record blank;
    // Only this field's bytes were set, so a getter that reads elsewhere returns the same as for
    // the blank record.
    EXPECT_NE(found->second.get(byTable), found->second.get(blank))
        << "the getter reads other bytes";
    Record byAccessor;
    found->second.copy(byAccessor, byTable);
    // Compares the whole record, so a setter that writes the right field but also touches a byte
    // outside it fails too.
    EXPECT_EQ(byAccessor.bytes, byTable.bytes) << "the setter writes other bytes";
  }
  for (const auto& [name, accessor] : accessors)
    EXPECT_TRUE(tabled.contains(name)) << name << " is in no table";
}

std::string Text(const CountedString& s) { return s.Str(); }
std::string Text(bool b) { return b ? "true" : "false"; }
std::string Text(uint8_t v) { return std::to_string(v); }
std::string Text(int32_t v) { return std::to_string(v); }
// Gives six decimals, enough for the halves that SetByTable writes: 3.5 becomes 3.500000.
std::string Text(double v) { return std::to_string(v); }

// Only Record is named by the caller; the types of the two member pointers are deduced. The
// lambdas hold the pointers by value, as they outlive this call. The copy hands the getter's typed
// value straight to the setter, so no text conversion can change it.
template <typename Record, typename Get, typename Set>
Accessor<Record> Pair(Get get, Set set) {
  return {[get](const Record& r) { return Text((r.*get)()); },
          [get, set](Record& to, const Record& from) { (to.*set)((from.*get)()); }};
}

}  // namespace

TEST(Records, FieldTablesFitTheirRecords) {
  ExpectTableFits<NodeConfigRecord>();
  ExpectTableFits<DoorDropRecord>();
}

TEST(Records, EveryNodeConfigFieldHasAccessorsOnItsTableBytes) {
  using R = NodeConfigRecord;
  // The keys must be spelt as in the field table. A field added to the table needs a line here, or
  // the test stops at it.
  std::map<std::string, Accessor<R>> accessors = {
      {"ConfCfgDir", Pair<R>(&R::ConfCfgDir, &R::SetConfCfgDir)},
      {"DropFileDir", Pair<R>(&R::DropFileDir, &R::SetDropFileDir)},
      {"PrivateDir", Pair<R>(&R::PrivateDir, &R::SetPrivateDir)},
      {"ProfileInfoDir", Pair<R>(&R::ProfileInfoDir, &R::SetProfileInfoDir)},
      {"CaptureDir", Pair<R>(&R::CaptureDir, &R::SetCaptureDir)},
      {"PortIrq", Pair<R>(&R::PortIrq, &R::SetPortIrq)},
      {"PortVectorText", Pair<R>(&R::PortVectorText, &R::SetPortVectorText)},
      {"PortBaseText", Pair<R>(&R::PortBaseText, &R::SetPortBaseText)},
      {"ComPort", Pair<R>(&R::ComPort, &R::SetComPort)},
      {"BarForeground", Pair<R>(&R::BarForeground, &R::SetBarForeground)},
      {"BarBackground", Pair<R>(&R::BarBackground, &R::SetBarBackground)},
      {"PagedForeground", Pair<R>(&R::PagedForeground, &R::SetPagedForeground)},
      {"LocalAnsiColourOff", Pair<R>(&R::LocalAnsiColourOff, &R::SetLocalAnsiColourOff)},
      {"SysopMacros",
       {[](const R& r) {
          // These accessors take an index, which Pair cannot pass, so the two functions are
          // written out. The bar after each element keeps their borders visible: "ab", "c" and
          // "a", "bc" would otherwise join to the same text.
          std::string all;
          for (int k = 0; k < config_field::kSysopMacros.count; ++k)
            all += r.SysopMacros(k).Str() + "|";
          return all;
        },
        [](R& to, const R& from) {
          // Copies all elements, since the byte comparison covers the whole array that SetByTable
          // filled.
          for (int k = 0; k < config_field::kSysopMacros.count; ++k)
            to.SetSysopMacros(k, from.SysopMacros(k));
        }}},
  };
  ExpectAccessorsMatchTable<R>(accessors);
}

TEST(Records, EveryDoorDropFieldHasAccessorsOnItsTableBytes) {
  using R = DoorDropRecord;
  // Many of these fields are flags or counters of the same type, where a getter or setter bound to
  // its neighbour would still compile; the byte comparison is what finds it.
  std::map<std::string, Accessor<R>> accessors = {
      {"UserName", Pair<R>(&R::UserName, &R::SetUserName)},
      {"UserInfo", Pair<R>(&R::UserInfo, &R::SetUserInfo)},
      {"AccessProfile", Pair<R>(&R::AccessProfile, &R::SetAccessProfile)},
      {"CurrentConference", Pair<R>(&R::CurrentConference, &R::SetCurrentConference)},
      {"ScreenLength", Pair<R>(&R::ScreenLength, &R::SetScreenLength)},
      {"SecurityLevel", Pair<R>(&R::SecurityLevel, &R::SetSecurityLevel)},
      {"UploadCount", Pair<R>(&R::UploadCount, &R::SetUploadCount)},
      {"DownloadCount", Pair<R>(&R::DownloadCount, &R::SetDownloadCount)},
      {"UploadTotal", Pair<R>(&R::UploadTotal, &R::SetUploadTotal)},
      {"DownloadTotal", Pair<R>(&R::DownloadTotal, &R::SetDownloadTotal)},
      {"TimeLeft", Pair<R>(&R::TimeLeft, &R::SetTimeLeft)},
      {"ChatHappened", Pair<R>(&R::ChatHappened, &R::SetChatHappened)},
      {"CarrierLost", Pair<R>(&R::CarrierLost, &R::SetCarrierLost)},
      {"FlagS", Pair<R>(&R::FlagS, &R::SetFlagS)},
      {"FlagC", Pair<R>(&R::FlagC, &R::SetFlagC)},
      {"StatusBarOn", Pair<R>(&R::StatusBarOn, &R::SetStatusBarOn)},
      {"CaptureOn", Pair<R>(&R::CaptureOn, &R::SetCaptureOn)},
      {"FlagF", Pair<R>(&R::FlagF, &R::SetFlagF)},
      {"SysopPaged", Pair<R>(&R::SysopPaged, &R::SetSysopPaged)},
      {"GraphicsMode", Pair<R>(&R::GraphicsMode, &R::SetGraphicsMode)},
      {"LocalMode", Pair<R>(&R::LocalMode, &R::SetLocalMode)},
      {"ConferenceDir", Pair<R>(&R::ConferenceDir, &R::SetConferenceDir)},
      {"DoorParams", Pair<R>(&R::DoorParams, &R::SetDoorParams)},
      {"PortSpeed", Pair<R>(&R::PortSpeed, &R::SetPortSpeed)},
      {"ConferenceListNumber", Pair<R>(&R::ConferenceListNumber, &R::SetConferenceListNumber)},
  };
  ExpectAccessorsMatchTable<R>(accessors);
}
