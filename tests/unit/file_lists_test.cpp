// Writing file lists from file areas: the line form against the lister's columns, description
// text (code page 437, controls, wrapping), DOS names and aliases, FILES.BBS and DESCRIPT.ION,
// descriptions inside archives, and check-list's reading of broken lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lister/reader.h"
#include "lister/scan.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/session_fakes.h"
#include "tools/launch/handoff.h"
#include "tools/lists/archive_desc.h"
#include "tools/lists/check_list.h"
#include "tools/lists/desc_files.h"
#include "tools/lists/desc_text.h"
#include "tools/lists/list_change.h"
#include "tools/lists/list_commands.h"
#include "tools/lists/list_line.h"
#include "tools/lists/names_file.h"
#include "tools/lists/short_names.h"
#include "tools/lists/view_set.h"

namespace fs = std::filesystem;

namespace {

// Checks the writer of file lines against the lister's own reader: a line is built by listline and
// then classified by listformat, so a change of columns on one side alone fails here.
TEST(ListLine, FileLinesHaveTheColumnsTheListerReads) {
  // The size field is eight characters wide, and a count that doesn't fit moves to the next unit,
  // rounded up. 99999999 just fits; 100000000 / 1024 = 97656.25 gives 97657K. 10240000000 bytes
  // are 10000000K, nine characters, so they become 9765.625M, shown as 9766M. 20 << 40 bytes would
  // be 20971520M, again nine, so 20480G.
  const struct {
    unsigned long long bytes;
    const char* size;
  } sizes[] = {{0, "       0"},
               {99999999, "99999999"},
               {100000000, "  97657K"},
               {10240000000ULL, "   9766M"},
               {20ULL << 40, "  20480G"}};
  for (const auto& c : sizes) {
    EXPECT_EQ(listline::SizeText(c.bytes), c.size) << c.bytes;
    std::string line = listline::FileLine("GAME.ZIP", listline::SizeText(c.bytes), "12-22-26",
                                          "A game");
    EXPECT_EQ(listformat::ClassOf(line), listformat::LineClass::FileLine) << line;
    EXPECT_TRUE(listformat::LineDate(line)) << line;
    // Offsets here count from 0, while the messages of the list check count columns from 1: the
    // size starts at offset 13, the date at 23 (column 24) and the description at 33 (column 34).
    EXPECT_EQ(line.substr(0, 13), "GAME.ZIP     ");
    EXPECT_EQ(line.substr(13, 8), c.size);
    EXPECT_EQ(line.substr(23, 8), "12-22-26");
    EXPECT_EQ(line.substr(33), "A game");
  }
  std::string more = listline::ContinuationLine("more text");
  EXPECT_EQ(listformat::ClassOf(more), listformat::LineClass::Continuation);
  // A continuation line that starts its text at offset 33 needs no moving by the lister. Text
  // further left is the case CheckList reports as "moved to column 34".
  EXPECT_EQ(listformat::EntryLineForm(more), listformat::LineForm::AsItStands);
  EXPECT_EQ(more.find("more"), 33u);
}

// Runs each text through the whole conversion at once: character set, controls, "@" codes,
// wrapping, blank lines and the end mark. The expected values are the finished lines, so a case
// can fail through any of these steps.
TEST(DescriptionText, BecomesCp437LinesInTheDescriptionsRoom) {
  const struct {
    const char* name;
    // Literals are split after some hex escapes because an escape takes in every hex digit that
    // follows: joined, "\x9F" and "e" would be read as one escape, \x9Fe.
    std::string text;
    // Decides what happens to "@". Text out of an archive gets "(at)" in its place, so it can't
    // change the colours of the list; a sysop's own text keeps its "@X" codes.
    bool fromArchive;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-8 to code page 437",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xE4\xB8\xAD",
       false,
       {"Gr\x81\xE1"
        "e EUR ?"}},
      {"CP437 kept as it is",
       "Gr\x81\xE1"
       "e \xC9\xCD\xBB",
       false,
       {"Gr\x81\xE1"
        "e \xC9\xCD\xBB"}},
      {"a byte-order mark dropped", "\xEF\xBB\xBFplain", false, {"plain"}},
      {"ANSI sequences removed, controls as spaces",
       "\x1B[1;33mBold\x1B[0m a\x07"
       "b\x7F"
       "c",
       false,
       {"Bold a b c"}},
      {"a TAB to the next eighth column", "ab\tc", false, {"ab      c"}},
      {"an archive's @ cannot start a colour code",
       "by me@host @X1F@CLS@",
       true,
       {"by me(at)host (at)X1F(at)CLS(at)"}},
      {"a sysop's @X codes are kept", "@X0Enew", false, {"@X0Enew"}},
      {"long lines wrap at spaces",
       "one two three four five six seven eight nine ten eleven twelve",
       false,
       {"one two three four five six seven eight nine", "ten eleven twelve"}},
      {"a word longer than the room is cut",
       std::string(50, 'x'),
       false,
       {std::string(45, 'x'), std::string(5, 'x')}},
      {"blank lines at the ends dropped, inner runs kept as one",
       "\r\n\r\nfirst\r\n\r\n\r\nsecond\r\n\r\n",
       false,
       {"first", "", "second"}},
      {"CR-only and LF-only line ends", "a\rb\nc", false, {"a", "b", "c"}},
      {"Ctrl-Z ends the text",
       "kept\r\n\x1A"
       "junk",
       false,
       {"kept"}},
  };
  // 45 is the room per line and 100 the most lines. Text that starts at offset 33 then ends by
  // column 78. In the wrapping case the words up to "nine" take 44 characters, and " ten" would
  // make 48, so "ten" starts the second line.
  for (const auto& c : cases)
    EXPECT_EQ(desctext::DescriptionLines(c.text, c.fromArchive, 45, 100), c.lines) << c.name;
  // The line limit cuts the text off: four source lines with a limit of 2 give two.
  EXPECT_EQ(desctext::DescriptionLines("a\nb\nc\nd", false, 45, 2).size(), 2u);
}

TEST(ShortNames, DosNamesShowAsTheyAreAndOthersGetUniqueAliases) {
  // One table serves all the cases, so their order matters: an alias depends on the names assigned
  // before it. "readme.txt" takes README.TXT first, which is why the upper-case file after it has
  // to become README~1.TXT.
  shortnames::NameTable names;
  // A long name keeps six characters of its stem, then "~" and a number, and three of its
  // extension. The number counts up only when the whole result is taken: ".text" and ".txt" give
  // TEX and TXT, so both get ~1, while ".txtx" is also cut to TXT and gets ~2. Characters with no
  // place in the alias are dropped, and a stem left with nothing becomes FILE.
  const struct {
    const char* real;
    const char* listed;
  } cases[] = {
      {"GAME.ZIP", "GAME.ZIP"},
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README~1.TXT"},  // the same DOS name twice
      {"A very long file name.text", "AVERYL~1.TEX"},
      {"A very long file name.txt", "AVERYL~1.TXT"},
      {"A very long file name.txtx", "AVERYL~2.TXT"},
      {"tool-1.2.tar.gz", "TOOL-1~1.GZ"},
      {"NOEXT", "NOEXT"},
      {"TOOLONGNAME", "TOOLON~1"},
      {"a@b.zip", "AB~1.ZIP"},  // "@" would start a colour code
      {"M\xC3\xBCnchen.zip", "MNCHEN~1.ZIP"},
      {"\xE4\xB8\xAD.zip", "FILE~1.ZIP"},
      {"x.", "X~1"},
  };
  for (const auto& c : cases) EXPECT_EQ(names.Assign(c.real), c.listed) << c.real;
  // The table above already gave TOOLONGNAME its first alias. These nine calls take numbers 2 to
  // 10, so the next call gets 11, and the stem loses one more letter to keep the name at eight
  // characters.
  for (int n = 2; n <= 10; ++n) names.Assign("TOOLONGNAME");
  EXPECT_EQ(names.Assign("TOOLONGNAME"), "TOOLO~11");
  // An empty result means the name has no plain DOS form, here because of its two dots.
  EXPECT_EQ(shortnames::DosForm("file.tar.gz"), "");
}

// The flat set update-list looks names up in: every piece of its text once (an equal piece
// elsewhere in the text is the same), through its growth, the empty piece too, and nothing it
// was not given, asked with texts of its own.
TEST(ViewSet, HoldsEachPieceOnceThroughItsGrowth) {
  // The pieces below are views into this string, so it must be complete before the first view is
  // taken and stay unchanged while the set is in use; growing it could move its bytes.
  std::string text;
  // Writes the same 5000 lines twice, so that each piece of the second half equals one of the
  // first but lies at another address.
  for (int half = 0; half < 2; ++half)
    for (int n = 0; n < 5000; ++n) text += "/srv/files/F" + std::to_string(n) + ".ZIP\n";
  std::vector<std::string_view> pieces;
  // The step relies on the text ending in a newline. Without it, find would return npos, adding 1
  // would wrap round to 0, and the loop would start again from the beginning without end.
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
    pieces.push_back(std::string_view(text).substr(at, text.find('\n', at) - at));
  const size_t half = pieces.size() / 2;
  // Puts an empty piece, with its data pointer inside the text, between the two halves. Indexes 0
  // to 5000 are now 5001 different pieces, and the repeats start at 5001.
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(half),
                std::string_view(text).substr(0, 0));
  viewset::ViewSet set(text);
  // The bound is inclusive so that the empty piece at index half goes in as well.
  for (size_t i = 0; i <= half; ++i) EXPECT_TRUE(set.Insert(pieces[i])) << pieces[i];
  // Offers everything again, the first half by the same views and the second by equal text
  // elsewhere. Each must be refused, which leaves the size at 5001.
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_FALSE(set.Insert(pieces[i])) << pieces[i];
  EXPECT_EQ(set.Size(), half + 1);
  // Asks with a fresh copy of the piece, so a lookup that compared addresses instead of characters
  // would fail.
  for (std::string_view piece : pieces) EXPECT_TRUE(set.Contains(std::string(piece))) << piece;
  // Near misses: the number after the last one written, a piece cut short by one character, the
  // tail of a piece, and the newline that is in the text but was not inserted.
  for (const char* absent : {"/srv/files/F5000.ZIP", "/srv/files/F1.ZI", "F1.ZIP", "\n"})
    EXPECT_FALSE(set.Contains(absent));
  EXPECT_TRUE(set.Contains(std::string_view()));  // no data: the empty text
}

TEST(NamesFile, OneLinePerNameWithItsPath) {
  std::vector<namesfile::Name> names = {{"AVERYL~1.TEX", "/srv/files/A very long file name.text"},
                                        {"GAME.ZIP", "/srv/files/GAME.ZIP"}};
  std::string text = namesfile::Format(names);
  EXPECT_EQ(text,
            "AVERYL~1.TEX\t/srv/files/A very long file name.text\nGAME.ZIP\t/srv/files/GAME.ZIP\n");
  auto parsed = namesfile::Parse(text);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].path, names[0].path);
  // The path must survive the trip through Format and Parse. A TAB separates the two fields and a
  // newline ends the line, so neither may be in a path. Valid UTF-8 is accepted; a lone \xFC byte
  // is not.
  EXPECT_TRUE(namesfile::Representable("/srv/M\xC3\xBCnchen.zip"));
  EXPECT_FALSE(namesfile::Representable("/srv/a\tb"));
  EXPECT_FALSE(namesfile::Representable("/srv/a\nb"));
  EXPECT_FALSE(namesfile::Representable("/srv/\xFC.zip"));
}

// The names file make-list writes is the one the download hand-off reads: every name the list
// shows, aliases included, leads back to its real file.
TEST(NamesFile, TheHandoffFindsEveryListedNameThroughIt) {
  session_fakes::TempDir tmp;
  const std::string area = tmp.Path() + "/area", list = tmp.Path() + "/DIR1.TXT";
  fs::create_directories(area);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A very long file name.text", "AVERYL~1.TEX"},
      {"tool-1.2.tar.gz", "TOOL-1~1.GZ"},
      {"readme.txt", "README.TXT"}};
  for (const auto& [real, listed] : files) std::ofstream(area + "/" + real) << real;
  // The argv pointers below point into these strings, so the vector must not be changed between
  // filling argv and the call.
  std::vector<std::string> args = {"make-list", "--quiet", "--list", list, area};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ASSERT_EQ(RunMakeList(static_cast<int>(argv.size()), argv.data()), 0);

  AreaDescription described;
  described.list = list;  // no files directory: only the names file can lead to the files
  std::vector<std::string> flagged;
  for (const auto& [real, listed] : files) flagged.push_back(listed);
  FlaggedFiles found = ResolveFlaggedNames(flagged, {&described});
  EXPECT_TRUE(found.unmatched.empty());
  ASSERT_EQ(found.paths.size(), files.size());
  // Paths come back in the order in which the names were flagged, so index i can be compared
  // directly.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(found.paths[i], area + "/" + files[i].first);
}

TEST(DescriptionFiles, FilesBbsAndDescriptIon) {
  auto parsed = descfiles::ParseFilesBbs(
      "; comment line\r\n"
      "===== Games =====\r\n"
      "GAME.ZIP    A game\r\n"
      "                              | with a second line\r\n"
      "  +third line\r\n"
      "OLD.ZIP     12345  03-04-95  Sized and dated\r\n"
      "NEW.ZIP     1995 edition\r\n"
      "DATED.ZIP   03/04/1995 Only a date\r\n"
      "ODD.ZIP     02-30-95 is no date\r\n\x1A"
      "AFTER.ZIP   after the end\r\n");
  const auto& bbs = parsed.entries;
  // Five entries from ten lines: the comment, the heading, the two continuation lines and the line
  // after Ctrl-Z make none.
  ASSERT_EQ(bbs.size(), 5u);
  EXPECT_EQ(bbs[0].name, "GAME.ZIP");
  // Both continuation forms join the entry above with a newline, and their "|" or "+" mark and the
  // blanks around it are dropped.
  EXPECT_EQ(bbs[0].description, "A game\nwith a second line\nthird line");
  EXPECT_EQ(bbs[1].size, "12345");
  EXPECT_EQ(bbs[1].date, "03-04-95");
  EXPECT_EQ(bbs[1].description, "Sized and dated");
  // A leading number alone is not taken as a size. OLD.ZIP's 12345 is one because a date follows
  // it; here "1995" stays in the description.
  EXPECT_EQ(bbs[2].description, "1995 edition");
  // The date 03/04/1995 is brought to the list's own form, with dashes and a two-digit year.
  EXPECT_EQ(bbs[3].date, "03-04-95");
  EXPECT_EQ(bbs[3].description, "Only a date");
  // There is no 30 February, so the text is not split and the would-be date stays at the start of
  // the description.
  EXPECT_EQ(bbs[4].date, "");
  EXPECT_EQ(bbs[4].description, "02-30-95 is no date");
  ASSERT_EQ(parsed.problems.size(), 1u);  // the heading; the comment is no problem
  EXPECT_EQ(parsed.problems[0].line, 2);

  // Lines that cannot be placed, each reported with its number: a first line of block glyphs,
  // a continuation with nothing before it. Bare words are entries only if they look like files.
  auto diz = descfiles::ParseFilesBbs(
      "\xDB\xDB\xDB\xB2\xB1 \xDB\xDB\r\n"
      "   continued from nowhere\r\n"
      "VERSION 2.0 of the game\r\n"
      "README       no extension\r\n"
      "OLDFILE 100 01-02-95 sized and dated\r\n"
      "EM' and more\r\n");
  ASSERT_EQ(diz.problems.size(), 2u);
  EXPECT_EQ(diz.problems[0].line, 1);
  EXPECT_EQ(diz.problems[1].line, 2);
  ASSERT_EQ(diz.entries.size(), 4u);
  // VERSION, README and EM' are bare words with no extension. OLDFILE has none either, but the
  // size and date after it make it count as a file.
  const bool fileLike[] = {false, false, true, false};
  for (size_t i = 0; i < diz.entries.size(); ++i) {
    EXPECT_EQ(diz.entries[i].fileLike, fileLike[i]) << diz.entries[i].name;
    EXPECT_EQ(diz.entries[i].line, static_cast<int>(i) + 3) << diz.entries[i].name;
  }

  // The source has a backslash and an "n" inside "one\\ntwo", not a line end; the parser turns
  // them into one. The \x04 and \xC2 at the end of that line must not reach the description.
  auto ion = descfiles::ParseDescriptIon(
      "game.zip A game\n\"long name.txt\" Quoted\nmulti.txt one\\ntwo\x04\xC2\n");
  ASSERT_EQ(ion.size(), 3u);
  EXPECT_EQ(ion[1].name, "long name.txt");
  EXPECT_EQ(ion[1].description, "Quoted");
  EXPECT_EQ(ion[2].description, "one\ntwo");
}

// import-list finds a FILES.BBS's names in the files' directory in any case, and never a
// path out of it.
TEST(DescriptionFiles, NamesAreFoundInTheirDirectoryInAnyCaseAndNeverOutsideIt) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/vorlix-index-XXXXXX";
  const std::string root = mkdtemp(pattern);
  fs::create_directories(root + "/area/SUB");
  // SECRET.TXT really exists one level above the area, so "../SECRET.TXT" would be found if the
  // index simply joined the name to its directory.
  for (const char* name : {"/area/game.zip", "/area/README", "/SECRET.TXT"})
    std::ofstream(root + name) << "x";
  const descfiles::DirectoryIndex index(root + "/area");
  // SUB exists but is a directory, so it counts as not found, just like a missing name.
  const struct {
    const char* name;
    const char* found;  // under root, or "" for none
  } cases[] = {{"GAME.ZIP", "/area/game.zip"},
               {"game.zip", "/area/game.zip"},
               {"ReadMe", "/area/README"},
               {"SUB", ""},
               {"MISSING.ZIP", ""},
               {"../SECRET.TXT", ""},
               {"..", ""},
               {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(index.Find(c.name), *c.found ? root + c.found : "") << c.name;
  fs::remove_all(root);
}

// What a run does with the journal an earlier run left (here: its names file could not be
// written, so the journal stays), for each state the list may be in by then.
TEST(ListChange, AJournalLeftBehindIsFinishedOrUndoneByTheListsState) {
  const std::string old = "OLD.ZIP\r\n", added = "NEW1.ZIP\r\nNEW2.ZIP\r\n",
                    names = "NEW1.ZIP\t/f/NEW1.ZIP\n";
  // The deciding question is how the list compares with old + added. If all of it is there, the
  // change is finished and the names file written. If it ends part-way through the added text, it
  // is cut back to the old list. If other text follows the torn part, nothing is cut, since that
  // would lose the host's line, and the names are not written.
  const struct {
    const char* name;
    std::string listThen;   // the list when the next run starts
    std::string listAfter;  // and after it recovered
    std::string namesAfter;
  } cases[] = {
      {"the list holds the change", old + added, old + added, names},
      {"the list holds part of it", old + added.substr(0, 5), old, ""},
      {"the list holds none of it", old, old, ""},
      {"written to after a cut", old + "NE" + "HOST APPENDED THIS LINE\r\n",
       old + "NE" + "HOST APPENDED THIS LINE\r\n", ""},
  };
  for (const auto& c : cases) {
    char pattern[] = "/tmp/vorlix-change-XXXXXX";
    const std::string dir = mkdtemp(pattern), list = dir + "/DIR1.TXT";
    std::ofstream(list, std::ios::binary) << old;
    fs::create_directory(list + ".names");  // cannot be written
    const std::string error = listchange::Apply(list, {listchange::Kind::Append, added, names});
    EXPECT_NE(error.find("the next run writes its names file"), std::string::npos)
        << c.name << ": " << error;
    // The rest of the case depends on this journal; without it Recover would have nothing to work
    // from.
    ASSERT_TRUE(fs::exists(listchange::JournalPathFor(list))) << c.name;
    // The obstacle has to go before Recover runs, or the names file could not be written this time
    // either.
    fs::remove(list + ".names");
    // Replaces what Apply left in the list with the state under test, while the journal stays as
    // it was.
    std::ofstream(list, std::ios::binary | std::ios::trunc) << c.listThen;
    std::vector<std::string> notes;
    EXPECT_EQ(listchange::Recover(list, notes), "") << c.name;
    EXPECT_EQ(FileText(list), c.listAfter) << c.name;
    EXPECT_EQ(FileText(list + ".names"), c.namesAfter) << c.name;
    EXPECT_FALSE(fs::exists(listchange::JournalPathFor(list))) << c.name;
    // A list that holds none of the change needs no repair and gets no note; the three other
    // states get one each.
    EXPECT_EQ(notes.size(), c.listThen == old ? 0u : 1u) << c.name;
    fs::remove_all(dir);
  }
}

// Gives each test a new directory of its own and removes it with its contents afterwards, also
// when an ASSERT ended the test early.
class ArchiveDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlix-archives-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ArchiveDescriptionTest, FileIdDizThenDescSdiInsideAnyArchive) {
  // FILE_ID.DIZ wins over DESC.SDI even when it is stored later, and is found in any case and
  // inside a folder. An archive without an extension is recognised by its content and an .EXE is
  // tried too, but a .dat is left alone although it holds a real zip.
  const struct {
    const char* name;
    ArchiveKind kind;
    ArchiveMembers members;
    std::optional<std::string> description;
  } cases[] = {
      {"zip.zip", ArchiveKind::Zip, {{"GAME.EXE", "MZ"}, {"FILE_ID.DIZ", "Zip game"}}, "Zip game"},
      {"seven.7z", ArchiveKind::SevenZip, {{"FILE_ID.DIZ", "Seven"}}, "Seven"},
      {"tar.tar.gz",
       ArchiveKind::TarGz,
       {{"pkg/file_id.diz", "In a folder, lower case"}},
       "In a folder, lower case"},
      {"sdi.zip", ArchiveKind::Zip, {{"DESC.SDI", "Only an SDI"}}, "Only an SDI"},
      {"both.zip",
       ArchiveKind::Zip,
       {{"DESC.SDI", "SDI"}, {"FILE_ID.DIZ", "DIZ wins"}},
       "DIZ wins"},
      {"none.zip", ArchiveKind::Zip, {{"README.TXT", "no description"}}, std::nullopt},
      {"NOEXTENSION",
       ArchiveKind::Zip,
       {{"FILE_ID.DIZ", "Found by its first bytes"}},
       "Found by its first bytes"},
      {"SETUP.EXE", ArchiveKind::Zip, {{"FILE_ID.DIZ", "Self-extracting"}}, "Self-extracting"},
      {"renamed.dat", ArchiveKind::Zip, {{"FILE_ID.DIZ", "Not opened"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string path = dir_ + "/" + c.name;
    ASSERT_TRUE(WriteArchive(path, c.kind, c.members)) << c.name;
    const archivedesc::Found found = archivedesc::ArchiveDescription(path);
    EXPECT_EQ(found.description, c.description) << c.name;
    // Having no description is a normal result, so none.zip and renamed.dat must come back without
    // a problem as well.
    EXPECT_EQ(found.problem, "") << c.name;
  }
}

// A file named as an archive that is none, or is cut short, is a problem to report; a name
// that only may be an archive's is not.
TEST_F(ArchiveDescriptionTest, AnArchiveByItsNameThatCannotBeReadIsAProblem) {
  // The 4000-byte member comes first, and the archive's bytes are then cut in half for cut.zip,
  // which gives a file that starts as a true zip but lacks its end.
  ASSERT_TRUE(WriteArchive(dir_ + "/whole.zip", ArchiveKind::Zip,
                           {{"GAME.EXE", std::string(4000, 'x')}, {"FILE_ID.DIZ", "Whole"}}));
  const std::string whole = FileText(dir_ + "/whole.zip");
  // The name decides whether failure is worth reporting: .zip promises an archive, so damaged,
  // foreign or empty content is a problem. An .exe may be an ordinary program, so "MZ a plain
  // program" is not.
  const struct {
    const char* name;
    std::string bytes;
    bool problem;
  } cases[] = {
      {"cut.zip", whole.substr(0, whole.size() / 2), true},
      {"text.zip", "FILE_ID.DIZ is not an archive\r\n", true},
      {"empty.zip", "", true},
      {"plain.exe", "MZ a plain program", false},
      {"plain.txt", "FILE_ID.DIZ is not an archive", false},
      {"README", "plain text without an extension", false},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ + "/" + c.name, std::ios::binary) << c.bytes;
    const archivedesc::Found found = archivedesc::ArchiveDescription(dir_ + "/" + c.name);
    EXPECT_EQ(found.description, std::nullopt) << c.name;
    EXPECT_EQ(!found.problem.empty(), c.problem) << c.name << ": " << found.problem;
  }
  EXPECT_EQ(archivedesc::ArchiveDescription(dir_ + "/missing.zip").description, std::nullopt);
  // Opening a FIFO to read normally waits for a writer, and there is none here, so a plain open
  // would hang the test. The result must be no problem, despite the .zip name.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.zip").c_str(), 0600), 0);
  EXPECT_EQ(archivedesc::ArchiveDescription(dir_ + "/fifo.zip").problem, "");
}

// A file line in the list's columns with the date and the rest as given.
std::string Line(const std::string& name, const std::string& date, const std::string& rest = "x") {
  return listline::FileLine(name, "123", date, rest) + "\r\n";
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The lister's reading of broken lines: each case is a list whose line `line` is reported.
TEST(CheckList, EveryLineTheListerWouldMisreadIsReportedWithItsNumber) {
  const std::string good = Line("GOOD.ZIP", "12-20-26", "A good entry");
  // Cases that begin with good twice put their note under the second entry: lines of the first
  // entry are written as they stand, so a short note there would not be moved. Widths add up from
  // offset 33: 60 characters make 93 columns, and 47 make 80. The NUL case gives its length, 8,
  // because a string built from the bare literal would stop at the NUL.
  const struct {
    const char* name;
    std::string list;
    long line;
    bool error;
    const char* says;
  } cases[] = {
      {"date a column right", good + "SHIFTED.ZIP       123   12-20-26  one column right\r\n", 2,
       true, "stands at column 25"},
      {"date a column left", good + "SHIFTED.ZIP       123 12-20-26  one column left\r\n", 2, true,
       "out of its columns"},
      {"date with blanks", good + Line("BLANKS.ZIP", "2--0--6 "), 2, true, "not MM-DD-YY"},
      {"month 13", good + Line("MONTH.ZIP", "13-01-26"), 2, true, "not MM-DD-YY"},
      {"29 February of a common year", good + Line("LEAP.ZIP", "02-29-25"), 2, true,
       "not MM-DD-YY"},
      {"no date", good + "NODATE.ZIP        123\r\n", 2, false, "no date at column 24"},
      {"name into column 13", good + "NAMEOF13.ZIPX     123  12-20-26  too long\r\n", 2, true,
       "column 13"},
      {"name and size pushed right", good + "AVERYLONGNAME.ZIP    123  12-20-26  x\r\n", 2, true,
       "out of its columns"},
      {"TAB before the date", good + "TAB.ZIP\t          123  12-20-26  x\r\n", 2, true,
       "TAB at column 8"},
      {"TAB in a description", good + Line("TAB.ZIP", "12-21-26", "a\tb"), 2, false,
       "TAB at column 35"},
      {"ESC in a description", good + Line("ESC.ZIP", "12-21-26", "\x1B[2J"), 2, true, "ESC"},
      {"a control byte", good + Line("BEL.ZIP", "12-21-26", "ring\x07"), 2, false,
       "control byte 7"},
      {"a NUL", good + Line("NUL.ZIP", "12-21-26", std::string("cut\0here", 8)), 2, true, "NUL"},
      {"CR-only line ends",
       good + listline::FileLine("MAC.ZIP", "1", "12-21-26", "one") + "\r" +
           Line("MAC2.ZIP", "12-21-26"),
       2, true, "CR without an LF"},
      {"a line over the width", good + Line("WIDE.ZIP", "12-21-26", std::string(60, 'w')), 2, false,
       "93 columns"},
      {"continuation moved to column 34",
       good + good + "  a note with text in columns 22 and 23\r\n", 3, false, "moved to column 34"},
      {"continuation past column 79", good + std::string(33, ' ') + std::string(47, 'c') + "\r\n",
       2, false, "80 columns"},
      {"heading past the room the lister gives it", good + "----- " + std::string(45, '=') + "\r\n",
       2, false, "a heading from column 34"},
      {"not oldest first", good + Line("OLDER.ZIP", "12-01-26"), 2, false, "not oldest first"},
      {"a date in the future", good + Line("LATER.ZIP", "01-05-27"), 2, false,
       "days in the future"},
      {"a file line shifted one column right", good + " " + Line("SHIFT.ZIP", "12-21-26"), 2, true,
       "shifted 1 column right"},
      {"a file line shifted past the ten blanks",
       good + good + std::string(12, ' ') + Line("SHIFT.ZIP", "12-21-26"), 3, true,
       "shifted 12 columns right"},
      {"an entry of 101 lines",
       good + Line("LONG.ZIP", "12-21-26") +
           Repeated(listline::ContinuationLine("more") + "\r\n", 100),
       2, true, "an entry of 101 lines"},
      {"torn off in the middle of a line",
       good + Line("TORN.ZIP", "12-21-26") + listline::ContinuationLine("second line") + "\r\n" +
           std::string(10, ' '),
       4, true, "in the middle of a line"},
      {"torn off in NUL bytes", good + Line("TORN.ZIP", "12-21-26") + std::string(3, '\0'), 2, true,
       "3 NUL bytes"},
      {"nothing but NUL bytes", std::string(4, '\0'), 1, true, "4 NUL bytes"},
      {"a file line out of its columns, shifted", good + " SHIFT.ZIP        90  12-01-26  x\r\n", 2,
       true, "shifted 1 column right"},
      {"a note naming a version and a date is no file line",
       good + good + "  Version 2 released on 12-01-26\r\n", 3, false, "moved to column 34"},
  };
  // A fixed day keeps the results the same whenever the test runs: 12-21-26 is in the past, and
  // 01-05-27 is in the future.
  const checklist::Today today{2026, 12, 22};
  for (const auto& c : cases) {
    checklist::Result result = checklist::Check(c.list, today);
    bool found = false;
    // A broken line may bring several findings, so one that matches in line, severity and text is
    // enough.
    for (const checklist::Finding& f : result.findings)
      found = found ||
              (f.line == c.line && f.error == c.error && f.what.find(c.says) != std::string::npos);
    EXPECT_TRUE(found) << c.name << "\n" << checklist::Report("LIST", result);
    // Counts errors over the whole list, so a case meant as a warning also fails if any line in it
    // is raised to an error.
    EXPECT_EQ(result.summary.errors != 0, c.error) << c.name << "\n"
                                                   << checklist::Report("LIST", result);
  }
}

TEST(CheckList, ACleanListPassesWithItsSummary) {
  std::string list = "==================== Games ====================\r\n";
  list += "  the door writes the first entry's lines as they stand\r\n";
  list += listline::FileLine("OLD.ZIP", listline::SizeText(1000), "01-02-25", "The oldest") +
          "\r\n";
  list += listline::ContinuationLine("and its second line") + "\r\n";
  // The text holds something like a file name and a date, yet it must not be taken for a file line
  // that was shifted right.
  list += listline::ContinuationLine("README.TXT tells how, since 01-02-25") + "\r\n";
  // This note is left of column 34 and still brings no finding, because it belongs to the first
  // entry.
  list += "  a short note\r\n";
  list += "\r\n";
  list += listline::FileLine("NEW.ZIP", listline::SizeText(2000), "12-22-26", "The newest") +
          "\r\n";
  // Today is the date of NEW.ZIP, so this also checks that a file dated today does not count as in
  // the future.
  checklist::Result result = checklist::Check(list, {2026, 12, 22});
  EXPECT_TRUE(result.findings.empty()) << checklist::Report("LIST", result);
  EXPECT_EQ(result.summary.lines, 8);
  EXPECT_EQ(result.summary.entries, 2);
  EXPECT_EQ(result.summary.headings, 1);
  EXPECT_EQ(result.summary.oldest, "01-02-25");
  EXPECT_EQ(result.summary.newest, "12-22-26");
  // Five fits OLD.ZIP's own line, its two continuation lines, the note and the blank line before
  // NEW.ZIP.
  EXPECT_EQ(result.summary.mostEntryLines, 5);
  EXPECT_EQ(result.summary.lineEnds, "CR LF");
  EXPECT_NE(checklist::Report("LIST", result).find("LIST: 8 lines: 2 entries, 1 headings"),
            std::string::npos);
}

}  // namespace
