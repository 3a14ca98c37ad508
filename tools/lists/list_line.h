// The line forms of a file list as the lister reads them, written in one place for every list
// this program writes: a file line holds the name in columns 1-12, the size ending at column 21,
// the date MM-DD-YY in columns 24-31 and the description from column 34; a continuation line
// is 33 spaces and more description. Lines end in CR LF.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace listline {

constexpr int kNameWidth = 12;
constexpr int kSizeWidth = 8;           // columns 14-21; 22 and 23 stay blank
constexpr int kDateColumn = 24;
constexpr int kDescriptionColumn = 34;
constexpr int kDescriptionWidth = 45;   // columns 34-78, what the lister shows of a description
constexpr int kLineWidth = 79;          // the most the lister keeps of a line
constexpr int kEntryLines = 100;        // the most lines the lister holds for one entry
constexpr std::string_view kLineEnd = "\r\n";

// A size in at most 8 columns: bytes up to 99,999,999, then whole K, M or G.
std::string SizeText(uint64_t bytes);
// A time as the list's date, MM-DD-YY, in local time.
std::string DateText(std::time_t when);
// A file line without its line end; the description is written as given.
std::string FileLine(std::string_view name, std::string_view size, std::string_view date,
                     std::string_view description);
// A continuation line without its line end.
std::string ContinuationLine(std::string_view text);

}  // namespace listline
