// The node's flag file FILEFLAG.<node>: 13-byte records of the names flagged for download,
// loaded into flaggedNames at start and written back at the normal end.
#pragma once

#include "platform/counted_string.h"

void LoadFlagFile();
void SaveFlagFile();
bool IsFlagged(const CountedString& name);
void UnflagName(const CountedString& name);
