// The scan loop: drives the reverse reader, writes each entry newest first in the forms of its
// block, stops at the scan prompt when the scan mode says the page is full, and ends after the
// end-of-list prompt or when the caller quits. It also fills the tag table.
#pragma once

#include "platform/counted_string.h"

void RunScanLoop();
// Writes a file line: its date header, column colours, flag mark, and a tag row.
void ShowFileLine(const CountedString& line);
