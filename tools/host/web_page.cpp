// The web page's files and HTML.
#include "tools/host/web_page.h"

#include <array>

#include "lister/config.h"
#include "lister/state.h"
#include "platform/cp437.h"
#include "tools/common/door_binary.h"

namespace fs = std::filesystem;

namespace {
constexpr std::array<WebAsset, 4> kAssets = {{
    {"/xterm.js", "xterm.js", "application/javascript"},
    {"/xterm.css", "xterm.css", "text/css"},
    {"/vorlix.js", "vorlix.js", "application/javascript"},
    {"/vorlix.css", "vorlix.css", "text/css"},
}};

constexpr std::string_view kTitleMark = "@TITLE@";

// The lines of a text file without their ends (CR LF or LF), one by one.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(CountedString& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view piece = text_.substr(at_, end - at_);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    line = piece.substr(0, CountedString::kMaxCapacity);
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

std::span<const WebAsset> WebAssets() { return kAssets; }

fs::path WebPageDir() {
  const fs::path program = ProgramDir();
  for (const fs::path& dir : {program / "web", program.parent_path() / "share" / "vorlix" / "web"})
    if (fs::exists(dir / kPageFile)) return dir;
  return {};
}

std::string BbsTitle(std::string_view configText) {
  LineReader lines(configText);
  ParseListerConfig([&lines](CountedString& line) { return lines.Next(line); });
  const std::string title = Config.titleText.Str();
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '@' && i + 3 < title.size() && (title[i + 1] == 'X' || title[i + 1] == 'x')) {
      i += 3;  // a colour code shows nothing
      continue;
    }
    out += cp437::ToUtf8(static_cast<uint8_t>(title[i]));
  }
  const size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
  return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

std::string PageHtml(std::string_view pageTemplate, std::string_view title) {
  const std::string escaped = HtmlEscaped(title.empty() ? "VORLIX" : title);
  std::string out;
  for (size_t at = 0;;) {
    size_t mark = pageTemplate.find(kTitleMark, at);
    out += pageTemplate.substr(at, mark - at);
    if (mark == std::string_view::npos) return out;
    out += escaped;
    at = mark + kTitleMark.size();
  }
}
