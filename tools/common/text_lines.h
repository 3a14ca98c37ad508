// A text's lines as views into it, by the two rules the host's files are read with: LF ends a
// line (a CR before it is no part of the line), or CR LF, LF and a CR alone each end one. A
// last line without an end counts; nothing after the last end is no line.
#pragma once

#include <string_view>
#include <vector>

namespace textlines {

std::vector<std::string_view> LfLines(std::string_view text);
std::vector<std::string_view> AnyEndLines(std::string_view text);

}  // namespace textlines
