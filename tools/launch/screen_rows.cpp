// Where the rows come from, in order; a terminal's size is asked of the caller's own line.
#include "tools/launch/screen_rows.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>

namespace {

// The descriptor of the caller's line when it is one this program holds.
int LineDescriptor(const std::string& line) {
  if (line == "stdio") return STDIN_FILENO;
  for (const char* prefix : {"fd:", "telnet:"}) {
    const std::string p = prefix;
    if (!line.starts_with(p)) continue;
    int fd = -1;
    auto [end, error] = std::from_chars(line.data() + p.size(), line.data() + line.size(), fd);
    return error == std::errc() && end == line.data() + line.size() ? fd : -1;
  }
  return -1;
}

int TerminalRows(const std::string& line) {
  const int fd = LineDescriptor(line);
  winsize size{};
  if (fd < 0 || !isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row >= kMinRows && size.ws_row <= kMaxRows ? size.ws_row : 0;
}

}  // namespace

int CallerRows(int dropRows, const std::string& line, int configured) {
  if (dropRows > 0) return dropRows;
  if (int rows = line.empty() ? 0 : TerminalRows(line); rows > 0) return rows;
  if (configured > 0) return configured;
  return line.empty() ? 23 : 24;
}
