// The loopback telnet host.
#include "tools/host/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lister/flag_record.h"
#include "session/records.h"
#include "tools/host/demo_bbs.h"
#include "tools/common/door_binary.h"
#include "tools/common/options.h"
#include "tools/common/time_stamp.h"

namespace fs = std::filesystem;

namespace {

struct Node {
  pid_t pid = 0;  // 0: free
  std::chrono::steady_clock::time_point started;
  DoorDropRecord dropAtStart;
};

constexpr char kCommand[] = "serve";
constexpr char kUsage[] =
    "usage: vorlix-host serve [--port P] [--nodes N] [--bbs DIR] [--charset cp437|utf8]\n"
    "\n"
    "A telnet host on 127.0.0.1: each caller gets a free node and the door runs for them on the\n"
    "BBS in DIR (the demo BBS is written there when it has none). A log line on standard output\n"
    "tells how each call ended.\n"
    "\n"
    "  --port P       the port to listen on, 0-65535; 0 picks a free one (default 2323)\n"
    "  --nodes N      how many callers at once, 1-255 (default 4)\n"
    "  --bbs DIR      the BBS (default $XDG_DATA_HOME/vorlix/demo, else ~/.local/share/vorlix/demo)\n"
    "  --charset CS   what the callers' terminals speak: cp437 (the default; DOS-style terminal\n"
    "                 programs) or utf8 (telnet in a UTF-8 terminal, as most Linux terminals are)\n";

volatile sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path DropPath(const fs::path& bbs, int node) { return bbs / "BBS" / "NODES" / ("TQDOOR." + std::to_string(node)); }
fs::path FlagPath(const fs::path& bbs, int node) { return bbs / "BBS" / ("FILEFLAG." + std::to_string(node)); }

DoorDropRecord LoadDrop(const fs::path& path) {
  DoorDropRecord drop;
  std::string bytes = ReadAll(path);
  for (size_t i = 0; i < bytes.size() && i < drop.bytes.size(); ++i) drop.bytes[i] = static_cast<uint8_t>(bytes[i]);
  return drop;
}

std::string FieldText(const DoorDropRecord& drop, const FieldInfo& field) {
  switch (field.kind) {
    case FieldKind::String:
      return "\"" + drop.GetString(field.offset, field.room).Str() + "\"";
    case FieldKind::Byte:
      return std::to_string(drop.GetByte(field.offset));
    case FieldKind::Bool:
      return drop.GetBool(field.offset) ? "1" : "0";
    case FieldKind::Int32:
      return std::to_string(drop.GetInt32(field.offset));
    case FieldKind::Real:
      return std::to_string(drop.GetReal(field.offset));
  }
  return {};
}

// One line of the log, time-stamped.
void Log(const std::string& line) {
  std::printf("%s %s\n", time_stamp::Now().c_str(), line.c_str());
  std::fflush(stdout);
}

std::string FlaggedNames(const fs::path& path) {
  std::string names;
  for (const std::string& name : flag_record::Names(ReadAll(path))) {
    if (!names.empty()) names += ',';
    names += name;
  }
  return names.empty() ? "-" : names;
}

void LogCall(const fs::path& bbs, int node, Node& slot, int status) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - slot.started);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  DoorDropRecord after = LoadDrop(DropPath(bbs, node));
  std::string changed;
  for (const FieldInfo& field : DoorDropRecord::Fields()) {
    std::string before = FieldText(slot.dropAtStart, field), now = FieldText(after, field);
    if (before != now) changed += " " + std::string(field.name) + "=" + now;
  }
  Log("node " + std::to_string(node) + " exit " + std::to_string(code) + " seconds " +
      std::to_string(seconds.count()) + " flagged " + FlaggedNames(FlagPath(bbs, node)) + " changed" +
      (changed.empty() ? " -" : changed));
}

void StartDoor(const fs::path& bbs, int node, int socket, const std::string& charset, Node& slot) {
  WriteDemoNode(bbs.string(), node);
  WriteDemoDropFile(bbs.string(), node, false, "Caller " + std::to_string(node));
  std::error_code ignored;
  fs::remove(FlagPath(bbs, node), ignored);
  slot.dropAtStart = LoadDrop(DropPath(bbs, node));
  slot.started = std::chrono::steady_clock::now();
  const std::string door = DoorBinary();
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    dup2(socket, 3);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    std::string nodeText = std::to_string(node);
    setenv("SYSTEM", "C:\\BBS", 1);
    setenv("VORLIX_DRIVE_C", bbs.c_str(), 1);
    setenv("VORLIX_COM1", "telnet:3", 1);
    setenv("VORLIX_CONSOLE", "none", 1);
    setenv("VORLIX_CHARSET", charset.c_str(), 1);
    if (chdir((bbs / "DOOR").c_str()) != 0) _exit(126);
    execl(door.c_str(), door.c_str(), nodeText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  slot.pid = pid;
}

// Logs and frees the node of every door that has ended.
void ReapFinished(const fs::path& bbs, std::vector<Node>& slots) {
  int status;
  pid_t done;
  while ((done = waitpid(-1, &status, WNOHANG)) > 0)
    for (size_t n = 1; n < slots.size(); ++n)
      if (slots[n].pid == done) {
        LogCall(bbs, static_cast<int>(n), slots[n], status);
        slots[n].pid = 0;
      }
}

}  // namespace

int RunServe(int argc, char** argv) {
  static const option kOptions[] = {{"port", required_argument, nullptr, 'p'},
                                    {"nodes", required_argument, nullptr, 'n'},
                                    {"bbs", required_argument, nullptr, 'b'},
                                    {"charset", required_argument, nullptr, 'c'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  long port = 2323, nodes = 4;
  std::string dir, charset = "cp437";
  StartOptions();
  for (int got; (got = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    std::optional<long> number;
    switch (got) {
      case 'p':
        if (!(number = OptionNumber(kCommand, "port", 0, 65535))) return kUsageExit;
        port = *number;
        break;
      case 'n':
        if (!(number = OptionNumber(kCommand, "nodes", 1, 255))) return kUsageExit;
        nodes = *number;
        break;
      case 'b':
        dir = optarg;
        break;
      case 'c':
        charset = optarg;
        if (charset != "cp437" && charset != "utf8")
          return Refuse(kCommand, "--charset expects cp437 or utf8, not '" + charset + "'");
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      default:
        return RefuseOption(kCommand, got, argv);
    }
  }
  if (optind < argc) return Refuse(kCommand, std::string("unexpected argument '") + argv[optind] + "'");
  if (dir.empty()) dir = DefaultDemoDir();
  if (dir.empty()) return Refuse(kCommand, "neither XDG_DATA_HOME nor HOME is set: name the BBS with --bbs DIR");
  const fs::path bbs = fs::absolute(dir);
  if (!fs::exists(bbs / "BBS" / "CONFCFG.1")) WriteDemoBbs(bbs.string(), false);

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
    std::fprintf(stderr, "vorlix-host serve: cannot listen on 127.0.0.1:%ld: %s\n", port, std::strerror(errno));
    return 1;
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Log("serving " + bbs.string() + " on 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + " with " +
      std::to_string(nodes) + " nodes, charset " + charset);

  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, RequestStop);
  signal(SIGTERM, RequestStop);
  std::vector<Node> slots(static_cast<size_t>(nodes) + 1);
  while (!stopRequested) {
    pollfd fd{listener, POLLIN, 0};
    poll(&fd, 1, 100);
    ReapFinished(bbs, slots);
    if (!(fd.revents & POLLIN)) continue;
    int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) continue;
    ReapFinished(bbs, slots);  // a door that ended since the poll frees its node for this caller
    int free = 0;
    for (int n = 1; n <= nodes && free == 0; ++n)
      if (slots[n].pid == 0) free = n;
    if (free == 0) {
      static const char busy[] = "\r\nAll nodes are busy. Please call again in a few minutes.\r\n";
      send(caller, busy, sizeof busy - 1, MSG_NOSIGNAL);
      Log("refused a caller: all " + std::to_string(nodes) + " nodes busy");
    } else {
      StartDoor(bbs, free, caller, charset, slots[free]);
    }
    close(caller);
  }
  for (int n = 1; n <= nodes; ++n)
    if (slots[n].pid != 0) kill(slots[n].pid, SIGHUP);
  for (int n = 1; n <= nodes; ++n) {
    int status;
    if (slots[n].pid != 0 && waitpid(slots[n].pid, &status, 0) == slots[n].pid) LogCall(bbs, n, slots[n], status);
  }
  return 0;
}
