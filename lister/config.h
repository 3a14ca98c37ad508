// Reading VORLIX.CFG into the lister's configuration: a title and 14 colour codes, with
// comment lines.
#pragma once

#include <functional>

#include "platform/counted_string.h"
#include "platform/dos.h"

// Reads the 15 values from an open text file into Config.
void ReadListerConfig(dos::TextFile& file);
// Start-up: VORLIX.CFG from the current directory, else from the path in VORLIX_CFG;
// "  VORLIX.CFG not found ! " and the end of the run when neither is there.
void LoadListerConfig();

// The reading rules on their own: nextLine gives the file's lines one by one (without their
// ends, up to 255 characters) and returns false at the end of the file.
void ParseListerConfig(const std::function<bool(CountedString& line)>& nextLine);
