// The program's start-up order and the whole run: device layer, door session, lister.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

[[noreturn]] void RunLister();

// Argument 2: a decimal number from 0 to 255 sets the private area's minimum level.
std::optional<uint8_t> PrivateMinLevel(std::string_view argument);
