// Reading sz's progress messages: lines end in LF or CR, the file names as sz sends them
// (the last part of each path).
#include "tools/launch/sz_report.h"

#include <algorithm>
#include <vector>

#include "tools/common/text_lines.h"

namespace {

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string_view> MessageLines(std::string_view text) {
  std::vector<std::string_view> lines = textlines::AnyEndLines(text);
  std::erase_if(lines, [](std::string_view line) { return line.empty(); });
  return lines;
}

}  // namespace

std::string TransferAnnouncement(size_t files, uintmax_t bytes) {
  const uintmax_t kilobytes = (bytes + 1023) / 1024;
  return "Sending " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
         std::to_string(kilobytes) + " KB, start your ZMODEM download";
}

std::vector<bool> FilesSent(std::string_view messages, const std::vector<std::string>& paths,
                            bool szSucceeded) {
  enum class State { Waiting, Begun, Skipped };
  std::vector<State> state(paths.size(), State::Waiting);
  size_t next = 0;                // the first file sz has not begun
  size_t current = paths.size();  // the file sz is on
  for (std::string_view line : MessageLines(messages)) {
    if (line.starts_with("Sending: ")) {
      const std::string_view name = line.substr(9);
      for (size_t i = next; i < paths.size(); ++i) {
        if (BaseName(paths[i]) != name) continue;
        state[i] = State::Begun;
        current = i;
        next = i + 1;
        break;
      }
    } else if (line.starts_with("sz: skipped: ") && current < paths.size() &&
               line.substr(13) == paths[current]) {
      state[current] = State::Skipped;
    }
  }
  std::vector<bool> sent(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i)
    sent[i] = state[i] == State::Begun && (i != current || szSucceeded);
  return sent;
}
