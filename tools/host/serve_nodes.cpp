// serve's node table and its log.
#include "tools/host/serve_nodes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lister/flag_record.h"
#include "tools/common/door_binary.h"
#include "tools/common/time_stamp.h"
#include "tools/host/demo_bbs.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, with no error raised, so callers cannot
// tell a missing file from an empty one.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path DropPath(const fs::path& bbs, int node) {
  return bbs / "BBS" / "NODES" / ("TQDOOR." + std::to_string(node));
}
fs::path FlagPath(const fs::path& bbs, int node) {
  return bbs / "BBS" / ("FILEFLAG." + std::to_string(node));
}

// Copies no more than the record holds: a longer file is cut, and a short or missing one leaves
// the remaining bytes as a fresh record has them.
DoorDropRecord LoadDrop(const fs::path& path) {
  DoorDropRecord drop;
  std::string bytes = ReadAll(path);
  for (size_t i = 0; i < bytes.size() && i < drop.bytes.size(); ++i)
    drop.bytes[i] = static_cast<uint8_t>(bytes[i]);
  return drop;
}

// LogCall compares these texts as well as printing them, so a Real that changes only past the
// sixth decimal counts as unchanged: 1.0000001 and 1.0 both give "1.000000".
std::string FieldText(const DoorDropRecord& drop, const FieldInfo& field) {
  switch (field.kind) {
    case FieldKind::String: return "\"" + drop.GetString(field.offset, field.room).Str() + "\"";
    case FieldKind::Byte: return std::to_string(drop.GetByte(field.offset));
    case FieldKind::Bool: return drop.GetBool(field.offset) ? "1" : "0";
    case FieldKind::Int32: return std::to_string(drop.GetInt32(field.offset));
    case FieldKind::Real: return std::to_string(drop.GetReal(field.offset));
  }
  return {};
}

std::string FlaggedNames(const fs::path& path) {
  std::string names;
  for (const std::string& name : flag_record::Names(ReadAll(path))) {
    if (!names.empty()) names += ',';
    names += name;
  }
  return names.empty() ? "-" : names;
}

// In the child: the door on `node` with its line on descriptor 3 and nothing else open.
[[noreturn]] void ExecDoor(const fs::path& bbs, int node, int lineFd, const CallerLine& line,
                           const std::string& door) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);  // serve waits for its signals blocked
  // Ignored signals stay ignored across exec, and the serve loop ignores SIGPIPE, so the defaults
  // are put back before the door starts.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  // Must come before close_range, which closes everything from 4 up, including the descriptor the
  // line was copied from. Standard error stays serve's own.
  dup2(lineFd, 3);
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  close_range(4, ~0U, 0);  // no other caller's line, listener or event descriptor
  std::string nodeText = std::to_string(node);
  setenv("SYSTEM", "C:\\BBS", 1);
  setenv("VORLIX_DRIVE_C", bbs.c_str(), 1);
  setenv("VORLIX_COM1", line.com.c_str(), 1);
  setenv("VORLIX_CONSOLE", "none", 1);
  setenv("VORLIX_CHARSET", line.charset.c_str(), 1);
  // _exit leaves without flushing stdio buffers copied from serve, which would print its pending
  // output twice. The log shows 126 for a missing directory and 127 for a failed exec.
  if (chdir((bbs / "DOOR").c_str()) != 0) _exit(126);
  execl(door.c_str(), door.c_str(), nodeText.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

void ServeLog(const std::string& line) {
  std::printf("%s %s\n", time_stamp::Now().c_str(), line.c_str());
  std::fflush(stdout);
}

// One slot more than there are nodes, so node numbers index directly: 4 nodes make 5 slots, and
// Count() gives 4.
NodeTable::NodeTable(fs::path bbs, int nodes)
    : bbs_(std::move(bbs)), slots_(static_cast<size_t>(nodes) + 1) {}

int NodeTable::FreeNode() const {
  for (int n = 1; n <= Count(); ++n)
    if (slots_[n].pid == 0) return n;
  return 0;
}

// `node` must come from FreeNode: neither its range nor its being free is checked here.
bool NodeTable::Start(int node, int lineFd, const CallerLine& line) {
  WriteDemoNode(bbs_.string(), node);
  WriteDemoDropFile(bbs_.string(), node, false, "Caller " + std::to_string(node));
  std::error_code ignored;
  // A flag file left by the node's previous call would otherwise be logged as this caller's.
  fs::remove(FlagPath(bbs_, node), ignored);
  Node& slot = slots_[node];
  // Taken after the drop file is written and before the fork, so LogCall sees only what changed
  // during the call.
  slot.dropAtStart = LoadDrop(DropPath(bbs_, node));
  slot.started = std::chrono::steady_clock::now();
  const std::string door = DoorBinary();
  pid_t pid = fork();
  if (pid == 0) ExecDoor(bbs_, node, lineFd, line, door);
  if (pid < 0) {
    // Kept, -1 would hold the node for good and stand for every process at the hang-up.
    ServeLog("could not start the door on node " + std::to_string(node) + ": " +
             std::strerror(errno));
    return false;
  }
  slot.pid = pid;
  return true;
}

void NodeTable::ReapFinished() {
  int status;
  pid_t done;
  // Several ended doors can share one SIGCHLD, so this loops until waitpid has none left to
  // report.
  while ((done = waitpid(-1, &status, WNOHANG)) > 0)
    for (int n = 1; n <= Count(); ++n)
      if (slots_[n].pid == done) {
        LogCall(n, status);
        // Freed only after logging, since the next Start on this node overwrites the files and
        // snapshot LogCall reads.
        slots_[n].pid = 0;
      }
}

void NodeTable::HangUpAll() {
  // Every door is signalled before any is waited for, so they shut down side by side. Free slots
  // are skipped because kill with pid 0 would signal serve's own process group.
  for (int n = 1; n <= Count(); ++n)
    if (slots_[n].pid != 0) kill(slots_[n].pid, SIGHUP);
  for (int n = 1; n <= Count(); ++n) {
    int status;
    if (slots_[n].pid != 0 && waitpid(slots_[n].pid, &status, 0) == slots_[n].pid)
      LogCall(n, status);
    slots_[n].pid = 0;
  }
}

void NodeTable::LogCall(int node, int status) {
  const Node& slot = slots_[node];
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  slot.started);
  // A door ended by a signal is logged as 128 plus its number: SIGHUP, 1, gives 129.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  DoorDropRecord after = LoadDrop(DropPath(bbs_, node));
  std::string changed;
  for (const FieldInfo& field : DoorDropRecord::Fields()) {
    std::string before = FieldText(slot.dropAtStart, field), now = FieldText(after, field);
    if (before != now) changed += " " + std::string(field.name) + "=" + now;
  }
  ServeLog("node " + std::to_string(node) + " exit " + std::to_string(code) + " seconds " +
           std::to_string(seconds.count()) + " flagged " + FlaggedNames(FlagPath(bbs_, node)) +
           " changed" + (changed.empty() ? " -" : changed));
}
