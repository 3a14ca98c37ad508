// The node's flag file FILEFLAG.<node>: 13-byte records of the names flagged for download,
// loaded into flaggedNames at start and written back at the normal end.
#pragma once

#include <string_view>

#include "platform/counted_string.h"

void LoadFlagFile();
void SaveFlagFile();
bool IsFlagged(std::string_view name);
void UnflagName(const CountedString& name);
