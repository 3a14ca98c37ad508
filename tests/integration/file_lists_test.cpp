// File lists written by vorlix-host from a real file area and read by the real door: make-list
// over archives with and without FILE_ID.DIZ, a FILES.BBS, a long name, a UTF-8 description and
// a file dated in the future, as the caller sees it; update-list while a caller is listing;
// import-list from a FILES.BBS; check-list's report and exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/archive_fixture.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/door_process.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The day the fixtures live on, for the door and the host's commands alike.
constexpr const char* kToday = "2026-06-15 12:00:00";
// The words put in front of a command to run it at kToday: Host() quotes them one by one into its
// shell line, and the door takes them as its wrapper.
const std::vector<std::string> kFakeTime = {"faketime", kToday};
// faketime is preloaded ahead of a sanitizer build's runtime; that build must accept it.
constexpr const char* kFakeTimeAsan = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";

// The same moment as kToday, for dating files: tm_year counts from 1900 (126 is 2026) and tm_mon
// from 0 (5 is June). An isdst of -1 leaves summer time to mktime. Change the two together, or the
// ages in the lists no longer fit.
std::time_t FakeNow() {
  std::tm t{};
  t.tm_year = 126, t.tm_mon = 5, t.tm_mday = 15, t.tm_hour = 12, t.tm_isdst = -1;
  return std::mktime(&t);
}

// Sets the access and the modification time alike. A failed ASSERT here leaves this helper, not
// the test that called it.
void SetDate(const std::string& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The code stays -1 when no exit code could be read from the output.
struct HostRun {
  int code;
  std::string out;  // standard output and error
};

// A command of vorlix-host, under faketime when asked.
HostRun Host(const std::vector<std::string>& args, bool fake = false) {
  std::string command;
  if (fake) {
    // The settings stay outside quotes, because the shell takes a quoted word here for the command
    // and not for an assignment.
    command = std::string(kFakeTimeAsan) +
              " NO_FAKE_STAT=1 ";  // the files' own dates stay as they are
    for (const std::string& w : kFakeTime) command += "'" + w + "' ";
  }
  command += VORLIX_HOST_BIN;
  // Single quotes keep spaces in paths together; an argument must not hold a single quote itself.
  for (const std::string& a : args) command += " '" + a + "'";
  // The exit code travels as the last text of the output: the echo runs whether the command
  // succeeded or not, and what it prints is cut off again below.
  command += " 2>&1; echo \"exit=$?\"";
  HostRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  pclose(pipe);
  // Searched from the end, so the same text in the host's own output does no harm. For "no new
  // files\nexit=0\n" the code is 0 and "no new files\n" remains.
  size_t at = run.out.rfind("exit=");
  if (at != std::string::npos) {
    run.code = std::stoi(run.out.substr(at + 5));
    run.out.resize(at);
  }
  return run;
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is in "aaa"
// twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits for the scan prompt after `after` has reached the caller.
bool WaitPromptAfter(DoorProcess& door, const std::string& after) {
  // Three things must hold: the text was sent, "More" came after its first appearance, and the
  // stream now ends with the escape sequence that moves the cursor 78 columns left. The last one
  // shows that the prompt is complete and nothing has followed it.
  return door.WaitFor(
      [&](const CallerTerminal&) {
        // The raw bytes since the start of the call, not the screen, so text that has scrolled
        // away still counts.
        const std::string& bytes = door.CallerBytes();
        size_t at = bytes.find(after);
        return at != std::string::npos && bytes.find("More", at) != std::string::npos &&
               bytes.ends_with("\x1B[78D");
      },
      milliseconds(20000));
}

// Leaves from the scan prompt: Q, then a key for the closing pause, then a clean exit code. The
// door must be waiting at a prompt when this is called.
void Quit(DoorProcess& door) {
  door.Send("Q");
  EXPECT_TRUE(door.WaitForText("Press a key", milliseconds(10000))) << door.Screen().Text();
  door.Send(" ");
  EXPECT_EQ(door.Wait(milliseconds(10000)), 0) << door.Stderr();
}

class FileListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = bbs_.Path("FILES/AREA1");
    fs::create_directories(area_);
    list_ = bbs_.Path("BBS/CONF1/DIR1.TXT");
  }
  std::string In(const std::string& name) const { return area_ + "/" + name; }
  // The date is set after the bytes are written, since writing would put it back to the present.
  void File(const std::string& name, const std::string& bytes, std::time_t when) {
    bbs_.WriteFile("FILES/AREA1/" + name, bytes);
    SetDate(In(name), when);
  }

  BbsFixture bbs_;
  std::string area_, list_;
};

TEST_F(FileListsTest, MakeListThenTheDoorShowsTheAreaNewestFirstWithItsDescriptions) {
  // The fixture day stands at noon, so files one and two hours old still belong to today.
  const std::time_t now = FakeNow(), day = 86400;
  ASSERT_TRUE(
      WriteArchive(In("GAME.ZIP"), ArchiveKind::Zip,
                   {{"GAME.EXE", "MZ"},
                    {"FILE_ID.DIZ", "Super Game v1.0\r\nA fun game with\r\nforty levels\r\n"}}));
  SetDate(In("GAME.ZIP"), now - 3 * day);
  // No FILE_ID.DIZ in this one, so its description has to come from the FILES.BBS written below.
  ASSERT_TRUE(
      WriteArchive(In("NODIZ.ZIP"), ArchiveKind::Zip, {{"README.TXT", "no description inside"}}));
  SetDate(In("NODIZ.ZIP"), now - day);
  // A UTF-8 description that must reach the caller as readable umlauts. The literal is split
  // because an "e" straight after \x9F would be read as one more hex digit.
  ASSERT_TRUE(WriteArchive(In("tool.tar.gz"), ArchiveKind::TarGz,
                           {{"FILE_ID.DIZ",
                             "Tar tool\nGr\xC3\xBC\xC3\x9F"
                             "e aus M\xC3\xBCnchen\n"}}));
  SetDate(In("tool.tar.gz"), now - 3600);
  // An lha archive from Debian's lha.
  fs::create_directories(area_ + "/lha");
  bbs_.WriteFile("FILES/AREA1/lha/FILE_ID.DIZ", "LHA archive, DIZ inside\r\n");
  // Run inside the subdirectory, so that the archive stores the bare name FILE_ID.DIZ while the
  // archive itself lands in the area.
  ASSERT_EQ(std::system(
                ("cd '" + area_ + "/lha' && lha a ../ARC.LZH FILE_ID.DIZ >/dev/null").c_str()),
            0);
  // Gone before the list is made, so the loose FILE_ID.DIZ plays no part in it.
  fs::remove_all(area_ + "/lha");
  SetDate(In("ARC.LZH"), now - 40 * day);
  File("A very long file name.text", "text", now - 7200);
  File("FUTURE.TXT", "from the future", now + 30 * day);
  // The oldest file: it draws a warning but still counts as an entry.
  File("BROKEN.ZIP", "a text file named as a zip", now - 50 * day);
  File("FILES.BBS",
       "NODIZ.ZIP  Described in FILES.BBS beside the files\r\n"
       "           | and its second line\r\n"
       "GAME.ZIP   not shown: the archive's own FILE_ID.DIZ comes first\r\n",
       now);

  // Run at the faked time, or "today" would be the day of the test run and FUTURE.TXT might not be
  // in the future.
  HostRun made = Host({"make-list", "--list", list_, area_}, true);
  ASSERT_EQ(made.code, 0) << made.out;
  EXPECT_NE(made.out.find("FUTURE.TXT: dated in the future; listed with today's date"),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("BROKEN.ZIP: not an archive that can be read"), std::string::npos)
      << made.out;
  HostRun checked = Host({"check-list", list_}, true);
  EXPECT_EQ(checked.code, 0) << checked.out;
  // Seven files besides FILES.BBS, which describes the others and is no entry itself.
  EXPECT_NE(checked.out.find("7 entries"), std::string::npos) << checked.out;
  // A names line holds the listed name, a TAB and the full path. The long name loses its spaces,
  // keeps six letters before "~1" and three of its extension: AVERYL~1.TEX.
  EXPECT_NE(bbs_.ReadFile("BBS/CONF1/DIR1.TXT.names")
                .find("AVERYL~1.TEX\t" + In("A very long file name.text") + "\n"),
            std::string::npos);

  bbs_.Write();
  DoorOptions options = OptionsFor(bbs_);
  // The door needs the same clock as the files, or the headers "Today" and "3 days old" would not
  // match.
  options.wrapper = kFakeTime;
  options.env.push_back(kFakeTimeAsan);
  DoorProcess door(options);
  ASSERT_TRUE(WaitPromptAfter(door, "ARC.LZH")) << door.Screen().Text() << door.Stderr();
  // What the caller reads, from the top: newest first, each group under its date header.
  const std::vector<std::string> expected = {"[ Today ]",
                                             "Date: 06-15-26",
                                             "FUTURE.TXT",
                                             "TOOLTA~1.GZ",
                                             "Tar tool",
                                             "Grüße aus München",
                                             "AVERYL~1.TEX",
                                             "[ Yesterday ]",
                                             "Date: 06-14-26",
                                             "NODIZ.ZIP",
                                             "Described in FILES.BBS beside the files",
                                             "and its second line",
                                             "3 days old",
                                             "Date: 06-12-26",
                                             "GAME.ZIP",
                                             "Super Game v1.0",
                                             "A fun game with",
                                             "forty levels",
                                             "40 days old",
                                             "Date: 05-06-26",
                                             "ARC.LZH",
                                             "LHA archive, DIZ inside"};
  const std::string screen = door.Screen().Text();
  size_t at = 0;
  // Each search starts where the last match ended, so the loop checks the order as well as the
  // presence of the texts.
  for (const std::string& text : expected) {
    size_t found = screen.find(text, at);
    ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after position " << at << " in\n"
                                        << screen;
    at = found + text.size();
  }
  // The FILES.BBS line for GAME.ZIP must have lost to the description inside the archive.
  EXPECT_EQ(Count(screen, "not shown"), 0u);
  Quit(door);
}

TEST_F(FileListsTest, UpdateAppendsOnlyTheNewFilesWhileACallerIsListing) {
  const std::time_t now = std::time(nullptr);
  char name[32];
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(name, sizeof name, "OLD%04d.TXT", n);
    // Six hours between files: OLD0001 is 400 * 6 hours, or 100 days, old and OLD0400 only six
    // hours. The highest number is therefore the newest and the first the caller sees.
    File(name, "old", now - (401 - n) * 3600 * 6);
  }
  ASSERT_EQ(Host({"make-list", "--list", list_, area_}).code, 0);
  const std::string before = bbs_.ReadFile("BBS/CONF1/DIR1.TXT");
  ASSERT_GT(before.size(), 10000u);

  bbs_.Write();
  DoorProcess door(OptionsFor(bbs_));
  ASSERT_TRUE(WaitPromptAfter(door, "OLD0400.TXT")) << door.Screen().Text() << door.Stderr();

  for (int n = 1; n <= 30; ++n) {
    std::snprintf(name, sizeof name, "NEW%04d.TXT", n);
    // Between 59 and 30 seconds old: newer than OLD0400, so they can simply be appended, and not
    // in the future.
    File(name, "new", now - 60 + n);
  }
  HostRun updated = Host({"update-list", "--list", list_, area_});
  ASSERT_EQ(updated.code, 0) << updated.out;
  EXPECT_NE(updated.out.find("30 new entries appended"), std::string::npos) << updated.out;
  const std::string after = bbs_.ReadFile("BBS/CONF1/DIR1.TXT");
  // A caller is in the middle of this list, so the old bytes must still be there at the same
  // positions.
  ASSERT_EQ(after.substr(0, before.size()), before) << "the entries that were there must not move";
  const std::string added = after.substr(before.size());
  // One line for each of the 30 files, none of which has a description that runs on.
  EXPECT_EQ(Count(added, "\r\n"), 30u);
  EXPECT_TRUE(added.starts_with("NEW0001.TXT")) << added.substr(0, 80);
  EXPECT_EQ(Count(added, "OLD"), 0u);

  // The caller goes on, nonstop, to the end: the list as it was, every entry once.
  door.Send("S");
  // The oldest entry comes last, so a prompt after it means that the whole list went by.
  ASSERT_TRUE(WaitPromptAfter(door, "OLD0001.TXT")) << door.Screen().Text();
  // Taken from the bytes sent, since most of the 400 entries have left the screen by now.
  const std::string seen = door.CallerBytes();
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(name, sizeof name, "OLD%04d.TXT", n);
    // Exactly one catches a lost entry and a repeated one. The four-digit numbers keep one name
    // from being part of another.
    ASSERT_EQ(Count(seen, name), 1u) << name;
  }
  // The start shared by the thirty new names: this caller must see none of them.
  EXPECT_EQ(Count(seen, "NEW0"), 0u);
  Quit(door);

  // The next caller sees the new files first.
  DoorProcess next(OptionsFor(bbs_));
  // A door started after the update begins with the newest of the new files.
  ASSERT_TRUE(WaitPromptAfter(next, "NEW0030.TXT")) << next.Screen().Text();
  EXPECT_NE(next.Screen().Text().find("NEW0030.TXT"), std::string::npos);
  Quit(next);

  // Nothing new: nothing written. A file older than the newest entry: the list is rewritten in
  // date order, through a new file renamed over the old one.
  EXPECT_NE(Host({"update-list", "--list", list_, area_}).out.find("no new files"),
            std::string::npos);
  EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT"), after);
  // A thousand days old, so it belongs before the entries already there and cannot be appended.
  File("ANCIENT.TXT", "old", now - 1000 * 86400);
  struct stat old {};
  // The inode is noted before the rewrite, to be compared afterwards.
  stat(list_.c_str(), &old);
  HostRun merged = Host({"update-list", "--list", list_, area_});
  EXPECT_NE(merged.out.find("the list was rewritten"), std::string::npos) << merged.out;
  const std::string rewritten = bbs_.ReadFile("BBS/CONF1/DIR1.TXT");
  EXPECT_TRUE(rewritten.starts_with("ANCIENT.TXT")) << rewritten.substr(0, 80);
  // After the new first line the list must be the old one byte for byte; the 2 steps over the CR
  // and LF.
  EXPECT_EQ(rewritten.substr(rewritten.find("\r\n") + 2), after);
  struct stat now_ {};
  stat(list_.c_str(), &now_);
  // Writing into the old file would have kept its inode. A different one shows that another file
  // has taken the name, while a door with the old one open can read on undisturbed.
  EXPECT_NE(old.st_ino, now_.st_ino);
  HostRun checked = Host({"check-list", list_});
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_EQ(Count(checked.out, ": warning:"), 0u) << checked.out;
}

// What update-list takes as already listed, and which names are description files rather
// than entries: each case a list made from its files, what the host did to it by hand, the
// files added after, and the entries update-list appends (their names, then the description
// of the first).
TEST_F(FileListsTest, UpdateListAddsWhatTheListDoesNotHoldAndNoDescriptionFile) {
  // An empty string or list means that the step is left out, or that nothing is expected.
  struct Case {
    const char* what;
    std::vector<std::string> listed;  // in the list from make-list
    std::string hostLine;             // appended to the list without a names line
    std::vector<std::string> added;   // the files written after, oldest first
    std::string descriptionFile, descriptionText;
    std::vector<std::string> appended;
    std::string description;
  };
  // Laid out in the list's own columns, with the date at column 24 and the description at column
  // 34.
  const std::string hostLine = "HOST.ZIP           12  06-01-26  added by the host\r\n";
  // A listed name matches whatever its case, as host.zip does HOST.ZIP. But old.zip beside OLD.ZIP
  // is a second file, known by its path in the names file, and so gets the free name OLD~1.ZIP.
  const Case cases[] = {
      {"a file listed under its path", {"game.zip"}, "", {}, "", "", {}, ""},
      {"a line the host appended", {"OLD.ZIP"}, hostLine, {"host.zip"}, "", "", {}, ""},
      {"the host's name in another case", {"OLD.ZIP"}, hostLine, {"Host.Zip"}, "", "", {}, ""},
      {"a name the names file gives another file",
       {"OLD.ZIP"},
       "",
       {"old.zip"},
       "",
       "",
       {"OLD~1.ZIP"},
       ""},
      {"files.bbs in lower case",
       {"OLD.ZIP"},
       "",
       {"NEW.TXT"},
       "files.bbs",
       "NEW.TXT  from files.bbs\r\n",
       {"NEW.TXT"},
       "from files.bbs"},
      {"Descript.Ion in mixed case",
       {"OLD.ZIP"},
       "",
       {"NEW.TXT"},
       "Descript.Ion",
       "NEW.TXT from descript.ion\r\n",
       {"NEW.TXT"},
       "from descript.ion"},
      {"a name one letter off is an entry",
       {"OLD.ZIP"},
       "",
       {"NEW.TXT", "FILES.BBX"},
       "FILES.BBX",
       "NEW.TXT  not a description file\r\n",
       {"NEW.TXT", "FILES.BBX"},
       ""},
  };
  const std::time_t now = std::time(nullptr);
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own directory and list, so no case sees the files of another.
    const std::string where = c.what, dir = bbs_.Path("FILES/CASE" + std::to_string(++n));
    const std::string list = bbs_.Path("BBS/CONF1/CASE" + std::to_string(n) + ".TXT");
    fs::create_directories(dir);
    // Starts a day back, and each file written is dated 60 seconds after the one before. Files
    // added later are thus newer than those listed, and update-list can append them in the order
    // written.
    std::time_t when = now - 86400;
    const auto write = [&](const std::string& name, const std::string& bytes) {
      std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
      SetDate(dir + "/" + name, when += 60);
    };
    for (const std::string& name : c.listed) write(name, "old");
    ASSERT_EQ(Host({"make-list", "--list", list, dir}).code, 0) << where;
    // Added to the list alone: the names file gets no line for it, as when a host adds an upload
    // itself.
    if (!c.hostLine.empty()) std::ofstream(list, std::ios::app | std::ios::binary) << c.hostLine;
    // Read after the host's line went in, so that line counts as part of the old list.
    const std::string before = FileText(list), namesBefore = FileText(list + ".names");
    for (const std::string& name : c.added) write(name, "new");
    // FILES.BBX is written a second time here and gets a later date, which keeps it after NEW.TXT.
    if (!c.descriptionFile.empty()) write(c.descriptionFile, c.descriptionText);
    const HostRun run = Host({"update-list", "--list", list, dir});
    ASSERT_EQ(run.code, 0) << where << ": " << run.out;
    const std::string after = FileText(list);
    ASSERT_EQ(after.substr(0, before.size()), before) << where;
    std::vector<std::string> appended;
    // Goes from line start to line start through the appended part only. A line that begins with a
    // space continues a description and holds no name; each line has to end in a line feed for the
    // step to the next.
    for (size_t at = before.size(); at < after.size(); at = after.find('\n', at) + 1)
      if (after[at] != ' ') {
        // The name fills the first 12 columns, padded with spaces: "NEW.TXT     " is cut back to
        // "NEW.TXT".
        std::string name = after.substr(at, 12);
        appended.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
      }
    EXPECT_EQ(appended, c.appended) << where << ":\n" << after.substr(before.size());
    if (!c.description.empty()) {
      // Searched from the end of the old list, so a match there does not count.
      EXPECT_NE(after.find(c.description, before.size()), std::string::npos) << where;
    }
    if (c.appended.empty()) {
      // With nothing to append, the names file must not change either.
      EXPECT_EQ(FileText(list + ".names"), namesBefore) << where;
    }
  }
}

// A directory that cannot be read (an unmounted share, a typing error) would drop its files
// from the list: both commands refuse and leave the list and its names file as they were.
TEST_F(FileListsTest, ADirectoryThatCannotBeReadLeavesTheListAsItWas) {
  File("KEEP.TXT", "k", FakeNow() - 86400);
  HostRun made = Host(
      {"make-list", "--list", list_, area_, "--quiet"});  // an option after the directory
  ASSERT_EQ(made.code, 0) << made.out;
  // With --quiet a run that succeeds prints nothing at all, even with the option at the end.
  EXPECT_EQ(made.out, "");
  const std::string list = bbs_.ReadFile("BBS/CONF1/DIR1.TXT"),
                    names = bbs_.ReadFile("BBS/CONF1/DIR1.TXT.names");
  ASSERT_NE(list.find("KEEP.TXT"), std::string::npos) << list;
  File("NEW.TXT", "n", FakeNow());
  // Never created, so the host cannot open it.
  const std::string gone = bbs_.Path("FILES/UNMOUNTED");
  for (const char* command : {"make-list", "update-list"}) {
    // The readable area comes second and holds a new file. The refusal covers the whole run:
    // NEW.TXT must not get into the list either.
    HostRun run = Host({command, "--list", list_, gone, area_});
    EXPECT_EQ(run.code, 1) << command << ": " << run.out;
    EXPECT_NE(run.out.find(gone + ": not a directory that can be read"), std::string::npos)
        << run.out;
    EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT"), list) << command;
    EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT.names"), names) << command;
  }
}

TEST_F(FileListsTest, ImportListTakesNamesAndDescriptionsFromFilesBbsAndDatesFromTheFiles) {
  const std::time_t now = FakeNow(), day = 86400;
  // The import takes sizes from the files themselves, so this length comes back as 1234 in the
  // list.
  File("FIRST.ZIP", std::string(1234, 'x'), now - 10 * day);
  // Lower case on disk but capitals in FILES.BBS: the two must still be matched.
  File("second.zip", "yy", now - 2 * day);
  bbs_.WriteFile("FILES/AREA1/FILES.BBS",
                 "; the area's files\r\n"
                 "SECOND.ZIP  The second file\r\n"
                 "FIRST.ZIP   The first file\r\n"
                 "            | over two lines\r\n"
                 "GONE.ZIP    12345  01-02-24  A file that is not there any more\r\n");
  HostRun imported = Host({"import-list", "--list", list_, In("FILES.BBS")}, true);
  ASSERT_EQ(imported.code, 0) << imported.out;
  EXPECT_NE(imported.out.find("GONE.ZIP: no such file"), std::string::npos) << imported.out;
  // Sorted by date, oldest first, and not in the order of FILES.BBS. GONE.ZIP keeps the size and
  // date from its own line, as there is no file to ask; the others get theirs from disk. The
  // second description line is indented by 33 spaces to the description column.
  EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT"),
            "GONE.ZIP        12345  01-02-24  A file that is not there any more\r\n"
            "FIRST.ZIP        1234  06-05-26  The first file\r\n"
            "                                 over two lines\r\n"
            "SECOND.ZIP          2  06-13-26  The second file\r\n");
  // GONE.ZIP has no line here, since it has no file to point to. The path for SECOND.ZIP keeps the
  // spelling on disk.
  EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT.names"),
            "FIRST.ZIP\t" + In("FIRST.ZIP") + "\nSECOND.ZIP\t" + In("second.zip") + "\n");

  // A FILE_ID.DIZ given as a FILES.BBS: its words are no files, and every line left out is
  // named with its number; only the line that names a file of the area is an entry.
  bbs_.WriteFile("FILES/AREA1/DIZ.BBS",
                 "\xDB\xDB\xB2\xB1\xB0 MEGA GAME \xB0\xB1\xB2\xDB\xDB\r\n"
                 "VERSION 2.0, the best yet\r\n"
                 "EM' all!\r\n"
                 "FIRST.ZIP   holds the levels\r\n"
                 "AND more to come\r\n");
  HostRun diz = Host({"import-list", "--list", list_, In("DIZ.BBS")}, true);
  ASSERT_EQ(diz.code, 0) << diz.out;
  for (const std::string line : {"DIZ.BBS:1: left out", "DIZ.BBS:2: left out: \"VERSION\"",
                                 "DIZ.BBS:3: left out: \"EM'\"", "DIZ.BBS:5: left out: \"AND\""})
    EXPECT_NE(diz.out.find(line), std::string::npos) << line << " in\n" << diz.out;
  // An import replaces the list: the entries of the first import are gone.
  EXPECT_EQ(bbs_.ReadFile("BBS/CONF1/DIR1.TXT"),
            "FIRST.ZIP        1234  06-05-26  holds the levels\r\n");
}

TEST_F(FileListsTest, CheckListReportsLineNumbersAndFailsOnGarbage) {
  bbs_.WriteFile("BBS/CONF1/BAD.TXT",
                 "GOOD.ZIP          123  06-10-26  fine\r\n"
                 "BAD.ZIP           123  2--0--6   the date is broken\r\n"
                 "                                 fine again\r\n"
                 "TAB.ZIP           123  06-11-26  a\tb\r\n");
  HostRun bad = Host({"check-list", bbs_.Path("BBS/CONF1/BAD.TXT")}, true);
  EXPECT_EQ(bad.code, 1) << bad.out;
  // The date field is eight characters wide, so the seven of the broken date are quoted with the
  // space that follows.
  EXPECT_NE(bad.out.find("BAD.TXT:2: error: the date at column 24 is \"2--0--6 \""),
            std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("BAD.TXT:4: warning: a TAB at column 35"), std::string::npos) << bad.out;
  // The continuation line is no entry, but the one with the broken date still counts: four lines,
  // three entries.
  EXPECT_NE(bad.out.find("4 lines: 3 entries"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("1 errors, 1 warnings"), std::string::npos) << bad.out;

  HostRun missing = Host({"check-list", bbs_.Path("BBS/CONF1/NONE.TXT")});
  // A list that cannot be opened gives 2, to be told from the 1 for a list with errors in it.
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.out.find("NONE.TXT: cannot open"), std::string::npos) << missing.out;
}

}  // namespace
