// Description text for file lists.
#include "tools/lists/desc_text.h"

#include <iconv.h>

#include <cerrno>

#include "tools/common/text_lines.h"

namespace desctext {

namespace {

// Turns a description into CP437 lines that fit a given width and number. DescriptionLines cuts
// the text at Ctrl-Z, converts it with ToCp437, then cleans and wraps it line by line. Conversion
// must come before wrapping: in CP437 a character is one byte, so the byte counts in Wrap and the
// TAB stops in CleanLine are columns.
constexpr char kEsc = 0x1B;
constexpr char kCtrlZ = 0x1A;

// The length of a valid UTF-8 sequence starting at `i`, 0 when there is none.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // C0, C1 and F5 to FF begin no valid sequence, so they give 0, as do stray continuation bytes.
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  // For a single byte at the very end this falls back to the byte itself, which avoids reading
  // past the text.
  const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
  // E0 followed by less than A0 is an overlong form, and ED followed by A0 or more is a surrogate.
  // The next test rules out overlong forms after F0 and values above U+10FFFF after F4.
  if (length == 3 && ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)))
    return 0;
  if (length == 4 && ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)))
    return 0;
  return length;
}

// One invalid byte makes the answer false for the whole text, which ToCp437 then leaves as it is.
// Plain ASCII is false too, as it needs no conversion.
bool IsUtf8WithNonAscii(std::string_view text) {
  bool nonAscii = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8Length(text, i);
    if (length == 0) return false;
    nonAscii = nonAscii || length > 1;
    i += length;
  }
  return nonAscii;
}

// The end of an ESC sequence starting at `i`: a CSI runs to its final byte, any other ESC takes
// the byte after it.
size_t EscapeEnd(std::string_view line, size_t i) {
  // ESC [ 1 ; 3 1 m is seven bytes and ends after the m. A sequence without its final byte takes
  // the rest of the line.
  if (i + 1 < line.size() && line[i + 1] == '[') {
    size_t j = i + 2;
    while (j < line.size() && !(line[j] >= 0x40 && line[j] <= 0x7E)) ++j;
    return j < line.size() ? j + 1 : j;
  }
  return i + 2 <= line.size() ? i + 2 : line.size();
}

// A line cut into pieces of at most `width` characters at the last space that fits.
void Wrap(const std::string& line, size_t width, std::vector<std::string>& out) {
  // The width must be at least 1, or a cut would not shorten the rest.
  std::string_view rest = line;
  while (rest.size() > width) {
    // Looks one character past the width, so a word that fits exactly stays whole: "HELLO WORLD"
    // at width 5 gives "HELLO" and "WORLD". Without a usable space the text is cut at the width.
    size_t cut = rest.substr(0, width + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = width;
    std::string_view piece = rest.substr(0, cut);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    out.emplace_back(piece);
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (!rest.empty()) out.emplace_back(rest);
}

}  // namespace

std::string ToCp437(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (!IsUtf8WithNonAscii(text)) return std::string(text);
  iconv_t converter = iconv_open("CP437//TRANSLIT", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // Leaves room for transliteration, which may write several characters for one.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // Success means that the input is used up. On an invalid or incomplete sequence the loop steps
    // over it and writes '?'; other errors end the conversion and keep what was written so far.
    if (iconv(converter, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A character iconv cannot place at all.
    size_t skip = Utf8Length(std::string_view(in, inLeft), 0);
    in += skip ? skip : 1;
    inLeft -= skip ? skip : 1;
    if (outLeft > 0) {
      *to++ = '?';
      --outLeft;
    }
  }
  iconv_close(converter);
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::string CleanLine(std::string_view line, bool fromArchive) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    // Unsigned, so CP437 bytes from 0x80 up are kept and not taken for control bytes.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == static_cast<unsigned char>(kEsc)) {
      i = EscapeEnd(line, i);
      continue;
    }
    if (c == '\t') {
      // Fills to the next multiple of 8 in the cleaned text: after 3 characters 5 spaces, after 8
      // another 8.
      out.append(8 - out.size() % 8, ' ');
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == '@' && fromArchive) {
      out += "(at)";
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> DescriptionLines(std::string_view text, bool fromArchive, size_t width,
                                          size_t maxLines) {
  if (size_t end = text.find(kCtrlZ); end != std::string_view::npos) text = text.substr(0, end);
  const std::string cp437 = ToCp437(text);
  std::vector<std::string> lines;
  // A run of blank lines becomes one, written when text follows it, so blank lines at the start
  // and end disappear.
  bool blankPending = false;
  for (std::string_view raw : textlines::AnyEndLines(cp437)) {
    std::string line = CleanLine(raw, fromArchive);
    if (line.empty()) {
      blankPending = !lines.empty();
      continue;
    }
    if (blankPending) lines.emplace_back();
    blankPending = false;
    Wrap(line, width, lines);
  }
  // The cut can leave a blank line last, which the loop below removes: "A", "", "B" with a limit
  // of 2 gives just "A".
  if (lines.size() > maxLines) lines.resize(maxLines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace desctext
