// VORLIX_SCREEN_DUMP: the final local screen written as UTF-8 text when the program ends, for
// tests and bug reports. Written headless too.
#pragma once

#include <string>
#include <string_view>

namespace screen_dump {

// Writes `text` to `path` (created or truncated). Returns an empty string on success, otherwise
// what went wrong, for the log.
std::string Write(const std::string& path, std::string_view text);

// Registers the dump at program exit when VORLIX_SCREEN_DUMP names a file.
void StartFromEnvironment();

}  // namespace screen_dump
