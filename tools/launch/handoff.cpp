// Finding the flagged files and handing them on.
#include "tools/launch/handoff.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/lists/names_file.h"

namespace {

// Only ASCII letters change, whatever the locale, so names that differ in the case of an accented
// letter stay different.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// stat follows symbolic links, so a link to a regular file counts, while a directory or a dangling
// link does not.
bool RegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ALIAS -> real path from one list's side file (absent side file: nothing). A CR before the LF
// is taken off; lines without a name or an absolute path are passed over.
using Aliases = std::map<std::string, std::pair<std::string, const AreaDescription*>>;
// The map keeps pointers to the areas it was given, so these must outlive it.
void ReadNames(const AreaDescription& area, Aliases& aliases) {
  std::ifstream in(namesfile::PathFor(area.list), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  for (namesfile::Name& name : namesfile::Parse(text.str())) {
    if (!name.path.empty() && name.path.back() == '\r') name.path.pop_back();
    // emplace leaves an existing key alone: when two lists give the same alias, the area read
    // first wins.
    if (!name.listed.empty() && name.path.starts_with('/'))
      aliases.emplace(Upper(name.listed), std::make_pair(name.path, &area));
  }
}

// The file in `dir` whose name equals `name` but for case; empty when there is none.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  const std::string wanted = Upper(name);
  // Among names that differ only in case, the first regular file readdir returns is taken; a
  // directory of that name is passed over and the search goes on.
  while (dirent* entry = readdir(d)) {
    if (Upper(entry->d_name) != wanted) continue;
    const std::string path = dir + (dir.ends_with('/') ? "" : "/") + entry->d_name;
    if (RegularFile(path)) {
      found = path;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

// paths and areas grow together, so the same index in both describes one file; the area pointers
// are the caller's own.
FlaggedFiles ResolveFlaggedNames(const std::vector<std::string>& names,
                                 const std::vector<const AreaDescription*>& areas) {
  Aliases aliases;
  for (const AreaDescription* area : areas) ReadNames(*area, aliases);
  FlaggedFiles result;
  std::vector<std::string> done;
  for (const std::string& name : names) {
    const std::string key = Upper(name);
    // Comparing upper-cased keys makes "a.zip" after "A.ZIP" a repeat, so a name found nowhere is
    // also reported once.
    if (std::find(done.begin(), done.end(), key) != done.end()) continue;
    done.push_back(key);
    std::string path;
    const AreaDescription* from = nullptr;
    // An alias whose target is no longer a regular file falls through to the directory search.
    if (auto alias = aliases.find(key); alias != aliases.end() && RegularFile(alias->second.first))
      path = alias->second.first, from = alias->second.second;
    // The loop ends at the first area that has the file. A miss also sets `from`, but it is read
    // only once a path is found.
    for (size_t i = 0; path.empty() && i < areas.size(); ++i)
      if (!areas[i]->files.empty()) path = FindInDirectory(areas[i]->files, name), from = areas[i];
    if (path.empty()) {
      result.unmatched.push_back(name);
    } else {
      result.paths.push_back(path);
      result.areas.push_back(from);
    }
  }
  return result;
}

std::string AppendHandoffFile(const std::string& path, const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += p + "\n";
  // O_APPEND places the write at the file's current end, so what is already there stays.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return path + ": cannot open the hand-off file: " + std::strerror(errno);
  ssize_t written = write(fd, text.data(), text.size());
  std::string problem;
  if (written != static_cast<ssize_t>(text.size()))
    problem = path + ": cannot append to the hand-off file: " +
              (written < 0 ? std::strerror(errno) : "short write");
  // close can report a write error that came late; an earlier problem is kept in preference to it.
  if (close(fd) != 0 && problem.empty())
    problem = path + ": cannot append to the hand-off file: " + std::strerror(errno);
  return problem;
}

std::string RunHandoffCommand(const std::string& command, const std::vector<std::string>& args,
                              const std::vector<std::string>& paths, int timeoutSeconds) {
  std::vector<std::string> argv = {command};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), paths.begin(), paths.end());
  // These pointers reach into argv's strings, so argv must not change before execv, which needs
  // the closing null.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return command + ": cannot start the hand-off command: " + std::strerror(errno);
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(devnull, fd);
    // This comes after dup2, so the spare /dev/null descriptor goes too, along with whatever the
    // launcher had open.
    close_range(3, ~0U, 0);
    // An ignored signal stays ignored across execv, so the default is restored for the command.
    signal(SIGPIPE, SIG_DFL);
    execv(cargv[0], cargv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is what the
    // parent reads as a failed start.
    _exit(127);
  }
  // A pidfd turns readable when the child ends, which lets poll wait for it with a time limit: 60
  // seconds become 60000 ms.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd p = {pidfd, POLLIN, 0};
  int ready = pidfd >= 0 ? poll(&p, 1, timeoutSeconds * 1000) : 1;
  while (ready < 0 && errno == EINTR) ready = poll(&p, 1, timeoutSeconds * 1000);
  if (pidfd >= 0) close(pidfd);
  // Only a timeout leaves ready at 0. The child has not been reaped yet, so its pid cannot belong
  // to another process.
  if (ready == 0) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // Tested before the status, since a child killed above would otherwise be reported as ended by
  // signal 9.
  if (ready == 0)
    return command + ": the hand-off command did not end within " + std::to_string(timeoutSeconds) +
           " s and was killed";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    return command + ": the hand-off command could not be started";
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return command + ": the hand-off command ended with exit code " +
           std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return command + ": the hand-off command was ended by signal " +
           std::to_string(WTERMSIG(status));
  return "";
}
