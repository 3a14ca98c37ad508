// Reading VORLIX.CFG into the lister's configuration: a title and 14 colour codes, with
// comment lines.
#pragma once

#include "platform/dos.h"

// Reads the 15 values from an open text file into Config.
void ReadListerConfig(dos::TextFile& file);
// Start-up: "  VORLIX.CFG not found ! " and the end of the run when it is missing.
void LoadListerConfig();
