// make-list, update-list and import-list under the faults a host meets: a full disk, the
// file-size limit, a list or a directory that cannot be written, and a kill at each write,
// rename and removal. After each, the list is as it was or whole in its new form, no name is
// claimed without its entry, nothing temporary is left once a run has ended by itself, and the
// next run lists every file of the area exactly once.
//
// Each test runs in a private mount namespace with tmpfs mounts of its own (the lists' one
// small, to be filled), and runs the commands as an unprivileged user so that file modes hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_text.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr size_t kPage = 4096;

enum class Command { MakeList, UpdateAppend, UpdateRewrite, ImportList };
enum class FaultKind { FullDisk, FileSizeLimit, ReadOnlyList, ReadOnlyDirectory, KillAt };

struct Fault {
  const char* name;
  FaultKind kind;
  const char* syscall = "";  // KillAt: the system call whose Nth call is killed
};

const Fault kFaults[] = {
    {"full_disk", FaultKind::FullDisk},
    {"file_size_limit", FaultKind::FileSizeLimit},
    {"read_only_list", FaultKind::ReadOnlyList},
    {"read_only_directory", FaultKind::ReadOnlyDirectory},
    {"kill_at_write", FaultKind::KillAt, "write"},
    {"kill_at_rename", FaultKind::KillAt, "rename"},
    {"kill_at_unlink", FaultKind::KillAt, "unlink"},
};

const char* CommandName(Command c) {
  switch (c) {
    case Command::MakeList: return "make_list";
    case Command::UpdateAppend: return "update_list_append";
    case Command::UpdateRewrite: return "update_list_rewrite";
    case Command::ImportList: return "import_list";
  }
  return "";
}

struct Ran {   // a command that ran to its end
  int status;  // as waitpid gives it
  std::string out;
};

std::string Quoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += "'" + w + "' ";
  return line;
}

// Runs the words through the shell, standard error with standard output.
Ran Shell(const std::string& line) {
  Ran run{-1, ""};
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

bool Killed(const Ran& run) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGKILL;
}
int Code(const Ran& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

void Write(const std::string& path, const std::string& bytes, std::time_t when = 0) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (when != 0) {
    timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// The entries' names of a list, in order (the first 12 columns of each line dated at column 24).
std::vector<std::string> ListedNames(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    end = end == std::string::npos ? list.size() : end + 1;
    if (list[at] != ' ' && end - at > 31 && list[at + 25] == '-' && list[at + 28] == '-' &&
        std::isdigit(list[at + 23])) {
      std::string name = list.substr(at, std::min<size_t>(12, end - at));
      name.erase(name.find_last_not_of(" \r\n") + 1);
      names.push_back(name);
    }
    at = end;
  }
  return names;
}

// The names file's lines: name to path.
std::multimap<std::string, std::string> NamesLines(const std::string& names) {
  std::multimap<std::string, std::string> lines;
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\n', at);
    if (end == std::string::npos) end = names.size();
    const std::string line = names.substr(at, end - at);
    if (size_t tab = line.find('\t'); tab != std::string::npos)
      lines.emplace(line.substr(0, tab), line.substr(tab + 1));
    at = end + 1;
  }
  return lines;
}

void PrintTo(Command c, std::ostream* os) { *os << CommandName(c); }
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ListFaults : public ::testing::TestWithParam<std::tuple<Command, Fault>> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: a mount namespace with tmpfs mounts";
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << std::strerror(errno);
    char pattern[] = "/tmp/vorlix-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=8m,mode=0755"), 0)
        << std::strerror(errno);
    mounted_ = true;
    area_ = root_ + "/area";
    lists_ = root_ + "/lists";
    fs::create_directories(area_);
    fs::create_directories(lists_);
    ASSERT_EQ(mount("tmpfs", lists_.c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0)
        << std::strerror(errno);
    list_ = lists_ + "/DIR1.TXT";
    ASSERT_EQ(chown(lists_.c_str(), kNobody, kNobody), 0);
    PrepareArea();
  }
  void TearDown() override {
    if (!mounted_) return;
    umount2(lists_.c_str(), MNT_DETACH);
    umount2(root_.c_str(), MNT_DETACH);
    rmdir(root_.c_str());
  }

  Command command() const { return std::get<0>(GetParam()); }
  const Fault& fault() const { return std::get<1>(GetParam()); }

  // 20 files listed before, 20 new ones; half of each with names the list shows by an alias.
  // The new ones come after the listed ones, or (for a rewrite) some of them among them.
  void PrepareArea() {
    const std::time_t now = std::time(nullptr), day = 86400;
    std::string filesBbs;
    auto add = [&](int n, std::time_t when) {
      char name[40];
      std::snprintf(name, sizeof name, n % 2 == 0 ? "FILE%02d.TXT" : "Long file name %02d.text", n);
      Write(area_ + "/" + name, std::string(100 + n * 37, 'x'), when);
      if (n % 2 == 0)
        filesBbs += std::string(name) + "  The file number " + std::to_string(n) + "\r\n";
      files_.push_back(area_ + "/" + name);
    };
    for (int n = 1; n <= 20; ++n) add(n, now - (60 - n) * day);
    const Ran first = Host({"make-list", "--quiet", "--list", list_, area_});
    ASSERT_EQ(Code(first), 0) << first.out;
    // Headings at the top bring the list's end near the end of a page, so that an append on a
    // full disk fails part of the way.
    std::string headings;
    for (size_t pad = (kPage - 96 - FileText(list_).size() % kPage + kPage) % kPage; pad > 0;) {
      const size_t line = pad <= 64 ? pad : std::min<size_t>(60, pad - 4);
      headings += std::string(line - 2, '=') + "\r\n";
      pad -= line;
    }
    Write(list_, headings + FileText(list_));
    oldList_ = FileText(list_);
    oldNames_ = FileText(list_ + ".names");
    const bool among = command() == Command::UpdateRewrite;
    for (int n = 21; n <= 40; ++n)
      add(n, among && n % 4 == 0 ? now - (60 - n + 20) * day - 3600 : now - (40 - n) * day);
    // The FILES.BBS describes the files with DOS names; update-list adds the others after import-list.
    Write(area_ + "/FILES.BBS", filesBbs);
    const Ran reference = Host(Args());
    ASSERT_EQ(Code(reference), 0) << reference.out;
    newList_ = FileText(list_);
    ASSERT_NE(newList_, oldList_);
  }

  std::vector<std::string> Args() const {
    switch (command()) {
      case Command::MakeList: return {"make-list", "--list", list_, area_};
      case Command::UpdateAppend:
      case Command::UpdateRewrite: return {"update-list", "--list", list_, area_};
      case Command::ImportList: return {"import-list", "--list", list_, area_ + "/FILES.BBS"};
    }
    return {};
  }

  // vorlix-host as the unprivileged user, behind the given wrappers (strace outside, the
  // file-size limit inside).
  Ran Host(const std::vector<std::string>& args, const std::vector<std::string>& outer = {},
           const std::vector<std::string>& inner = {}) const {
    std::vector<std::string> words = outer;
    for (const char* w : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
      words.emplace_back(w);
    words.insert(words.end(), inner.begin(), inner.end());
    words.emplace_back(VORLIX_HOST_BIN);
    words.insert(words.end(), args.begin(), args.end());
    return Shell(Quoted(words));
  }

  // The lists' directory as it was before the command: the old list and its names file.
  void RestoreLists() {
    for (const auto& e : fs::directory_iterator(lists_)) fs::remove_all(e.path());
    Write(list_, oldList_);
    Write(list_ + ".names", oldNames_);
    for (const std::string& path : {lists_, list_, list_ + ".names"})
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }

  // Fills the lists' file system but for `pages` pages.
  void FillDisk(size_t pages) {
    const std::string filler = lists_ + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(kPage, 'f');
    off_t size = 0;
    while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
      size += kPage;
    ASSERT_EQ(ftruncate(fd, size - static_cast<off_t>(std::min<size_t>(size, pages * kPage))), 0);
    close(fd);
  }

  // Runs the command with the fault at its point `point`; false when the fault had no effect.
  bool RunFaulted(size_t point, Ran& run) {
    const Fault& f = fault();
    switch (f.kind) {
      case FaultKind::FullDisk:
        FillDisk(point);
        run = Host(Args());
        fs::remove(lists_ + "/filler");
        return Code(run) != 0;
      case FaultKind::FileSizeLimit:
        run = Host(Args(), {}, {"prlimit", "--fsize=" + std::to_string(point * 128)});
        return Code(run) != 0;
      case FaultKind::ReadOnlyList:
      case FaultKind::ReadOnlyDirectory: {
        if (point > 0) {
          run = Host(Args());
          return false;
        }
        const std::string path = f.kind == FaultKind::ReadOnlyList ? list_ : lists_;
        const mode_t mode = f.kind == FaultKind::ReadOnlyList ? 0444 : 0555;
        chmod(path.c_str(), mode);  // the list alone: its names file stays writable
        run = Host(Args());
        chmod(path.c_str(), f.kind == FaultKind::ReadOnlyList ? 0644 : 0755);
        return true;
      }
      case FaultKind::KillAt: {
        run = Host(Args(), {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                            std::string("trace=") + f.syscall, "-e",
                            std::string("inject=") + f.syscall +
                                ":signal=KILL:when=" + std::to_string(point + 1)});
        return Killed(run);
      }
    }
    return false;
  }

  std::vector<std::string> Temporaries() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(lists_)) {
      const std::string name = e.path().filename();
      if (name.starts_with(".") || name.ends_with(".journal")) left.push_back(name);
    }
    return left;
  }

  // Every file of the area once in the list, with one names line, and nothing else listed.
  void ExpectEveryFileOnce(const std::string& where) {
    const std::vector<std::string> listed = ListedNames(FileText(list_));
    const auto names = NamesLines(FileText(list_ + ".names"));
    EXPECT_EQ(listed.size(), files_.size()) << where;
    for (const std::string& path : files_) {
      size_t lines = 0;
      for (const auto& [name, file] : names)
        if (file == path) {
          ++lines;
          EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1)
              << where << ": " << name << " for " << path;
        }
      EXPECT_EQ(lines, 1u) << where << ": names lines for " << path;
    }
  }

  std::string root_, area_, lists_, list_;
  bool mounted_ = false;
  std::vector<std::string> files_;
  std::string oldList_, oldNames_, newList_;
};

TEST_P(ListFaults, TheListIsOldOrNewAndTheNextRunListsEveryFileOnce) {
  size_t point = 0;
  for (;; ++point) {
    ASSERT_LT(point, 200u) << "the fault never stopped taking effect";
    RestoreLists();
    Ran run;
    const bool faulted = RunFaulted(point, run);
    const std::string where = std::string(fault().name) + " at " + std::to_string(point) + ": " +
                              run.out;
    ASSERT_TRUE(WIFEXITED(run.status)) << where;
    if (!Killed(run)) {
      EXPECT_TRUE(Code(run) == 0 || Code(run) == 1) << where;
      if (Code(run) == 1) {
        EXPECT_NE(run.out.find(lists_), std::string::npos) << "the error names the path: " << where;
      }
      const std::vector<std::string> left = Temporaries();
      const bool namesPending = run.out.find("the next run writes its names file") !=
                                std::string::npos;
      EXPECT_TRUE(left.empty() ||
                  (namesPending && left == std::vector<std::string>{"DIR1.TXT.journal"}))
          << where << " left " << ::testing::PrintToString(left);
    }
    const std::string list = FileText(list_);
    EXPECT_TRUE(list == oldList_ || list == newList_) << where << "\nthe list:\n" << list;
    // No name claimed without its entry, once no journal is left for the next run to finish.
    const std::vector<std::string> listed = ListedNames(list);
    if (!fs::exists(list_ + ".journal")) {
      for (const auto& [name, path] : NamesLines(FileText(list_ + ".names")))
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
            << where << ": " << name << " claimed";
    }

    const Ran next = Host({"update-list", "--list", list_, area_});
    EXPECT_EQ(Code(next), 0) << where << "\nthe next run: " << next.out;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << where;
    ExpectEveryFileOnce(where);
    if (!faulted || HasFailure()) break;
  }
  EXPECT_GT(point, 0u) << "the fault never took effect";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ListFaults,
    ::testing::Combine(::testing::Values(Command::MakeList, Command::UpdateAppend,
                                         Command::UpdateRewrite, Command::ImportList),
                       ::testing::ValuesIn(kFaults)),
    [](const ::testing::TestParamInfo<ListFaults::ParamType>& info) {
      return std::string(CommandName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
