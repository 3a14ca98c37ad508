// The BBS description: what a sysop's INI file gives the launcher, each mistake as one line
// naming the file and line, the paths it names checked, and what a caller of a level sees.
#include "tools/launch/description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

// Writes INI text to a temporary file, has ReadDescription parse it, and compares either the
// fields of the description or the complete error text. Described does the writing and reading in
// its constructor, and Joined folds the messages into one string with the file's path shortened to
// F, so expected texts need not know the temporary directory. The faulty inputs sit in a table
// that one parameterized test runs through. Whether the named paths exist is a separate step:
// CheckPaths runs on a description that was already read without errors.
std::string Joined(const std::vector<std::string>& lines, const std::string& path) {
  std::string text;
  for (std::string line : lines) {
    // Just the path at the start of a line is shortened, so "/tmp/x/bbs.ini:2: level" becomes
    // "F:2: level"; a path named later in the message stays whole.
    if (line.starts_with(path)) line = "F" + line.substr(path.size());
    text += line + "\n";
  }
  return text;
}

struct Described {
  // Members are initialised in the order declared, and path is built from dir.Path(), so dir has
  // to stay above it.
  session_fakes::TempDir dir;
  std::string path = dir.Path() + "/bbs.ini";
  DescriptionResult result;
  explicit Described(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadDescription opens it.
    std::ofstream(path) << text;
    result = ReadDescription(path);
  }
  std::string Errors() const { return Joined(result.errors, path); }
};

TEST(BbsDescription, ReadsAGoodOne) {
  // Conference 2 stands before conference 1, and list3 before list1, so that the checks below can
  // tell ordering by number from ordering by place in the file.
  Described d(
      "; a comment\n"
      "[bbs]\n"
      "name = The Board\n"
      "root = bbs\n"
      "  run_dir = /run/vorlix   ; indented, with a comment after it\n"
      "host = wwiv\n"
      "rows = 50\n"
      "[lister]\n"
      "title = @X0EThe Board\n"
      "[colours]\n"
      "tag_bar = @X4F\n"
      "[handoff]\n"
      "file = /var/spool/bbs/flagged.{node}\n"
      "command = /usr/local/bin/queue\n"
      "arg = --node\n"
      "arg = {node}\n"
      "[private]\n"
      "list = private/all.txt\n"
      "level = 200\n"
      "[conference 2]\n"
      "name = Games\n"
      "level = 20\n"
      "list3 = games/dos.txt\n"
      "files3 = /srv/files/dos\n"
      "list1 = games/amiga.txt\n"
      "[conference 1]\n"
      "list1 = /srv/main.txt\n");
  ASSERT_EQ(d.Errors(), "");
  const BbsDescription& b = d.result.description;
  // A relative root starts at the directory holding the description file, and relative lists start
  // at root in turn; an absolute path such as /srv/files/dos is kept as given.
  const std::string root = d.dir.Path() + "/bbs";
  EXPECT_EQ(b.name, "The Board");
  EXPECT_EQ(b.root, root);
  EXPECT_EQ(b.runDir, "/run/vorlix");
  EXPECT_EQ(b.host, HostName::Wwiv);
  EXPECT_EQ(b.rows, 50);
  EXPECT_EQ(b.title, "@X0EThe Board");
  // The index is the colour's place, counted from 0, in the list that the unknown-colour message
  // gives: continuation is 0 and tag_bar, the fourteenth, is 13.
  EXPECT_EQ(b.colours[13], "@X4F");
  EXPECT_EQ(b.colours[0], "@X07") << "a colour left out keeps its default";
  // The placeholder stays in the stored text until a node is known: WithNode with 7 turns
  // flagged.{node} into flagged.7, while the argument checked next still reads {node}.
  EXPECT_EQ(WithNode(b.handoffFile, 7), "/var/spool/bbs/flagged.7");
  EXPECT_EQ(b.handoffArgs, (std::vector<std::string>{"--node", "{node}"}));
  EXPECT_EQ(b.handoffModes, (std::vector<HandoffMode>{HandoffMode::File, HandoffMode::Command}))
      << "without a handoff key, the keys given choose the modes";
  EXPECT_FALSE(b.newSinceLastCall);
  ASSERT_TRUE(b.privateArea);
  EXPECT_EQ(b.privateArea->list, root + "/private/all.txt");
  EXPECT_EQ(b.privateLevel, 200);

  ASSERT_EQ(b.conferences.size(), 2u);
  EXPECT_EQ(b.conferences[0].number, 1);
  // This section has no name key, so its name is made from its number.
  EXPECT_EQ(b.conferences[0].name, "Conference 1");
  const ConferenceDescription& games = b.conferences[1];
  ASSERT_EQ(games.areas.size(), 2u);
  // An area keeps the digit of its key. With list1 and list3 given, the areas are numbered 1 and 3
  // at indexes 0 and 1, so a number must not be used as an index.
  EXPECT_EQ(games.areas[0].number, 1);
  EXPECT_EQ(games.areas[0].list, root + "/games/amiga.txt");
  EXPECT_EQ(games.areas[1].number, 3);
  EXPECT_EQ(games.areas[1].files, "/srv/files/dos");

  struct Level {
    int level;
    std::vector<int> conferences;
    bool privateList;
  };
  // Conference 1 gives no level and is open from 0. Level 20 equals what Games asks for and is
  // enough, so the bound is inclusive; it falls short of the private list's 200, which 255 passes.
  for (const Level& row :
       {Level{0, {1}, false}, Level{20, {1, 2}, false}, Level{255, {1, 2}, true}}) {
    std::vector<int> seen;
    for (const ConferenceDescription* c : VisibleConferences(b, row.level))
      seen.push_back(c->number);
    EXPECT_EQ(seen, row.conferences) << "level " << row.level;
    EXPECT_EQ(PrivateVisible(b, row.level), row.privateList) << "level " << row.level;
  }
}

// The modes in the order given, each once; the batch queue's directory codes by area.
TEST(BbsDescription, HandoffModesAndTheirKeys) {
  // The spaces around the commas are dropped, and the second zmodem adds nothing. The file and
  // synchronet_data keys have to be there because the modes of those names need them.
  Described d(
      "[bbs]\nhandoff = synchronet-batch, zmodem , file, zmodem\n"
      "[handoff]\nfile = out.{node}\nsynchronet_data = sbbs/data\nsz = /opt/lrzsz/sz\n"
      "[lister]\nnew_since_last_call = yes\n"
      "[private]\nlist = p.txt\nlevel = 9\ndircode = SYSOP\n"
      "[conference 1]\nlist1 = a.txt\ndircode1 = MAIN_UTIL\nlist2 = b.txt\n");
  ASSERT_EQ(d.Errors(), "");
  const BbsDescription& b = d.result.description;
  EXPECT_EQ(b.handoffModes, (std::vector<HandoffMode>{HandoffMode::SynchronetBatch,
                                                      HandoffMode::Zmodem, HandoffMode::File}));
  // With no root key, a relative path ends up under the description file's own directory.
  EXPECT_EQ(b.synchronetData, d.dir.Path() + "/sbbs/data");
  EXPECT_EQ(b.sz, "/opt/lrzsz/sz");
  EXPECT_TRUE(b.newSinceLastCall);
  EXPECT_EQ(b.privateArea->dirCode, "SYSOP");
  EXPECT_EQ(b.conferences[0].areas[0].dirCode, "MAIN_UTIL");
  EXPECT_EQ(b.conferences[0].areas[1].dirCode, "");
}

struct BadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold just letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  const char* text;
  const char* errors;  // "F" is the file's path
};

const BadCase kBad[] = {
    {"not_ini", "[bbs]\nname The Board\n[conference 1]\nlist1 = a\n",
     "F:2: expected [section], key = value or a ; comment\n"},
    {"unknown_section_and_key", "[bbs]\nnmae = x\n[areas]\nx = 1\n[conference 1]\nlist1 = a\n",
     "F:2: unknown key nmae in [bbs]; expected name, root, run_dir, door, host, rows, log or "
     "handoff\n"
     "F:4: unknown section [areas]; expected [bbs], [lister], [colours], [private], [handoff] or "
     "[conference N]\n"},
    {"conference_numbers",
     "[conference 0]\nlist1 = a\n[conference x]\nlist1 = a\n[conference 1]\nlist0 = a\n"
     "list1 = a\n",
     "F:2: [conference 0]: expected a conference number from 1 to 255\n"
     "F:4: [conference x]: expected a conference number from 1 to 255\n"
     "F:6: unknown key list0 in [conference 1]; expected name, level, list1 to list9, files1 to "
     "files9 or dircode1 to dircode9\n"},
    {"levels", "[conference 1]\nlevel = high\nlist1 = a\n[private]\nlist = p\nlevel = 70000\n",
     "F:2: level: expected a security level, a whole number from 0 to 65535, found \"high\"\n"
     "F:5: [private]: expected level, the lowest security level that may see it\n"
     "F:6: level: expected a security level, a whole number from 0 to 65535, found \"70000\"\n"},
    {"twice", "[conference 1]\nlist1 = a\nlist1 = b\n",
     "F:3: list1 is given twice in [conference 1] (first on line 2)\n"},
    {"no_areas_and_files_without_list",
     "[conference 1]\nname = Empty\n[conference 2]\nfiles1 = /srv\n"
     "[conference 3]\nlist1 = a\n",
     "F:2: conference 1 has no areas: give at least list1 (list1 to list9)\n"
     "F:4: conference 2: files1 is given without list1\n"
     "F:4: conference 2 has no areas: give at least list1 (list1 to list9)\n"},
    {"no_conference", "[bbs]\nname = x\n", "F: expected at least one [conference N] section\n"},
    {"values",
     "[bbs]\nrun_dir = run\n[handoff]\ncommand = queue\n[colours]\nname = @X8Z\nsizes = @X07\n"
     "[conference 1]\nlist1 =\n",
     "F:2: run_dir: expected an absolute path\n"
     "F:4: command: expected the absolute path of a program\n"
     "F:6: name: expected a colour code @X followed by a background 0-7 and a foreground 0-9 or "
     "A-F, found \"@X8Z\"\n"
     "F:7: unknown colour sizes; the colours are continuation, name, size, date, description, "
     "label, value, "
     "date_header, title_frame, title_text, status, dash, bracket and tag_bar\n"
     "F:9: list1: expected a path\n"
     "F:9: conference 1 has no areas: give at least list1 (list1 to list9)\n"},
    {"handoff_modes", "[bbs]\nhandoff = zmodem, ftp\n[conference 1]\nlist1 = a\n",
     "F:2: handoff: expected file, command, zmodem or synchronet-batch, separated by commas, found "
     "\"ftp\"\n"},
    {"handoff_mode_without_its_key",
     "[bbs]\nhandoff = file,synchronet-batch\n[handoff]\ncommand = /bin/q\n"
     "[conference 1]\nlist1 = a\n[lister]\nnew_since_last_call = on\n",
     "F:2: handoff file needs file in [handoff]\n"
     "F:2: handoff synchronet-batch needs synchronet_data in [handoff]\n"
     "F:4: command: give handoff = command in [bbs] too\n"
     "F:8: new_since_last_call: expected yes or no, found \"on\"\n"},
    {"config_and_title", "[lister]\nconfig = VORLIX.CFG\ntitle = x\n[conference 1]\nlist1 = a\n",
     "F:2: config: give either a VORLIX.CFG or a title and [colours], not both\n"},
    {"host_rows_and_log",
     "[bbs]\nhost = pcboard\nrows = 5\nlog = launch.log\n[conference 1]\nlist1 = a\n",
     "F:2: host: expected synchronet, enigma, wwiv, mystic, talisman, maximus, magicka or generic, "
     "found "
     "\"pcboard\"\n"
     "F:3: rows: expected the callers' screen rows, 10 to 255, found \"5\"\n"
     "F:4: log: expected syslog, stderr or the absolute path of a file, found \"launch.log\"\n"},
};

class BadDescription : public ::testing::TestWithParam<BadCase> {};

// The whole text is compared, so an extra, missing or reordered message fails the case as much as
// a wrong one.
TEST_P(BadDescription, NamesEachMistakeByLine) {
  Described d(GetParam().text);
  EXPECT_EQ(d.Errors(), GetParam().errors);
}

// Makes one test per row of kBad; a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Mistakes, BadDescription, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                           return info.param.name;
                         });

TEST(BbsDescription, CheckPathsNamesEachMissingOrWrongPath) {
  session_fakes::TempDir dir;
  fs::create_directories(dir.Path() + "/files");
  // A file created this way has no execute permission. That makes it good as list1 but gives
  // "Permission denied" as the door.
  std::ofstream(dir.Path() + "/a.txt") << "x";
  fs::create_directories(dir.Path() + "/shared");
  // Set explicitly because the process's umask would normally take the write bits for others off a
  // new directory, and the run_dir refusal below depends on mode 0777.
  fs::permissions(dir.Path() + "/shared", fs::perms::all);
  Described d("[bbs]\nroot = " + dir.Path() + "\nrun_dir = " + dir.Path() + "/shared" +
              "\ndoor = a.txt\n[handoff]\nfile = nowhere/out.{node}\n"
              "[conference 1]\nlist1 = a.txt\nfiles1 = files\nlist2 = missing.txt\nlist3 = "
              "files\nfiles3 = a.txt\n");
  // Reading succeeds although missing.txt and nowhere do not exist: ReadDescription judges the
  // text, not the disk.
  ASSERT_EQ(d.Errors(), "");
  const std::string root = dir.Path();
  // The messages follow the order of the checks, not of the lines: conference areas first, then
  // door, hand-off and run_dir. Area 1 is absent because its list and directory are both good. For
  // the hand-off, the directory is checked and not out.{node} itself.
  EXPECT_EQ(Joined(CheckPaths(d.result.description), d.path),
            "F:10: conference 1 area 2 list " + root + "/missing.txt: No such file or directory\n" +
                "F:11: conference 1 area 3 list " + root + "/files: expected a regular file\n" +
                "F:12: conference 1 area 3 files " + root + "/a.txt: expected a directory\n" +
                "F:4: door " + root + "/a.txt: Permission denied\n" +
                "F:6: hand-off file's directory " + root + "/nowhere: No such file or directory\n" +
                "F:3: run_dir " + root +
                "/shared: refused as run directory: other users may write to it (mode 0777)\n");
}

}  // namespace
