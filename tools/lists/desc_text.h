// Description text made fit for a file list: UTF-8 converted to code page 437 (iconv), ANSI
// sequences taken out, TABs and other control bytes made spaces, and the lines wrapped at word
// boundaries to the room the lister gives a description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desctext {

// Text that is valid UTF-8 and holds non-ASCII characters, converted to code page 437; a
// character without a CP437 form becomes its nearest spelling or "?". Any other text is taken
// as code page 437 already and returned as it is.
std::string ToCp437(std::string_view text);
// One line of CP437 text with ESC sequences removed, TABs expanded, other controls (and DEL)
// as spaces, trailing blanks dropped. With `fromArchive`, every "@" is written "(at)": an
// archive's text comes from whoever packed it, and "@" starts the door's colour codes.
std::string CleanLine(std::string_view line, bool fromArchive);
// A description (lines separated by LF, CR LF or CR; a Ctrl-Z ends it) as list lines of at
// most `width` characters: long lines wrapped at spaces, blank lines at the start and end
// dropped, runs of blank lines kept as one, at most `maxLines` lines.
std::vector<std::string> DescriptionLines(std::string_view text, bool fromArchive, size_t width,
                                          size_t maxLines);

}  // namespace desctext
