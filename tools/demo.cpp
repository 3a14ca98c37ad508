// The demo command.
#include "tools/demo.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo_bbs.h"
#include "tools/door_binary.h"
#include "tools/host_files.h"

namespace fs = std::filesystem;

namespace {
// Writes the demo BBS, runs the door on it as a child process in this terminal, and lists the
// names in the flag file afterwards. RunDemo reads the arguments by hand and stops with the usage
// at the first one it does not know. Its default directory is relative to where the command is
// started.
int Usage() {
  std::fputs("usage: vorlix-host demo [--dir DIR] [--no-run]\n", stderr);
  return 2;
}

void ShowFlagFile(const fs::path& path) {
  if (!fs::exists(path)) {
    std::printf("\nNothing is flagged: there is no flag file %s.\n", path.c_str());
    return;
  }
  std::printf("\nThe flag file for the host is %s. It holds:\n", path.c_str());
  const std::vector<std::string> names = ReadFlagFileNames(path);
  for (const std::string& name : names) std::printf("  %s\n", name.c_str());
  if (names.empty()) std::printf("  (no names)\n");
}
}  // namespace

int RunDemo(int argc, char** argv) {
  std::string dir = "build/demo";
  bool run = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "--no-run") == 0) {
      run = false;
    } else {
      return Usage();
    }
  }
  std::error_code error;
  fs::create_directories(dir, error);
  // The child changes directory before the door starts, so the path given to it must be absolute.
  const fs::path root = fs::absolute(dir);
  WriteDemoBbs(root.string(), true);
  std::printf("Demo BBS written to %s\n", root.c_str());
  if (!run) return 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("The demo runs the door in this terminal; start it from a terminal.\n", stderr);
    return 1;
  }

  const std::string door = DoorBinary();
  pid_t pid = fork();
  if (pid == 0) {
    std::string drive = "VORLIX_DRIVE_C=" + root.string();
    putenv(const_cast<char*>("SYSTEM=C:\\BBS"));
    // putenv keeps the pointer itself, so drive has to live until execl replaces the process.
    putenv(drive.data());
    putenv(const_cast<char*>("VORLIX_CONSOLE=tty"));
    fs::current_path(root / "DOOR");
    execl(door.c_str(), door.c_str(), "1", "100", static_cast<char*>(nullptr));
    // Reached only when execl failed, since on success it does not return.
    std::perror(door.c_str());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ShowFlagFile(root / "BBS" / "FILEFLAG.1");
  // A door ended by a signal has no exit code of its own and is reported as 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
