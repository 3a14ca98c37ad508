// The node's private run directory: created 0700, reused on the next call of the node with what
// the last call left removed (links removed, never followed), refused when it is a symbolic
// link, not a directory, another user's or (the base) writable by others, and held by one run
// at a time.
#include "tools/launch/rundir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string Refusal(const std::string& base, int node) {
  bool busy = false;
  std::variant<RunDir, std::string> opened = OpenRunDir(base, node, busy);
  if (auto* dir = std::get_if<RunDir>(&opened)) {
    close(dir->fd);
    return "opened";
  }
  return std::get<std::string>(opened);
}

TEST(RunDir, CreatedPrivateAndReusedEmpty) {
  session_fakes::TempDir tmp;
  const std::string base = tmp.Path() + "/run";
  bool busy = false;
  std::variant<RunDir, std::string> first = OpenRunDir(base, 3, busy);
  ASSERT_TRUE(std::holds_alternative<RunDir>(first)) << std::get<std::string>(first);
  const RunDir dir = std::get<RunDir>(first);
  EXPECT_EQ(dir.path, base + "/node3");
  EXPECT_EQ(ModeOf(base), 0700u);
  EXPECT_EQ(ModeOf(dir.path), 0700u);

  // One run at a time on a node; another node is free.
  EXPECT_EQ(Refusal(base, 3), dir.path + ": node 3 is in use by another run");
  EXPECT_EQ(Refusal(base, 4), "opened");

  // What the call leaves, including a link to a file outside that must survive.
  const std::string outside = tmp.Path() + "/list.txt";
  std::ofstream(outside) << "keep me";
  std::ofstream(dir.path + "/TQDOOR.3") << "old";
  fs::create_directories(dir.path + "/CONF1");
  fs::create_symlink(outside, dir.path + "/CONF1/DIR1.TXT");
  close(dir.fd);
  chmod(dir.path.c_str(), 0755);  // loosened in between: made private again

  std::variant<RunDir, std::string> again = OpenRunDir(base, 3, busy);
  ASSERT_TRUE(std::holds_alternative<RunDir>(again)) << std::get<std::string>(again);
  close(std::get<RunDir>(again).fd);
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_EQ(ModeOf(dir.path), 0700u);
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST(RunDir, RefusesLinksFilesAndOtherUsersDirectories) {
  session_fakes::TempDir tmp;
  const std::string base = tmp.Path() + "/run";
  fs::create_directory(base);
  chmod(base.c_str(), 0700);
  const std::string elsewhere = tmp.Path() + "/elsewhere";
  fs::create_directory(elsewhere);

  fs::create_directory_symlink(elsewhere, base + "/node1");
  EXPECT_EQ(Refusal(base, 1), base + "/node1: refused as run directory: it is a symbolic link");
  std::ofstream(base + "/node2") << "";
  EXPECT_EQ(Refusal(base, 2), base + "/node2: refused as run directory: it is not a directory");
  const std::string linkedBase = tmp.Path() + "/linked";
  fs::create_directory_symlink(base, linkedBase);
  EXPECT_EQ(Refusal(linkedBase, 5),
            linkedBase + ": refused as run directory: it is a symbolic link");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A base others may write to (a shared /tmp) is refused and left as it is; one they may
  // only read is used as it is.
  const std::string shared = tmp.Path() + "/shared";
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  EXPECT_EQ(Refusal(shared, 1),
            shared + ": refused as run directory: other users may write to it (mode 1777)");
  EXPECT_EQ(ModeOf(shared), 01777u);
  EXPECT_FALSE(fs::exists(shared + "/node1"));
  chmod(shared.c_str(), 0755);
  EXPECT_EQ(Refusal(shared, 1), "opened");
  EXPECT_EQ(ModeOf(shared), 0755u);
  EXPECT_EQ(ModeOf(shared + "/node1"), 0700u);

  // Another user's directory: made so when we are root, else one of root's.
  std::string foreign = "/tmp";
  std::string owner = "0";
  if (geteuid() == 0) {
    foreign = tmp.Path() + "/foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    owner = "65534";
  }
  EXPECT_EQ(Refusal(foreign, 1), foreign + ": refused as run directory: it is owned by user " +
                                     owner + ", not by user " + std::to_string(geteuid()) +
                                     " who runs the door");
}

TEST(RunDir, BaseFromTheDescriptionOrTheRuntimeDirectory) {
  std::string problem;
  EXPECT_EQ(RunDirBase("/srv/run", problem), "/srv/run");
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(RunDirBase("", problem), "/run/user/1000/vorlix");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RunDirBase("", problem), "");
  EXPECT_EQ(
      problem,
      "no run directory: XDG_RUNTIME_DIR is not set; give run_dir in [bbs] of the BBS description");
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
