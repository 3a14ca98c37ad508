// Descendants of the test process, found through the parent links in /proc.
#include "tests/support/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

namespace leftovers {

namespace {

struct ProcessInfo {
  pid_t parent = 0;
  char state = '?';
};

// A file under /proc/PID; empty when the process is gone (a read may then fail with ESRCH).
std::string ProcFile(pid_t pid, const char* name) {
  std::string text;
  int fd = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  return got < 0 ? std::string() : text;
}

// From /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
bool ReadStat(pid_t pid, ProcessInfo& info) {
  const std::string text = ProcFile(pid, "stat");
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  rest >> info.state >> info.parent;
  return !rest.fail();
}

std::map<pid_t, ProcessInfo> AllProcesses() {
  std::map<pid_t, ProcessInfo> all;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return all;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    ProcessInfo info;
    if (pid > 0 && *end == '\0' && ReadStat(static_cast<pid_t>(pid), info))
      all[static_cast<pid_t>(pid)] = info;
  }
  closedir(proc);
  return all;
}

}  // namespace

void BecomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<pid_t> LivingDescendants() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {}
  const pid_t self = getpid();
  const std::map<pid_t, ProcessInfo> all = AllProcesses();
  std::vector<pid_t> found;
  for (const auto& [pid, info] : all) {
    if (pid == self || info.state == 'Z' || info.state == 'X') continue;
    // Walk up the parent links; a cycle cannot occur, but a bound keeps a torn read harmless.
    pid_t up = info.parent;
    for (int depth = 0; depth < 64 && up > 1 && up != self; ++depth) {
      auto parent = all.find(up);
      up = parent == all.end() ? 0 : parent->second.parent;
    }
    if (up == self) found.push_back(pid);
  }
  return found;
}

std::string CommandLine(pid_t pid) {
  std::string text = ProcFile(pid, "cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void EndAll(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, nullptr, WNOHANG) == 0 || kill(pid, 0) == 0) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

std::string Describe(const std::vector<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) text += std::to_string(pid) + " " + CommandLine(pid) + "\n";
  return text;
}

}  // namespace leftovers
