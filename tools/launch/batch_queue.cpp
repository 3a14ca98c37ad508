// Writing the batch queue: the text built by a pure function, then one replacing write.
#include "tools/launch/batch_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "tools/common/text_lines.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The section names the queue holds, upper-cased (the host compares them without case).
std::set<std::string> QueuedNames(const std::string& queue) {
  std::set<std::string> names;
  for (std::string_view line : textlines::LfLines(queue)) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '[' && line.back() == ']')
      names.insert(Upper(std::string(line.substr(first + 1, line.size() - first - 2))));
  }
  return names;
}

}  // namespace

std::string BatchQueuePath(const std::string& dataDir, int userNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "user/%04d.dnload", userNumber);
  return dataDir + (dataDir.ends_with('/') ? "" : "/") + name;
}

std::string AppendToQueue(const std::string& queue, const std::vector<QueuedFile>& files) {
  std::string text = queue;
  std::set<std::string> names = QueuedNames(queue);
  for (const QueuedFile& f : files) {
    if (!names.insert(Upper(f.name)).second) continue;
    text += "\n[" + f.name + "]\ndir=" + f.dirCode + "\n";
  }
  return text;
}

std::string AddToBatchQueue(const std::string& path, const std::vector<QueuedFile>& files) {
  std::string queue;
  mode_t mode = 0660;
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in >= 0) {
    struct stat st {};
    if (fstat(in, &st) == 0) mode = st.st_mode & 07777;
    char buffer[4096];
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
      queue.append(buffer, static_cast<size_t>(got));
    const int readErrno = errno;
    close(in);
    if (got < 0) return path + ": cannot read the batch queue: " + std::strerror(readErrno);
  } else if (errno != ENOENT) {
    return path + ": cannot read the batch queue: " + std::strerror(errno);
  }
  const std::string text = AppendToQueue(queue, files);
  const std::string temporary = path + ".vorlix-new";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (out < 0) return temporary + ": cannot write the batch queue: " + std::strerror(errno);
  fchmod(out, mode);
  const ssize_t wrote = write(out, text.data(), text.size());
  std::string problem;
  if (wrote != static_cast<ssize_t>(text.size()))
    problem = temporary + ": cannot write the batch queue: " +
              (wrote < 0 ? std::strerror(errno) : "short write");
  if (fsync(out) != 0 && problem.empty())
    problem = temporary + ": cannot write the batch queue: " + std::strerror(errno);
  if (close(out) != 0 && problem.empty())
    problem = temporary + ": cannot write the batch queue: " + std::strerror(errno);
  if (problem.empty() && rename(temporary.c_str(), path.c_str()) != 0)
    problem = path + ": cannot replace the batch queue: " + std::strerror(errno);
  if (!problem.empty()) unlink(temporary.c_str());
  return problem;
}
