// The line forms of a file list as the lister reads them, written in one place for every list
// this program writes: a file line holds the name in columns 1-12, the size ending at column 21,
// the date MM-DD-YY in columns 24-31 and the description from column 34; a continuation line
// is 33 spaces and more description. Lines end in CR LF.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "lister/list_format.h"

namespace listline {

// The columns and widths are the door's own.
using listformat::kDateColumn;
using listformat::kDescriptionColumn;
using listformat::kDescriptionWidth;  // columns 34-78, what the lister shows of a description
using listformat::kEntryLines;        // the most lines the lister holds for one entry
using listformat::kLineEnd;
using listformat::kLineWidth;  // the most the lister keeps of a line
using listformat::kNameWidth;
using listformat::kSizeWidth;  // columns 14-21; 22 and 23 stay blank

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
