// The standard drop files as hosts write them: each format well-formed, CR LF and LF, trailing
// blanks, missing optional lines, garbage where a number belongs, and files that are no drop
// file at all. Each row gives the fields the launcher takes, or its one-line error.
#include "tools/launch/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

// Puts `end` after every line, the last one included, so a file built here closes with a line end;
// an empty vector gives an empty text.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The 52 lines of a DOOR.SYS; `count` of them are written.
std::string DoorSys(size_t count, const std::string& end = "\r\n") {
  std::vector<std::string> lines = {
      "COM1:",    "19200",    "8",           "4",        "19200",    "Y",      "N",    "Y",
      "Y",        "Jane Doe", "Springfield", "555-0100", "555-0101", "SECRET", "40",   "12",
      "12/20/26", "3600",     "60",          "GR",       "23",       "N",      "1,2",  "2",
      "12/31/99", "7",        "Z",           "0",        "0",        "0",      "9999", "01/01/70",
      "C:\\BBS",  "C:\\GEN",  "Sysop",       "jdoe",     "none",     "Y",      "N",    "Y",
      "7",        "0",        "12/20/26",    "12:00",    "11:00",    "32768",  "0",    "0",
      "0",        "",         "0",           "0"};
  lines.resize(count);
  return Lines(lines, end);
}

// What the launcher took from a file, in one line a table can hold.
std::string Fields(const DropInfo& d) {
  return "name=" + d.realName + " alias=" + d.alias + " from=" + d.location +
         " level=" + std::to_string(d.securityLevel) + " min=" + std::to_string(d.minutesLeft) +
         (d.ansi ? " ansi" : " plain") + " rows=" + std::to_string(d.screenLength) +
         " node=" + std::to_string(d.node) + " speed=" + std::to_string(d.speed) +
         (d.local ? " local" : " line=" + d.line);
}

struct DropCase {
  // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
  // and underscores.
  const char* name;
  const char* fileName;
  std::string text;
  std::string expected;  // Fields(...), or the error after "PATH"
};

const std::vector<DropCase>& Cases() {
  static const std::vector<DropCase> cases = {
      {"door32_telnet_crlf", "DOOR32.SYS",
       Lines({"2", "5", "38400", "Some BBS 1.0", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"},
             "\r\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=3 speed=38400 "
       "line=telnet:5"},
      {"door32_serial_lf_trailing_blanks", "door32.sys",
       Lines({"1 ", "7\t", "115200", "Some BBS", "7", "Jane Doe  ", "jdoe", "40 ", "60", "0", "2"},
             "\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 plain rows=0 node=2 speed=115200 line=fd:7"},
      {"door32_handle_0_is_stdio_and_node_line_missing", "DOOR32.SYS",
       Lines({"2", "0", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1"}, "\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=0 speed=38400 line=stdio"},
      {"door32_local", "DOOR32.SYS",
       Lines({"0", "0", "0", "Some BBS", "1", "", "Sysop", "255", "999", "1", "1"}, "\n"),
       "name=Sysop alias=Sysop from= level=255 min=999 ansi rows=0 node=1 speed=0 local"},
      {"doorsys_52_lines", "DOOR.SYS", DoorSys(52),
       "name=Jane Doe alias=jdoe from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      {"doorsys_31_lines_lf", "DOOR.SYS", DoorSys(31, "\n"),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      {"doorsys_20_lines", "DOOR.SYS", DoorSys(20),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=0 node=4 speed=19200 "
       "line=stdio"},
      {"doorsys_found_by_content", "node4.drop", DoorSys(52),
       "name=Jane Doe alias=jdoe from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      {"dorinfo_13_lines", "DORINFO3.DEF",
       Lines({"The Board", "Sy", "Sop", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "DOE",
              "Springfield", "1", "40", "60", "-1"},
             "\r\n"),
       "name=JANE DOE alias= from=Springfield level=40 min=60 ansi rows=0 node=3 speed=38400 "
       "line=stdio"},
      {"dorinfo_local_without_fossil_line", "dorinfo2.def",
       Lines({"The Board", "Sy", "Sop", "COM0", "0 BAUD,N,8,1", "0", "JANE", "", "Springfield", "0",
              "40", "60"},
             "\n"),
       "name=JANE alias= from=Springfield level=40 min=60 plain rows=0 node=2 speed=0 local"},
      {"door32_garbage_level", "DOOR32.SYS",
       Lines({"2", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "forty", "60", "1", "3"},
             "\n"),
       ":8: expected the security level, a whole number from 0 to 65535, found \"forty\""},
      {"door32_comm_type_out_of_range", "DOOR32.SYS",
       Lines({"3", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"}, "\n"),
       ":1: expected the comm type: 0 local, 1 serial or 2 telnet, found \"3\""},
      {"doorsys_garbage_minutes", "DOOR.SYS",
       [] {
         std::string text = DoorSys(52);
         return text.replace(text.find("\r\n60\r\n") + 2, 2, "6O");
       }(),
       ":19: expected the minutes left, a whole number from 0 to 99999, found \"6O\""},
      {"doorsys_cut_before_the_minutes_line", "DOOR.SYS", DoorSys(17),
       ":19: expected the minutes left, a whole number from 0 to 99999, but the file ends at line "
       "17"},
      {"dorinfo_bad_com_port", "DORINFO1.DEF",
       Lines({"The Board", "Sy", "Sop", "PORT1", "38400 BAUD,N,8,1", "0", "JANE", "DOE", "X", "1",
              "40", "60"},
             "\n"),
       ":4: expected the COM port: COM0 for local, COM1 and up for a caller, found \"PORT1\""},
      {"empty_file", "DOOR32.SYS", "", ": the file is empty"},
      {"blank_lines_only", "DOOR.SYS", "\r\n\r\n",
       ":1: expected the COM port: COM0: for local, COM1: and up for a "
       "caller, found an empty line"},
      {"unknown_format", "drop.txt", "hello\n",
       ": cannot tell the drop file's format from its name or content; "
       "give --format"},
  };
  return cases;
}

// The parameter is an index into Cases(), not the row itself.
class DropFile : public ::testing::TestWithParam<size_t> {};

TEST_P(DropFile, GivesTheFieldsOrOneError) {
  const DropCase& c = Cases()[GetParam()];
  session_fakes::TempDir dir;
  // The row's own file name is used because the reader may choose the format by it; the directory
  // is new for each row, so equal names don't meet.
  const std::string path = dir.Path() + "/" + c.fileName;
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // reader opens the file. Binary mode keeps the CR LF bytes as the row gives them.
  std::ofstream(path, std::ios::binary) << c.text;
  std::variant<DropInfo, std::string> result = ReadDropFile(path, std::nullopt);
  // No separate check says which result a row wants. The texts can't be confused: one starts with
  // "name=", the other with the path, so a file that is read where an error was due fails on the
  // comparison.
  if (auto* info = std::get_if<DropInfo>(&result)) {
    EXPECT_EQ(Fields(*info), c.expected);
  } else {
    const std::string& error = std::get<std::string>(result);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error, path + c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DropFile, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return Cases()[info.param].name;
                         });

// The loosely kept lines: the record number and the last new-files scan date are taken when
// they hold one, and a line with anything else is passed over, never a refusal.
TEST(DropFileLooseLines, RecordNumberAndLastScanDate) {
  struct Row {
    const char* line26;
    const char* line43;
    int user;
    const char* scan;  // "M/D/Y", or "" for none
  };
  const Row rows[] = {
      {"7", "12/20/26", 7, "12/20/26"}, {"12", "01-02-2027", 12, "1/2/2027"},
      {"x", "00/00/00", 0, ""},         {"0", "", 0, ""},
      {"7", "13/01/26", 7, ""},         {"7", "12/32/26", 7, ""},
      {"7", "12/20/ 6", 7, ""},         {"7", "12.20.26", 7, ""},
      {"7", "12/20-26", 7, ""},
  };
  for (const Row& row : rows) {
    std::string text = DoorSys(52, "\n");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    lines[25] = row.line26;
    lines[42] = row.line43;
    auto parsed = ParseDropFile(Lines(lines, "\n"), DropFormat::DoorSys);
    ASSERT_TRUE(std::holds_alternative<DropInfo>(parsed)) << row.line43;
    const DropInfo& info = std::get<DropInfo>(parsed);
    EXPECT_EQ(info.userNumber, row.user) << row.line26;
    const std::string scan = info.lastNewFilesScan
                                 ? std::to_string(info.lastNewFilesScan->month) + "/" +
                                       std::to_string(info.lastNewFilesScan->day) + "/" +
                                       std::to_string(info.lastNewFilesScan->year)
                                 : "";
    EXPECT_EQ(scan, row.scan) << row.line43;
  }
  // DOOR32.SYS gives the record number on line 5 and no scan date; a short DOOR.SYS has neither.
  auto door32 = ParseDropFile(
      Lines({"2", "5", "38400", "Some BBS", "42", "Jane Doe", "jdoe", "40", "60", "1"}, "\n"),
      DropFormat::Door32);
  EXPECT_EQ(std::get<DropInfo>(door32).userNumber, 42);
  EXPECT_FALSE(std::get<DropInfo>(door32).lastNewFilesScan);
  auto shortForm = ParseDropFile(DoorSys(20), DropFormat::DoorSys);
  EXPECT_EQ(std::get<DropInfo>(shortForm).userNumber, 0);
  EXPECT_FALSE(std::get<DropInfo>(shortForm).lastNewFilesScan);
}

TEST(DropFileFormat, OptionOverridesTheName) {
  session_fakes::TempDir dir;
  const std::string path = dir.Path() + "/DOOR.SYS";
  std::ofstream(path) << Lines(
      {"2", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"}, "\n");
  std::variant<DropInfo, std::string> result = ReadDropFile(path, DropFormat::Door32);
  ASSERT_TRUE(std::holds_alternative<DropInfo>(result)) << std::get<std::string>(result);
  EXPECT_EQ(std::get<DropInfo>(result).line, "telnet:5");
  EXPECT_EQ(
      std::get<std::string>(ReadDropFile(path, std::nullopt)),
      path + ":1: expected the COM port: COM0: for local, COM1: and up for a caller, found \"2\"");
}

TEST(DropFileFormat, FilesThatAreNoDropFile) {
  session_fakes::TempDir dir;
  EXPECT_EQ(std::get<std::string>(ReadDropFile(dir.Path(), std::nullopt)),
            dir.Path() + ": is a directory, not a drop file");
  const std::string missing = dir.Path() + "/DOOR32.SYS";
  EXPECT_EQ(std::get<std::string>(ReadDropFile(missing, std::nullopt)),
            missing + ": cannot open the drop file: No such file or directory");

  // Unreadable: as root, read it as an unprivileged user in a child process.
  const std::string locked = dir.Path() + "/DOOR.SYS";
  std::ofstream(locked) << DoorSys(52);
  chmod(locked.c_str(), 0);
  chmod(dir.Path().c_str(), 0755);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    std::variant<DropInfo, std::string> result = ReadDropFile(locked, std::nullopt);
    std::string text = std::holds_alternative<std::string>(result) ? std::get<std::string>(result)
                                                                   : "read";
    ssize_t ignored = write(pipeFds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, locked + ": cannot open the drop file: Permission denied");
}

}  // namespace

namespace {

// Each drop file as a host's own generator writes it (its line ends, names, comm type, handle,
// node naming), read under that host's preset; and the standard forms door kits read.
struct HostDropCase {
  const char* name;
  HostName host;
  const char* fileName;
  std::string text;
  std::string expected;  // Fields(...), or the error after "PATH"
};

const std::vector<HostDropCase>& HostCases() {
  using enum HostName;
  static const std::vector<HostDropCase> cases = {
      // src/sbbs3/xtrn_sec.cpp: a standard-I/O door gets "0" and INVALID_SOCKET; LF when native.
      {"synchronet_stdio", Synchronet, "DOOR32.SYS",
       "0\n-1\n38400\nSynchronet BBS for Linux  Version 3.20a\n7\nJane Doe\njdoe\n40\n60\n1\n3\n",
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=3 speed=38400 line=stdio"},
      // ... and Socket I/O "2" with the socket it passes through without telnet.
      {"synchronet_socket_is_raw", Synchronet, "door32.sys",
       "2\n7\n38400\nSynchronet BBS for Linux  Version 3.20a\n7\nJane Doe\njdoe\n40\n60\n1\n3\n",
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=3 speed=38400 line=fd:7"},
      // DORINFO%X.DEF, upper-cased text, COM%d of a telnet node: node 10 is DORINFOA.DEF.
      {"synchronet_dorinfo_hex_node", Synchronet, "DORINFOA.DEF",
       "THE BOARD\nSY\nSOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nSPRINGFIELD\n1\n40\n60\n",
       "name=JANE DOE alias= from=SPRINGFIELD level=40 min=60 ansi rows=0 node=10 speed=38400 "
       "line=stdio"},
      {"synchronet_dorinfo_lower_case_hex", Synchronet, "dorinfoc.def",
       "THE BOARD\nSY\nSOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nSPRINGFIELD\n1\n40\n60\n",
       "name=JANE DOE alias= from=SPRINGFIELD level=40 min=60 ansi rows=0 node=12 speed=38400 "
       "line=stdio"},
      // Its DORINFO1 type writes DORINFO1.DEF on every node: the name gives no node.
      {"synchronet_dorinfo1_names_no_node", Synchronet, "DORINFO1.DEF",
       "THE BOARD\nSY\nSOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nSPRINGFIELD\n1\n40\n60\n",
       "name=JANE DOE alias= from=SPRINGFIELD level=40 min=60 ansi rows=0 node=0 speed=38400 "
       "line=stdio"},
      // Its 31-line GAP DOOR.SYS, COM0: on a telnet node, then 21 blank lines; LF when native.
      {"synchronet_gap_door_sys", Synchronet, "DOOR.SYS",
       [] {
         std::string text = DoorSys(31, "\n") + std::string(21, '\n');
         return text.replace(0, 5, "COM0:");
       }(),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      // core/dropfile.js: "2" then "-1", CR LF, the door on a pseudo-terminal.
      {"enigma_door32", Enigma, "door32.sys",
       "2\r\n-1\r\n115200\r\nThe Board\r\n1\r\nJane Doe\r\njdoe\r\n30\r\n546\r\n1\r\n4\r\n",
       "name=Jane Doe alias=jdoe from= level=30 min=546 ansi rows=0 node=4 speed=115200 "
       "line=stdio"},
      // The user name on both name lines, shown once; DORINFO0.DEF for node 10, "a" for 11.
      {"enigma_dorinfo_node_10", Enigma, "DORINFO0.DEF",
       "The "
       "Board\r\nsysop\r\nsysop\r\nCOM1\r\n57600\r\n0\r\njdoe\r\njdoe\r\nSpringfield\r\n1\r\n30\r\n"
       "546\r\n-1\r\n",
       "name=jdoe alias= from=Springfield level=30 min=546 ansi rows=0 node=10 speed=57600 "
       "line=stdio"},
      {"enigma_dorinfo_node_11", Enigma, "DORINFOa.DEF",
       "The "
       "Board\r\nsysop\r\nsysop\r\nCOM1\r\n57600\r\n0\r\njdoe\r\njdoe\r\n\r\n1\r\n30\r\n546\r\n-"
       "1\r\n",
       "name=jdoe alias= from= level=30 min=546 ansi rows=0 node=11 speed=57600 line=stdio"},
      // bbs/dropfile.cpp: comm type 0 on Linux with a handle, seconds on line 9, LF.
      {"wwiv_door32_seconds", Wwiv, "door32.sys",
       "0\n5\n38400\nWWIV 5.7\n1\nJane Doe\nJDOE\n40\n3600\n1\n2\n",
       "name=Jane Doe alias=JDOE from= level=40 min=60 ansi rows=0 node=2 speed=38400 line=stdio"},
      // ... and DOOR.SYS line 1 "COM%d" without a colon, "COM0" when no modem is in use.
      {"wwiv_door_sys_com0", Wwiv, "door.sys",
       [] {
         std::string text = DoorSys(52, "\n");
         return text.replace(0, 5, "COM0");
       }(),
       "name=Jane Doe alias=jdoe from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      // Mystic's doors on Unix have the caller on standard I/O whatever DOOR32.SYS names.
      {"mystic_door32", Mystic, "DOOR32.SYS",
       "2\r\n5\r\n38400\r\nMystic 1.12\r\n1\r\nJane Doe\r\njdoe\r\n255\r\n58\r\n1\r\n1\r\n",
       "name=Jane Doe alias=jdoe from= level=255 min=58 ansi rows=0 node=1 speed=38400 line=stdio"},
      // robbiew/godoors examples/door32.sys, as Talisman 0.37 wrote it: its telnet socket.
      {"talisman_door32", Talisman, "door32.sys",
       "2\n8\n38400\nTalisman v0.37-dev\n1\nJane Doe\njdoe\n100\n821\n1\n1\n",
       "name=Jane Doe alias=jdoe from= level=100 min=821 ansi rows=0 node=1 speed=38400 "
       "line=telnet:8"},
      // docs/wiki/door32-support.md: the emulation as a word.
      {"maximus_emulation_word", Maximus, "door32.sys",
       "2\n5\n38400\nMaximusNG BBS\n1\nJane Doe\nJane Doe\n30\n45\nANSI\n1\n",
       "name=Jane Doe alias=Jane Doe from= level=30 min=45 ansi rows=0 node=1 speed=38400 "
       "line=telnet:5"},
      // src/doors.c: "2" and gSocket, CR LF.
      {"magicka_door32", Magicka, "door32.sys",
       "2\r\n4\r\n38400\r\nMagicka 0.14\r\n3\r\nJane Doe\r\njdoe\r\n20\r\n90\r\n1\r\n2\r\n",
       "name=Jane Doe alias=jdoe from= level=20 min=90 ansi rows=0 node=2 speed=38400 "
       "line=telnet:4"},
      // RealDeuce/OpenDoors tests/acceptance/dropfiles_test.c: COM0:STDIO for a door kit's caller.
      {"door_sys_com0_stdio", Generic, "door.sys",
       "COM0:STDIO\n0\n8N1\n3\nN\n0\n0\n0\n0\nFixture Caller\nTest "
       "Lab\n555-1212\n555-1213\nsecret\n42\n0\n0\n0\n"
       "60\nGR\n30\n",
       "name=Fixture Caller alias= from=Test Lab level=42 min=60 ansi rows=30 node=3 speed=0 "
       "line=stdio"},
      {"door_sys_com0_socket", Generic, "DOOR.SYS",
       [] {
         std::string text = DoorSys(21);
         return text.replace(0, 5, "COM0:SOCKET6");
       }(),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=telnet:6"},
      // ademko/EDandD DOOR.SYS: 31 lines, a blank one, then ';' comments where line 36 would be.
      {"door_sys_comment_lines_after_the_fields", Generic, "DOOR.SYS",
       DoorSys(31) +
           "\r\n; NOTES: line 33\r\n;\r\n;\r\n;       that of course is not my password!)\r\n",
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 "
       "line=stdio"},
      // A DOS editor's Ctrl-Z straight after the last field, no line end.
      {"ctrl_z_after_the_last_field", Generic, "DOOR32.SYS",
       "2\r\n5\r\n38400\r\nX\r\n7\r\nJane Doe\r\njdoe\r\n40\r\n60\r\n1\r\n1\x1a",
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=1 speed=38400 "
       "line=telnet:5"},
      {"ctrl_z_after_the_line_end", Generic, "DOOR32.SYS",
       "2\r\n5\r\n38400\r\nX\r\n7\r\nJane Doe\r\njdoe\r\n40\r\n60\r\n1\r\n1\r\n\x1a",
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=1 speed=38400 "
       "line=telnet:5"},
      {"cr_only_line_ends", Generic, "DOOR32.SYS",
       Lines({"2", "5", "38400", "X", "7", "Jane Doe", "jdoe", "40", "60", "1", "9"}, "\r"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=9 speed=38400 "
       "line=telnet:5"},
      // The standard reading: comm type 1 or 2 with -1 has the caller on standard I/O.
      {"generic_handle_minus_one", Generic, "DOOR32.SYS",
       Lines({"2", "-1", "38400", "X", "7", "Jane Doe", "jdoe", "40", "60", "1", "1"}, "\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=1 speed=38400 line=stdio"},
      // WWIV, Envy and Illusion write DORINFO1.DEF on every node.
      {"generic_dorinfo1_names_no_node", Generic, "DORINFO1.DEF",
       Lines({"The Board", "Sy", "Sop", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "DOE", "X", "1",
              "40", "60"},
             "\r\n"),
       "name=JANE DOE alias= from=X level=40 min=60 ansi rows=0 node=0 speed=38400 line=stdio"},
      {"generic_handle_below_minus_one", Generic, "DOOR32.SYS",
       Lines({"2", "-2", "38400", "X", "7", "A", "B", "40", "60", "1", "1"}, "\n"),
       ":2: expected the comm or socket handle, a descriptor number or -1, found \"-2\""},
  };
  return cases;
}

class HostDropFile : public ::testing::TestWithParam<size_t> {};

TEST_P(HostDropFile, ReadAsTheHostMeansIt) {
  const HostDropCase& c = HostCases()[GetParam()];
  session_fakes::TempDir dir;
  const std::string path = dir.Path() + "/" + c.fileName;
  std::ofstream(path, std::ios::binary) << c.text;
  std::variant<DropInfo, std::string> result = ReadDropFile(path, std::nullopt, PresetOf(c.host));
  if (auto* info = std::get_if<DropInfo>(&result)) EXPECT_EQ(Fields(*info), c.expected);
  else EXPECT_EQ(std::get<std::string>(result), path + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostDropFile, ::testing::Range<size_t>(0, HostCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return HostCases()[info.param].name;
                         });

// A refusal shows a line's text only from a real drop file of the format: never through a
// link, nor from a file of another name read with --format.
TEST(DropFileQuoting, NoContentThroughALinkOrFromAnotherFile) {
  session_fakes::TempDir dir;
  const std::string secret = dir.Path() + "/secret";
  std::ofstream(secret) << "root:*:20228:0:99999:7:::\nsecond\n";
  const std::string link = dir.Path() + "/DOOR32.SYS";
  fs::create_symlink(secret, link);
  EXPECT_EQ(std::get<std::string>(ReadDropFile(link, std::nullopt)),
            link +
                ":1: expected the comm type: 0 local, 1 serial or 2 telnet (the line is not shown: "
                "the drop file "
                "is a symbolic link)");
  EXPECT_EQ(std::get<std::string>(ReadDropFile(secret, DropFormat::DoorSys)),
            secret +
                ":1: expected the COM port: COM0: for local, COM1: and up for a caller (the line "
                "is not shown: "
                "the file's name is not that of the format)");
}

}  // namespace
