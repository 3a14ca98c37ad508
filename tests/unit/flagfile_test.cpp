// FILEFLAG.<node>: loading the 13-byte records, writing them back (and no file for an empty
// list), a failed write that leaves the host's file as it was, and the flag-list tests.
#include "lister/flagfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "lister/state.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "tests/support/halt.h"
#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

// One record as the host writes it: a length byte and 12 bytes of name.
std::string Record(const std::string& name, char length = 12) {
  // Builds the 13 bytes by padding a short name with spaces and cutting a long one at 12. With the
  // default length of 12, a short name is ended by its first space rather than by the length byte.
  std::string field = name;
  field.resize(12, ' ');
  return length + field;
}

class FlagFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallThrowingHalt();
    Lister.Reset();
    // The lister gets the directory with a DOS backslash, while Path() spells the same file with a
    // slash for the host's own calls.
    Lister.flagDir = std::string_view(dir_.Path() + "\\");
    Lister.nodeText = "1";
  }
  std::string Path() const { return dir_.Path() + "/FILEFLAG.1"; }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the code under test opens it. An existing file is replaced.
  void Put(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }
  // No value means there is no file, which the save tests must tell apart from a file of zero
  // bytes.
  std::optional<std::string> Get() const {
    if (!fs::exists(Path())) return std::nullopt;
    std::ifstream in(Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts everything in the directory, so a leftover file under an unexpected name is noticed
  // too.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_.Path()), {}));
  }

  session_fakes::TempDir dir_;
};

TEST_F(FlagFile, LoadTakesEachRecordsName) {
  // 20 names of 12 characters, 260 characters in the list: every one is kept whole.
  std::string twenty, twentyNames;
  for (int i = 0; i < 20; ++i) {
    // Four letters, six digits and two letters make exactly 12 characters. With its space each
    // name takes 13, and 20 of them take 260.
    const std::string name = "NAME" + std::to_string(100000 + i) + "XY";
    twenty += Record(name);
    twentyNames += name + " ";
  }
  // A name ends at the first space, at its length byte or at 12 characters, whichever comes first.
  // The byte 'z' is 122 and is held to 12. In the trailing-part row the file has 13 + 3 bytes, and
  // the last three yield no name.
  const struct {
    const char* name;
    std::string file;
    std::string names;
  } cases[] = {
      {"two records", Record("A.ZIP") + Record("B.ZIP"), "A.ZIP B.ZIP "},
      {"length byte 5 ends the name", Record("A.ZIPXYZWVUT", 5), "A.ZIP "},
      {"a space ends the name", Record("A.ZIP XYZWVU"), "A.ZIP "},
      {"a length above 12 counts as 12", Record("ABCDEFGHIJKL", 'z'), "ABCDEFGHIJKL "},
      {"a trailing part that is no record", Record("A.ZIP") + "B.Z", "A.ZIP "},
      {"case kept", Record("readme.txt"), "readme.txt "},
      {"past 255 characters", twenty, twentyNames},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    Put(c.file);
    LoadFlagFile();
    EXPECT_EQ(Lister.flaggedNames, c.names) << c.name;
    EXPECT_EQ(Get(), c.file) << c.name << ": loading leaves the file as it was";
  }
}

TEST_F(FlagFile, LoadCreatesAMissingFileEmpty) {
  // The old entry shows that loading replaces the list rather than adding to it, even when there
  // was nothing to read.
  Lister.flaggedNames = "STALE ";
  LoadFlagFile();
  EXPECT_EQ(Lister.flaggedNames, "");
  EXPECT_EQ(Get(), "");
}

TEST_F(FlagFile, SaveWritesOneRecordPerWord) {
  // Only a space completes a name, so A.ZIP without one is saved as A.ZI. A list that yields no
  // name leaves no file at all, rather than an empty one.
  const struct {
    const char* name;
    const char* names;
    std::optional<std::string> file;
  } cases[] = {
      {"two names", "A.ZIP B.ZIP ", Record("A.ZIP") + Record("B.ZIP")},
      {"a name twice", "A.ZIP A.ZIP ", Record("A.ZIP") + Record("A.ZIP")},
      {"longer than 12", "ABCDEFGHIJKLMNOP ", Record("ABCDEFGHIJKL")},
      {"several spaces between", "A.ZIP    B.ZIP ", Record("A.ZIP") + Record("B.ZIP")},
      {"a pattern", "*.GIF ", Record("*.GIF")},
      {"no closing space: the last character is never a name's", "A.ZIP", Record("A.ZI")},
      {"empty list deletes the file", "", std::nullopt},
      {"a lone space deletes the file", " ", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each row starts with a file from an earlier save, so the empty rows prove a deletion and the
    // others a full replacement.
    Put(Record("OLD.ZIP"));
    Lister.flaggedNames = c.names;
    SaveFlagFile();
    EXPECT_EQ(Get(), c.file) << c.name;
    EXPECT_EQ(Entries(), c.file ? 1u : 0u) << c.name << ": no temporary file left";
  }
}

TEST_F(FlagFile, SavedRecordsLoadBackTheSameList) {
  Lister.flaggedNames = "A.ZIP FILE?.TXT B.ZIP ";
  SaveFlagFile();
  LoadFlagFile();
  EXPECT_EQ(Lister.flaggedNames, "A.ZIP FILE?.TXT B.ZIP ");
}

TEST_F(FlagFile, AWriteThatFailsKeepsTheHostsFile) {
  // The old file is 39 bytes and fits under the 64-byte limit set below. The twelve new names need
  // 12 * 13 = 156 bytes, so the save must fail partway.
  const std::string old = Record("HOST1.ZIP") + Record("HOST2.ZIP") + Record("HOST3.ZIP");
  Put(old);
  Lister.flaggedNames = "A1 A2 A3 A4 A5 A6 A7 A8 A9 B1 B2 B3 ";
  // The block runs in a child process, so the size limit and the removed halt handler don't reach
  // the other tests. SIGXFSZ must be ignored, or the signal would kill the child before the write
  // could return an error. Exit code 0 would mean that the save returned normally, and fails the
  // test.
  EXPECT_EXIT(
      {
        runtime::SetHaltHandler(nullptr);
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 64;  // the disk is full after five records
        setrlimit(RLIMIT_FSIZE, &small);
        SaveFlagFile();
        std::exit(0);
      },
      testing::ExitedWithCode(101), "Runtime error 101 at flagfile.SaveFlagFile.");
  // The child worked in the same directory, so the parent sees here what the failed save left on
  // disk.
  EXPECT_EQ(Get(), old);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FlagFile, IsFlaggedComparesTwelveCharactersWithoutCase) {
  Lister.flaggedNames = "readme.txt ABCDEFGHIJKLMN *.ZIP ";
  // ABCDEFGHIJKLXX equals the listed name in its first 12 characters, while ABCDEFGHIJK is one
  // short and differs. A pattern in the list matches only its own text, so *.ZIP does not flag
  // A.ZIP.
  const struct {
    const char* name;
    bool flagged;
  } cases[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"ABCDEFGHIJKLXX", true}, {"ABCDEFGHIJK", false},
      {"*.ZIP", true},      {"A.ZIP", false},     {"README", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFlagged(c.name), c.flagged) << c.name;

  // Names of twelve or more: only a..z fold, whatever lies next to them in the code page.
  Lister.flaggedNames =
      "`az{@AZ[\xE1\xC1"
      "ab ";
  // The characters beside the letters also have a partner 0x20 away, such as @ and ` or [ and {,
  // as do the bytes C1 and E1. Each false row changes one of them by 0x20, which a fold that
  // merely flips that bit would accept. The literals are split because a following "ab" would be
  // read as more hex digits.
  const struct {
    const char* name;
    bool flagged;
  } long_cases[] = {
      {"`AZ{@az[\xE1\xC1"
       "AB",
       true},
      {"`az{@AZ[\xE1\xC1"
       "abXY",
       true},
      {"@az{@AZ[\xE1\xC1"
       "ab",
       false},
      {"`az[@AZ[\xE1\xC1"
       "ab",
       false},
      {"`az{`AZ[\xE1\xC1"
       "ab",
       false},
      {"`az{@AZ{\xE1\xC1"
       "ab",
       false},
      {"`az{@AZ[\xC1\xC1"
       "ab",
       false},
      {"`az{@AZ[\xE1\xE1"
       "ab",
       false},
  };
  for (const auto& c : long_cases) EXPECT_EQ(IsFlagged(c.name), c.flagged) << c.name;

  // Each lookup sees the list as it is now, also after a change that keeps its length.
  Lister.flaggedNames = "A.ZIP ";
  EXPECT_TRUE(IsFlagged("A.ZIP"));
  Lister.flaggedNames = "B.ZIP ";
  EXPECT_FALSE(IsFlagged("A.ZIP"));
  EXPECT_TRUE(IsFlagged("b.zip"));
  Lister.flaggedNames.clear();
  EXPECT_FALSE(IsFlagged("B.ZIP"));
}

// Removal rewrites the list: the names that stay come out upper-cased with one space after each.
// A.ZIPXXXXXXXXX has 14 characters, so it survives A.ZIP but goes with the 12-character
// a.zipxxxxxxx, which equals its first 12.
TEST_F(FlagFile, UnflagNameRemovesEveryEqualWord) {
  Lister.flaggedNames = "a.zip B.ZIP   A.ZIP *.gif A.ZIPXXXXXXXXX ";
  UnflagName("A.ZIP");
  EXPECT_EQ(Lister.flaggedNames, "B.ZIP *.GIF A.ZIPXXXXXXXXX ");
  UnflagName("a.zipxxxxxxx");
  EXPECT_EQ(Lister.flaggedNames, "B.ZIP *.GIF ");
}

}  // namespace
