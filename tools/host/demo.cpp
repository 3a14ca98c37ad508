// The demo command.
#include "tools/host/demo.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/door_binary.h"
#include "tools/common/host_files.h"
#include "tools/common/options.h"
#include "tools/host/demo_bbs.h"

namespace fs = std::filesystem;

namespace {
constexpr char kCommand[] = "demo";
constexpr char kUsage[] =
    "usage: vorlix-host demo [--dir DIR] [--no-run]\n"
    "\n"
    "Writes a small demo BBS and runs the door on it in this terminal, as the sysop at the\n"
    "local keyboard; afterwards tells what the flag file for the host holds.\n"
    "\n"
    "  --dir DIR   where the demo BBS goes (default $XDG_DATA_HOME/vorlix/demo, else\n"
    "              ~/.local/share/vorlix/demo)\n"
    "  --no-run    only write the demo BBS\n";

void ShowFlagFile(const fs::path& path) {
  // No file and a file without names are told apart, as the two get different messages.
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
  // The letters d and n are codes for the switch below; the short options hold h alone, so -d is
  // refused as unknown.
  static const option kOptions[] = {{"dir", required_argument, nullptr, 'd'},
                                    {"no-run", no_argument, nullptr, 'n'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  std::string dir;
  bool run = true;
  StartOptions();
  for (int got; (got = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    switch (got) {
      case 'd': dir = optarg; break;
      case 'n': run = false; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      default: return RefuseOption(kCommand, got, argv);
    }
  }
  // optind now stands at the first argument that is no option, which this call refuses if there is
  // one. It prints the reason itself, so the exit code is all that is left to give.
  const std::optional<std::string> named = DemoDirFromOptions(kCommand, "--dir DIR", dir, argc,
                                                              argv);
  if (!named) return kUsageExit;
  dir = *named;
  std::error_code error;
  fs::create_directories(dir, error);
  // Checked here so that the user reads which directory failed, before WriteDemoBbs throws on it.
  if (error) {
    std::fprintf(stderr, "vorlix-host demo: cannot make the directory %s: %s\n", dir.c_str(),
                 error.message().c_str());
    return 1;
  }
  // Made absolute because the child changes directory before it starts the door.
  const fs::path root = fs::absolute(dir);
  WriteDemoBbs(root.string(), true);
  std::printf("Demo BBS written to %s\n", root.c_str());
  if (!run) return 0;
  // Tested after the writing, so the demo BBS is there even when the door cannot run.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("The demo runs the door in this terminal; start it from a terminal.\n", stderr);
    return 1;
  }

  const std::string door = DoorBinary();
  pid_t pid = fork();
  if (pid == 0) {
    std::string drive = "VORLIX_DRIVE_C=" + root.string();
    putenv(const_cast<char*>("SYSTEM=C:\\BBS"));
    // putenv stores the pointer and not a copy; drive stays alive until execl takes over.
    putenv(drive.data());
    putenv(const_cast<char*>("VORLIX_CONSOLE=tty"));
    fs::current_path(root / "DOOR");
    execl(door.c_str(), door.c_str(), "1", "100", static_cast<char*>(nullptr));
    std::perror(door.c_str());
    // _exit leaves out the exit handlers and output buffers that the child inherited from its
    // parent.
    _exit(127);
  }
  int status = 0;
  // The flag file is read after this wait, once the door has finished with it.
  waitpid(pid, &status, 0);
  ShowFlagFile(root / "BBS" / "FILEFLAG.1");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
