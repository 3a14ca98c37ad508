// DOS file services: path mapping, record and text files, replacing writes, error numbers.
#include "platform/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/halt.h"

namespace fs = std::filesystem;

namespace {

// Runs the DOS file layer against real files in a fresh temporary directory, which is both the
// current directory and drive Q, so "Q:\X" and "X" reach the same file. Put, Get and Entries go
// round the layer and look at the host's files directly, which lets a test see what a write left
// behind, a forgotten temporary included. Halting throws by default; tests of the real program end
// take that handler out again inside a child process. Some checks depend on running as root or as
// an ordinary user and are skipped otherwise.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallThrowingHalt();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorlix-dos-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
    setenv("VORLIX_DRIVE_Q", dir_.c_str(), 1);
    // Drive Z must have no directory of its own, because the mapping rows expect it to fall back
    // to the host's root or the current directory.
    unsetenv("VORLIX_DRIVE_Z");
    // Puts FileMode back to read-write, which some tests change, so that no test depends on the
    // one before.
    dos::ResetState();
  }
  void TearDown() override {
    // The current directory must be left before it is removed. Owner rights are then added back
    // and errors ignored, so that a failed cleanup does not throw out of a finished test.
    fs::current_path(oldCwd_);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
    unsetenv("VORLIX_DRIVE_Q");
  }
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next call looks at it.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts files and directories directly inside sub, without going deeper. An empty name counts
  // the test directory itself.
  size_t Entries(const std::string& sub) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ + "/" + sub), {}));
  }
  std::string dir_;
  fs::path oldCwd_;
};

TEST_F(DosFiles, MapPathFollowsTheHostsSpelling) {
  Put("BBS/Conf1/DIR1.TXT", "x");
  Put("BBS/dup.txt", "a");
  Put("BBS/DUP.TXT", "b");
  struct Case {
    std::string dos;
    std::string mapped;  // "@" stands for the temporary directory
  } cases[] = {
      {"Q:\\BBS\\CONF1\\DIR1.TXT", "@/BBS/Conf1/DIR1.TXT"},
      {"q:\\\\bbs\\\\conf1\\\\dir1.txt", "@/BBS/Conf1/DIR1.TXT"},
      {"Q:/BBS/", "@/BBS"},
      {"Q:BBS", "@/BBS"},
      {"Q:", "@"},
      {"bbs\\conf1\\New.Dat", "BBS/Conf1/New.Dat"},
      {"BBS\\NewDir\\File.Dat", "BBS/NewDir/File.Dat"},
      {".\\bbs\\..\\BBS\\conf1", "./BBS/../BBS/Conf1"},
      {"Q:\\..\\..\\BBS\\.\\NEW\\..\\conf1", "@/BBS/Conf1"},
      {"BBS\\Dup.Txt", "BBS/DUP.TXT"},
      {"BBS\\dup.txt", "BBS/dup.txt"},
      {"BBS\\*.TXT", "BBS/*.TXT"},
      {"$(echo)\\`x`", "$(echo)/`x`"},
      {std::string("bbs\\conf1\0\\..\\..", 16), "BBS/Conf1"},
      {"Z:\\VORLIX-NOWHERE\\X", "/VORLIX-NOWHERE/X"},
      {"Z:NODE1", "NODE1"},
      {"\\", "/"},
  };
  for (const auto& c : cases) {
    std::string expected = c.mapped;
    // The row's "@" is replaced only at the start, since the directory's name is not known until
    // the test runs.
    if (expected[0] == '@') expected = dir_ + expected.substr(1);
    EXPECT_EQ(dos::MapPath(c.dos), expected) << c.dos;
  }
}

TEST_F(DosFiles, FileExistsFindsRegularFilesOnly) {
  Put("BBS/FileFlag.1", "");
  EXPECT_TRUE(dos::FileExists("Q:\\bbs\\FILEFLAG.1"));
  EXPECT_FALSE(dos::FileExists("Q:\\BBS"));
  EXPECT_FALSE(dos::FileExists("Q:\\BBS\\FILEFLAG.2"));
  EXPECT_FALSE(dos::FileExists("Q:\\NONE\\FILEFLAG.1"));
  EXPECT_FALSE(dos::FileExists(""));
}

TEST_F(DosFiles, RecordsReadWriteSeekAndSize) {
  dos::RecordFile file;
  ASSERT_EQ(dos::Rewrite(file, "Q:\\LIST.DAT", 4), 0);
  for (const char* r : {"aaaa", "bbbb", "cccc"}) ASSERT_EQ(dos::Write(file, r), 0);
  ASSERT_EQ(dos::Close(file), 0);
  Put("LIST.DAT", Get("LIST.DAT") + "dd");  // a partial last record

  dos::FileMode = dos::kModeShared;
  ASSERT_EQ(dos::Reset(file, "list.dat", 4, true), 0);
  int32_t records = -1;
  // The file now has 14 bytes, and 14 / 4 gives 3 whole records; the two bytes left over are not
  // counted.
  ASSERT_EQ(dos::FileSize(file, records), 0);
  EXPECT_EQ(records, 3);
  char buf[21] = {};
  ASSERT_EQ(dos::Seek(file, 2), 0);
  ASSERT_EQ(dos::Read(file, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "cccc");
  EXPECT_EQ(dos::Read(file, buf), dos::kReadPastEnd);  // two bytes are no record

  ASSERT_EQ(dos::Seek(file, 1), 0);
  // Starts at a value the call cannot give here, so a count that was never stored would show.
  uint16_t done = 99;
  // Record 1 starts at byte 4, so 10 of the 20 bytes asked for are there. The count is 10 / 4 = 2
  // whole records, yet the odd "dd" still lands in the buffer.
  ASSERT_EQ(dos::BlockRead(file, buf, 5, &done), 0);  // the short last block is no error
  EXPECT_EQ(done, 2);
  EXPECT_EQ(std::string(buf, 10), "bbbbccccdd");
  EXPECT_EQ(dos::Write(file, "eeee"), dos::kAccessDenied);  // opened read-only
  EXPECT_EQ(dos::Close(file), 0);
  EXPECT_EQ(dos::Close(file), dos::kFileNotOpen);
  EXPECT_EQ(dos::Read(file, buf), dos::kFileNotOpen);
}

TEST_F(DosFiles, ReadOnlyResetWorksOnAReadOnlyFile) {
  Put("RO/DIR1.TXT", "0123");
  fs::permissions(dir_ + "/RO/DIR1.TXT", fs::perms::owner_read);
  dos::RecordFile file;
  ASSERT_EQ(dos::Reset(file, "RO\\DIR1.TXT", 1, true), 0);
  EXPECT_EQ(dos::Close(file), 0);
  // Root passes over permission bits, so the refusal of a read-write open can be seen only as an
  // ordinary user.
  if (geteuid() != 0) {
    EXPECT_EQ(dos::Reset(file, "RO\\DIR1.TXT", 1), dos::kAccessDenied);
  }
}

// A missing last name is kFileNotFound. A missing directory on the way to it, or a plain file
// standing where a directory should be, is kPathNotFound.
TEST_F(DosFiles, ErrorNumbers) {
  Put("BBS/FILE", "x");
  dos::RecordFile record;
  dos::TextFile text;
  EXPECT_EQ(dos::Reset(record, "BBS\\MISSING", 1), dos::kFileNotFound);
  EXPECT_EQ(dos::Reset(record, "NODIR\\FILE", 1), dos::kPathNotFound);
  EXPECT_EQ(dos::Reset(record, "BBS\\FILE\\X", 1), dos::kPathNotFound);
  EXPECT_EQ(dos::Rewrite(record, "NODIR\\FILE", 1), dos::kPathNotFound);
  EXPECT_EQ(dos::Reset(record, "BBS", 1), dos::kAccessDenied);  // a directory, also for root
  EXPECT_EQ(dos::Rewrite(record, "BBS", 1), dos::kAccessDenied);
  EXPECT_EQ(dos::Erase("BBS"), dos::kAccessDenied);
  EXPECT_EQ(dos::Erase("BBS\\MISSING"), dos::kFileNotFound);
  EXPECT_EQ(dos::OpenRead(text, "BBS\\MISSING"), dos::kFileNotFound);
  EXPECT_EQ(dos::Append(text, "NODIR\\LOG"), dos::kPathNotFound);
  if (geteuid() != 0) {
    fs::permissions(dir_ + "/BBS/FILE", fs::perms::none);
    EXPECT_EQ(dos::OpenRead(text, "BBS\\FILE"), dos::kAccessDenied);
  }
  // Removing a name needs rights on the directory and not on the file, so this works even after
  // the file's own permissions were taken away above.
  EXPECT_EQ(dos::Erase("bbs\\file"), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/BBS/FILE"));
}

// What stands in a file's place but is no file is refused at once, never waited on: a FIFO
// (open() would wait for a writer for ever) and a link to an endless device. Creating a file
// through a link to what is no regular file is refused before any open, as access denied.
TEST_F(DosFiles, FifosAndDevicesAreNoFiles) {
  ASSERT_EQ(mkfifo((dir_ + "/DIR1.TXT").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ + "/CONFDATA.1");
  const std::pair<const char*, int> rows[] = {{"DIR1.TXT", dos::kFileNotFound},
                                              {"CONFDATA.1", dos::kAccessDenied}};
  // Reading and appending give the same error for both names. Only Rewrite tells them apart: not
  // found for the FIFO, access denied for the link to a device.
  for (const auto& [name, rewriteError] : rows) {
    dos::RecordFile record;
    dos::TextFile text;
    EXPECT_EQ(dos::Reset(record, name, 1000, true), dos::kFileNotFound) << name;
    EXPECT_EQ(dos::OpenRead(text, name), dos::kFileNotFound) << name;
    EXPECT_EQ(dos::Append(text, name), dos::kFileNotFound) << name;
    EXPECT_EQ(dos::Rewrite(record, name, 1), rewriteError) << name;
  }
}

// A file that may not grow (the disk full, or a file-size limit) refuses the write with 101.
TEST_F(DosFiles, DiskFullIsError101) {
  Put("FULL.REC", "");
  Put("FULL.TXT", "");
  // Runs in a child process, because an ordinary user cannot raise a hard limit again once it is
  // lowered to 0. Each exit code from 1 to 6 names the step that went wrong.
  auto run = [] {
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // write() fail with an error that the layer can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    setrlimit(RLIMIT_FSIZE, &limit);
    dos::RecordFile record;
    if (dos::Reset(record, "Q:\\FULL.REC", 4) != 0) std::_Exit(1);
    if (dos::Write(record, "abcd") != dos::kDiskFull) std::_Exit(2);
    dos::Close(record);
    dos::TextFile text;
    if (dos::Append(text, "Q:\\FULL.TXT") != 0) std::_Exit(3);
    if (dos::WriteText(text, "part of a line") != 0) std::_Exit(4);  // still in the buffer
    if (dos::WriteText(text, " and its end\r\n") != dos::kDiskFull) std::_Exit(5);  // out at once
    // Close reports the failure again, so a caller that checks only Close still learns that text
    // was lost.
    if (dos::Close(text) != dos::kDiskFull) std::_Exit(6);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(DosFiles, ReplacingWriteSwapsTheFileAtClose) {
  Put("TQDOOR.1", "OLD!");
  fs::permissions(dir_ + "/TQDOOR.1",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  dos::RecordFile file;
  ASSERT_EQ(dos::RewriteReplacing(file, "Q:\\tqdoor.1", 4), 0);
  ASSERT_EQ(dos::Write(file, "NEW1"), 0);
  ASSERT_EQ(dos::Write(file, "NEW2"), 0);
  EXPECT_EQ(Get("TQDOOR.1"), "OLD!");  // a crash now leaves the old file
  ASSERT_EQ(dos::Close(file), 0);
  EXPECT_EQ(Get("TQDOOR.1"), "NEW1NEW2");
  // One entry means that the temporary became the file and nothing was left beside it.
  EXPECT_EQ(Entries(""), 1u);
  // The new contents are in a new file, so the old file's mode, 0640 here, has to be carried over
  // to it.
  EXPECT_EQ(fs::status(dir_ + "/TQDOOR.1").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A file of another user keeps its owner where the door may give it.
  bool root = geteuid() == 0;
  // Only root may give files away, and the numbers need no matching account on the host.
  if (root) {
    ASSERT_EQ(chown((dir_ + "/TQDOOR.1").c_str(), 1234, 1235), 0);
    ASSERT_EQ(dos::RewriteReplacing(file, "TQDOOR.1", 4), 0);
    ASSERT_EQ(dos::Write(file, "NEW3"), 0);
    ASSERT_EQ(dos::Close(file), 0);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/TQDOOR.1").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 1235u);
  }
}

// A link is written through only to an existing regular file of the door's own user, and only
// when the link is that user's or root's: one that dangles or leads to another user's file, a
// directory, or a link someone else made is refused for every write, and nothing changes.
TEST_F(DosFiles, LinksAreWrittenThroughOnlyToTheDoorsOwnFiles) {
  const bool root = geteuid() == 0;
  struct Row {
    const char* what;
    const char* target;  // where the link points, inside the directory
    uid_t targetOwner;   // with root only: chown of the target
    uid_t linkOwner;     // with root only: lchown of the link
    bool allowed;
    const char* logged;
  };
  const uid_t self = geteuid();
  const Row rows[] = {
      {"own file", "real/FILE", self, self, true, ""},
      {"dangling", "real/NONE", self, self, false, "a symbolic link to nothing"},
      {"directory", "real", self, self, false, "not a regular file"},
      {"another user's file", "real/FILE", 65534, self, false, "a file of user 65534"},
      {"another user's link", "real/FILE", self, 65534, false, "a symbolic link of user 65534"},
  };
  using Op = int (*)(const std::string&);
  // The same link goes through four operations. The lambdas capture nothing, so they convert to
  // the plain function pointer Op, and each returns the first error it meets.
  const std::pair<const char*, Op> ops[] = {
      {"Rewrite",
       [](const std::string& name) {
         dos::RecordFile file;
         int error = dos::Rewrite(file, name, 4);
         if (error == 0) error = dos::Write(file, "NEW!");
         return error ? error : dos::Close(file);
       }},
      {"RewriteReplacing",
       [](const std::string& name) {
         dos::RecordFile file;
         int error = dos::RewriteReplacing(file, name, 4);
         if (error == 0) error = dos::Write(file, "NEW!");
         return error ? error : dos::Close(file);
       }},
      {"Erase", [](const std::string& name) { return dos::Erase(name); }},
      {"CheckLinkForWrite", [](const std::string& name) { return dos::CheckLinkForWrite(name); }},
  };
  for (const Row& row : rows) {
    // Without root the owners cannot be set up, which leaves the rows where both the file and the
    // link belong to the current user.
    if (!root && (row.targetOwner != self || row.linkOwner != self)) continue;
    for (const auto& [opName, op] : ops) {
      SCOPED_TRACE(std::string(row.what) + ", " + opName);
      // Rebuilt for each operation, because an allowed one changes the file or removes the link
      // that the next one needs.
      fs::remove_all(dir_ + "/real");
      fs::remove(dir_ + "/FILEFLAG.1");
      Put("real/FILE", "OLD!");
      if (root) {
        ASSERT_EQ(chown((dir_ + "/real/FILE").c_str(), row.targetOwner, row.targetOwner), 0);
      }
      fs::create_symlink(row.target, dir_ + "/FILEFLAG.1");
      if (root) {
        // lchown changes the link itself, where chown would follow it and change the owner of the
        // target.
        ASSERT_EQ(lchown((dir_ + "/FILEFLAG.1").c_str(), row.linkOwner, row.linkOwner), 0);
      }
      testing::internal::CaptureStderr();
      const int error = op("Q:\\FILEFLAG.1");
      const std::string log = testing::internal::GetCapturedStderr();
      const bool erased = std::string(opName) == "Erase";
      EXPECT_EQ(error, row.allowed ? 0 : dos::kAccessDenied);
      EXPECT_NE(log.find(row.logged), std::string::npos) << log;
      // Erase takes away the link and leaves its target as it was. The writing operations do the
      // opposite: the target gets the new bytes and the link remains a link.
      EXPECT_EQ(fs::is_symlink(dir_ + "/FILEFLAG.1"), !(row.allowed && erased)) << "the link stays";
      // CheckLinkForWrite only gives the verdict, so the old contents must survive it even where
      // writing is allowed.
      const bool written = row.allowed && !erased && std::string(opName) != "CheckLinkForWrite";
      EXPECT_EQ(Get("real/FILE"), written ? "NEW!" : "OLD!");
      EXPECT_FALSE(fs::exists(dir_ + "/real/NONE")) << "nothing is created through a dangling link";
      EXPECT_EQ(Entries("real"), 1u);
    }
  }
}

// As a user who may write the file but not its directory: the replacing write rewrites the
// file itself, cut to what was written, and says so.
TEST_F(DosFiles, ReplacingWriteInADirectoryThatTakesNoNewFileRewritesInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Put("ro/TQDOOR.1", "OLD-OLD-");
  ASSERT_EQ(chown((dir_ + "/ro/TQDOOR.1").c_str(), 65534, 65534), 0);
  // Nobody but root can now add a name to this directory, while the file in it still belongs to
  // user 65534 and can be written.
  ASSERT_EQ(chmod((dir_ + "/ro").c_str(), 0555), 0);
  // mkdtemp makes its directory with mode 0700, and the child's new user could not even pass
  // through that to reach the file.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The child changes its group first, since after setuid it would no longer have the right to.
  // Codes 90 to 94 tell which step failed, and the last argument is matched against what the child
  // wrote to stderr.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(90);
        dos::RecordFile file;
        if (dos::RewriteReplacing(file, "Q:\\RO\\TQDOOR.1", 4) != 0) std::_Exit(91);
        if (!file.inPlace) std::_Exit(92);
        if (dos::Write(file, "NEW!") != 0) std::_Exit(93);
        std::_Exit(dos::Close(file) == 0 ? 0 : 94);
      },
      testing::ExitedWithCode(0),
      "ro/TQDOOR.1: the directory takes no new file; rewriting the file in place");
  // The old file had 8 bytes and the new one has 4; without the cut it would read "NEW!OLD-".
  EXPECT_EQ(Get("ro/TQDOOR.1"), "NEW!");
  EXPECT_EQ(Entries("ro"), 1u);
}

TEST_F(DosFiles, ReplacingWriteThatFailsKeepsTheOldFile) {
  Put("FILEFLAG.1", std::string(100, 'o'));
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process can put the old value
  // back afterwards.
  small.rlim_cur = 64;  // the disk fills up after 64 bytes, for root too
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  dos::RecordFile file;
  int error = dos::RewriteReplacing(file, "FILEFLAG.1", 13);
  // Four records make 52 bytes and the fifth would reach 65, past the limit of 64, so the loop
  // ends well before its tenth round.
  for (int i = 0; i < 10 && error == 0; ++i) error = dos::Write(file, "ABCDEFGHIJKLM");
  int closeError = dos::Close(file);
  // The limit holds for the whole process, so it is lifted as soon as Close has returned and
  // before the checks and later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(error, dos::kDiskFull);
  EXPECT_EQ(closeError, dos::kDiskFull);
  EXPECT_EQ(Get("FILEFLAG.1"), std::string(100, 'o'));
  EXPECT_EQ(Entries(""), 1u);
}

// Check ends the child with 101 while the replacing write is still open. Ending the program must
// remove the temporary and must not move it into place, so the parent finds the old file alone.
TEST_F(DosFiles, ProgramEndDuringAReplacingWriteKeepsTheOldFile) {
  Put("TQDOOR.1", "OLD!");
  EXPECT_EXIT(
      {
        runtime::SetHaltHandler(nullptr);
        dos::RecordFile file;
        dos::Check(dos::RewriteReplacing(file, "TQDOOR.1", 4), "dos.Test");
        dos::Check(dos::Write(file, "NEW!"), "dos.Test");
        dos::Check(dos::kDiskFull, "dos.Test");
      },
      testing::ExitedWithCode(101), "Runtime error 101 at dos.Test.");
  EXPECT_EQ(Get("TQDOOR.1"), "OLD!");
  EXPECT_EQ(Entries(""), 1u);
}

TEST_F(DosFiles, ResetStateRemovesTheTemporaryOfAWriteInProgressAndPutsTheModeBack) {
  Put("TQDOOR.1", "OLD!");
  dos::FileMode = dos::kModeShared;
  dos::RecordFile file;
  ASSERT_EQ(dos::RewriteReplacing(file, "TQDOOR.1", 4), 0);
  ASSERT_EQ(dos::Write(file, "NEW!"), 0);
  // The old file and the temporary next to it; this shows that ResetState really has something to
  // remove.
  ASSERT_EQ(Entries(""), 2u);
  dos::ResetState();
  EXPECT_EQ(dos::FileMode, dos::kModeReadWrite);
  EXPECT_EQ(Entries(""), 1u);
  EXPECT_NE(dos::Close(file), 0) << "its temporary is gone: the write cannot be put in place";
  EXPECT_EQ(Get("TQDOOR.1"), "OLD!");
}

TEST_F(DosFiles, ReplacingWriteWhoseRenameFailsRemovesTheTemporary) {
  dos::RecordFile file;
  ASSERT_EQ(dos::RewriteReplacing(file, "SLOT", 1), 0);
  ASSERT_EQ(dos::Write(file, "x"), 0);
  // A file cannot be renamed over a directory, so the write goes well and the last step fails.
  Put("SLOT/inside", "");  // the name is taken by a directory before Close
  EXPECT_NE(dos::Close(file), 0);
  // The entry left is the directory SLOT itself.
  EXPECT_EQ(Entries(""), 1u);
  EXPECT_EQ(dos::RewriteReplacing(file, "NODIR\\SLOT", 1), dos::kPathNotFound);
}

std::vector<std::string> ReadAll(const std::string& path, uint8_t capacity) {
  dos::TextFile file;
  EXPECT_EQ(dos::OpenRead(file, path), 0);
  std::vector<std::string> lines;
  // The limit on lines ends the loop if Eof should never become true, so a defect fails the test
  // and does not hang it.
  while (!dos::Eof(file) && lines.size() < 10000) {
    CountedString line(capacity);
    EXPECT_EQ(dos::ReadLine(file, line), 0);
    lines.push_back(line.Str());
  }
  EXPECT_EQ(dos::Close(file), 0);
  return lines;
}

TEST_F(DosFiles, TextLines) {
  std::string ks;
  std::vector<std::string> kLines(2047, "k");
  // After these 4094 bytes, "p" is byte 4095, the CR byte 4096 and the LF byte 4097. The pair is
  // thus split across the edge, and the reader must fetch more before it knows whether the CR ends
  // the line.
  for (int i = 0; i < 2047; ++i) ks += "k\n";  // 4094 bytes: the next two straddle the buffer
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = kLines;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // LF ends a line and a CR just before it is dropped, as is a CR at the very end, but a CR
  // followed by other text stays in the line. Byte 0x1A ends the text even with more behind it. A
  // line longer than the capacity is cut and its rest skipped: "abcdefgh" with 5 gives "abcde",
  // and the next line is "xy".
  struct Case {
    std::string bytes;
    uint8_t capacity;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", 255, {"a", "b"}},
      {"a\nb", 255, {"a", "b"}},
      {"\r\n\r\n", 255, {"", ""}},
      {"a\rb\r\n", 255, {"a\rb"}},
      {"abc\r", 255, {"abc"}},
      {"a\r\nb\x1A"
       "c\r\nd\r\n",
       255,
       {"a", "b"}},
      {"a\r\n\x1A", 255, {"a"}},
      {"\x1A", 255, {}},
      {"", 255, {}},
      {"abcdefgh\r\nxy", 5, {"abcde", "xy"}},
      {std::string(5000, 'x') + "\nend", 255, {std::string(255, 'x'), "end"}},
      {ks + "p\r\nq", 255, with({"p", "q"})},
      {ks + "p\rq\n", 255, with({"p\rq"})},
  };
  int n = 0;
  for (const auto& c : cases) {
    Put("T" + std::to_string(n) + ".TXT", c.bytes);
    EXPECT_EQ(ReadAll("t" + std::to_string(n) + ".txt", c.capacity), c.lines) << "case " << n;
    ++n;
  }
}

// The descriptor is set by hand to an open directory, so the first thing to fail is read() itself.
// Eof has to answer false then, or a loop like the one in ReadAll would stop quietly and take a
// broken read for a complete file.
TEST_F(DosFiles, ReadErrorIsReportedNotTakenForTheEnd) {
  dos::TextFile file;
  file.fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // read() fails on it
  file.forInput = true;
  file.unread = 100;
  CountedString line;
  EXPECT_FALSE(dos::Eof(file));
  EXPECT_EQ(dos::ReadLine(file, line), dos::kAccessDenied);
  EXPECT_EQ(dos::Close(file), 0);
}

TEST_F(DosFiles, TextWritingIsBufferedAndAppends) {
  dos::TextFile file;
  CountedString line;
  ASSERT_EQ(dos::Create(file, "Q:\\TQCAP1.CAP"), 0);
  EXPECT_EQ(dos::ReadLine(file, line), dos::kNotOpenForInput);
  std::string expected;
  // The lines add up to 9890 bytes, so the buffer has to be written out several times along the
  // way and not just at Close.
  for (int i = 0; i < 1000; ++i) {
    std::string text = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(dos::WriteText(file, text), 0);
    expected += text;
  }
  ASSERT_EQ(dos::Close(file), 0);
  ASSERT_EQ(dos::Append(file, "tqcap1.cap"), 0);
  ASSERT_EQ(dos::WriteText(file, "more"), 0);
  ASSERT_EQ(dos::Close(file), 0);
  // Append must go on after the last byte: the earlier lines stay whole and "more" follows the
  // final line end directly.
  EXPECT_EQ(Get("TQCAP1.CAP"), expected + "more");
  EXPECT_EQ(dos::WriteText(file, "x"), dos::kFileNotOpen);
  ASSERT_EQ(dos::OpenRead(file, "TQCAP1.CAP"), 0);
  EXPECT_EQ(dos::WriteText(file, "x"), dos::kNotOpenForOutput);
  EXPECT_EQ(dos::Close(file), 0);
}

TEST_F(DosFiles, ProgramEndWritesOutOpenTextFiles) {
  // The file is never closed and its text has no line end, so the 13 bytes are still in the buffer
  // when Halt is called. They reach the file only because ending the program writes out open text
  // files.
  EXPECT_EXIT(
      {
        runtime::SetHaltHandler(nullptr);
        static dos::TextFile capture;
        dos::Check(dos::Create(capture, "TQCAP1.CAP"), "dos.Test");
        dos::Check(dos::WriteText(capture, "caller output"), "dos.Test");
        runtime::Halt(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Get("TQCAP1.CAP"), "caller output");
}

TEST_F(DosFiles, DescriptorsAreClosedOnExec) {
  Put("A.TXT", "a");
  dos::RecordFile record;
  dos::TextFile text;
  ASSERT_EQ(dos::Reset(record, "A.TXT", 1), 0);
  ASSERT_EQ(dos::OpenRead(text, "A.TXT"), 0);
  // Without this flag, a program started while the files are open would inherit both descriptors.
  EXPECT_TRUE(fcntl(record.fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(text.fd, F_GETFD) & FD_CLOEXEC);
  dos::Close(record);
  dos::Close(text);
}

// An error of 0 returns to the caller; any other number becomes the exit code. The fixture's
// handler throws HaltCalled where the program would end, so the code can be read here, and
// reaching ADD_FAILURE means that Check came back.
TEST_F(DosFiles, CheckEndsTheProgramWithTheErrorNumber) {
  dos::Check(0, "dos.Test");
  testing::internal::CaptureStderr();
  try {
    dos::Check(dos::kPathNotFound, "dos.Test");
    ADD_FAILURE() << "Check returned";
  } catch (const HaltCalled& halt) {
    EXPECT_EQ(halt.code, 3);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Runtime error 3 at dos.Test.\n");
}

}  // namespace
