// `vorlix-launch --check`: the description's errors and path problems on standard error, and on
// standard output what it describes, or what a caller of a given level would see.
#pragma once

#include <optional>

#include "tools/launch/description.h"

// True when the description is usable and every path it names is there.
bool PrintCheck(const DescriptionResult& result, std::optional<int> level);
