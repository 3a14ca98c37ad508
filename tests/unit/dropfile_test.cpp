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

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The 52 lines of a DOOR.SYS; `count` of them are written.
std::string DoorSys(size_t count, const std::string& end = "\r\n") {
  std::vector<std::string> lines = {
      "COM1:", "19200", "8", "4", "19200", "Y", "N", "Y", "Y", "Jane Doe", "Springfield", "555-0100",
      "555-0101", "SECRET", "40", "12", "12/20/26", "3600", "60", "GR", "23", "N", "1,2", "2", "12/31/99",
      "7", "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS", "C:\\GEN", "Sysop", "jdoe", "none", "Y", "N",
      "Y", "7", "0", "12/20/26", "12:00", "11:00", "32768", "0", "0", "0", "", "0", "0"};
  lines.resize(count);
  return Lines(lines, end);
}

// What the launcher took from a file, in one line a table can hold.
std::string Fields(const DropInfo& d) {
  return "name=" + d.realName + " alias=" + d.alias + " from=" + d.location + " level=" +
         std::to_string(d.securityLevel) + " min=" + std::to_string(d.minutesLeft) + (d.ansi ? " ansi" : " plain") +
         " rows=" + std::to_string(d.screenLength) + " node=" + std::to_string(d.node) +
         " speed=" + std::to_string(d.speed) + (d.local ? " local" : " line=" + d.line);
}

struct DropCase {
  const char* name;
  const char* fileName;
  std::string text;
  std::string expected;  // Fields(...), or the error after "PATH"
};

const std::vector<DropCase>& Cases() {
  static const std::vector<DropCase> cases = {
      {"door32_telnet_crlf", "DOOR32.SYS",
       Lines({"2", "5", "38400", "Some BBS 1.0", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"}, "\r\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=3 speed=38400 line=telnet:5"},
      {"door32_serial_lf_trailing_blanks", "door32.sys",
       Lines({"1 ", "7\t", "115200", "Some BBS", "7", "Jane Doe  ", "jdoe", "40 ", "60", "0", "2"}, "\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 plain rows=0 node=2 speed=115200 line=fd:7"},
      {"door32_handle_0_is_stdio_and_node_line_missing", "DOOR32.SYS",
       Lines({"2", "0", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1"}, "\n"),
       "name=Jane Doe alias=jdoe from= level=40 min=60 ansi rows=0 node=0 speed=38400 line=stdio"},
      {"door32_local", "DOOR32.SYS", Lines({"0", "0", "0", "Some BBS", "1", "", "Sysop", "255", "999", "1", "1"}, "\n"),
       "name=Sysop alias=Sysop from= level=255 min=999 ansi rows=0 node=1 speed=0 local"},
      {"doorsys_52_lines", "DOOR.SYS", DoorSys(52),
       "name=Jane Doe alias=jdoe from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 line=stdio"},
      {"doorsys_31_lines_lf", "DOOR.SYS", DoorSys(31, "\n"),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 line=stdio"},
      {"doorsys_20_lines", "DOOR.SYS", DoorSys(20),
       "name=Jane Doe alias= from=Springfield level=40 min=60 ansi rows=0 node=4 speed=19200 line=stdio"},
      {"doorsys_found_by_content", "node4.drop", DoorSys(52),
       "name=Jane Doe alias=jdoe from=Springfield level=40 min=60 ansi rows=23 node=4 speed=19200 line=stdio"},
      {"dorinfo_13_lines", "DORINFO3.DEF",
       Lines({"The Board", "Sy", "Sop", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "DOE", "Springfield", "1", "40",
              "60", "-1"},
             "\r\n"),
       "name=JANE DOE alias= from=Springfield level=40 min=60 ansi rows=0 node=3 speed=38400 line=stdio"},
      {"dorinfo_local_without_fossil_line", "dorinfo1.def",
       Lines({"The Board", "Sy", "Sop", "COM0", "0 BAUD,N,8,1", "0", "JANE", "", "Springfield", "0", "40", "60"}, "\n"),
       "name=JANE alias= from=Springfield level=40 min=60 plain rows=0 node=1 speed=0 local"},
      {"door32_garbage_level", "DOOR32.SYS",
       Lines({"2", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "forty", "60", "1", "3"}, "\n"),
       ":8: expected the security level, a whole number from 0 to 65535, found \"forty\""},
      {"door32_comm_type_out_of_range", "DOOR32.SYS",
       Lines({"3", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"}, "\n"),
       ":1: expected the comm type: 0 local, 1 serial or 2 telnet, found \"3\""},
      {"doorsys_garbage_minutes", "DOOR.SYS", [] {
         std::string text = DoorSys(52);
         return text.replace(text.find("\r\n60\r\n") + 2, 2, "6O");
       }(),
       ":19: expected the minutes left, a whole number from 0 to 99999, found \"6O\""},
      {"doorsys_cut_before_the_minutes_line", "DOOR.SYS", DoorSys(17),
       ":19: expected the minutes left, a whole number from 0 to 99999, but the file ends at line 17"},
      {"dorinfo_bad_com_port", "DORINFO1.DEF",
       Lines({"The Board", "Sy", "Sop", "PORT1", "38400 BAUD,N,8,1", "0", "JANE", "DOE", "X", "1", "40", "60"}, "\n"),
       ":4: expected the COM port: COM0 for local, COM1 and up for a caller, found \"PORT1\""},
      {"empty_file", "DOOR32.SYS", "", ": the file is empty"},
      {"blank_lines_only", "DOOR.SYS", "\r\n\r\n", ":1: expected the COM port: COM0: for local, COM1: and up for a "
                                                   "caller, found an empty line"},
      {"unknown_format", "drop.txt", "hello\n", ": cannot tell the drop file's format from its name or content; "
                                               "give --format"},
  };
  return cases;
}

class DropFile : public ::testing::TestWithParam<size_t> {};

TEST_P(DropFile, GivesTheFieldsOrOneError) {
  const DropCase& c = Cases()[GetParam()];
  session_fakes::TempDir dir;
  const std::string path = dir.Path() + "/" + c.fileName;
  std::ofstream(path, std::ios::binary) << c.text;
  std::variant<DropInfo, std::string> result = ReadDropFile(path, std::nullopt);
  if (auto* info = std::get_if<DropInfo>(&result)) {
    EXPECT_EQ(Fields(*info), c.expected);
  } else {
    const std::string& error = std::get<std::string>(result);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error, path + c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DropFile, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Cases()[info.param].name; });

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
      {"7", "12/20/26", 7, "12/20/26"},      {"12", "01-02-2027", 12, "1/2/2027"},
      {"x", "00/00/00", 0, ""},              {"0", "", 0, ""},
      {"7", "13/01/26", 7, ""},              {"7", "12/32/26", 7, ""},
      {"7", "12/20/ 6", 7, ""},              {"7", "12.20.26", 7, ""},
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
    const std::string scan = info.lastNewFilesScan ? std::to_string(info.lastNewFilesScan->month) + "/" +
                                                         std::to_string(info.lastNewFilesScan->day) + "/" +
                                                         std::to_string(info.lastNewFilesScan->year)
                                                   : "";
    EXPECT_EQ(scan, row.scan) << row.line43;
  }
  // DOOR32.SYS gives the record number on line 5 and no scan date; a short DOOR.SYS has neither.
  auto door32 = ParseDropFile(Lines({"2", "5", "38400", "Some BBS", "42", "Jane Doe", "jdoe", "40", "60", "1"}, "\n"),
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
  std::ofstream(path) << Lines({"2", "5", "38400", "Some BBS", "7", "Jane Doe", "jdoe", "40", "60", "1", "3"}, "\n");
  std::variant<DropInfo, std::string> result = ReadDropFile(path, DropFormat::Door32);
  ASSERT_TRUE(std::holds_alternative<DropInfo>(result)) << std::get<std::string>(result);
  EXPECT_EQ(std::get<DropInfo>(result).line, "telnet:5");
  EXPECT_EQ(std::get<std::string>(ReadDropFile(path, std::nullopt)),
            path + ":1: expected the COM port: COM0: for local, COM1: and up for a caller, found \"2\"");
}

TEST(DropFileFormat, FilesThatAreNoDropFile) {
  session_fakes::TempDir dir;
  EXPECT_EQ(std::get<std::string>(ReadDropFile(dir.Path(), std::nullopt)), dir.Path() + ": is a directory, not a drop file");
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
    std::string text = std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "read";
    ssize_t ignored = write(pipeFds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, locked + ": cannot open the drop file: Permission denied");
}

}  // namespace
