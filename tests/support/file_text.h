// A whole file's bytes, for tests that check what a program wrote.
#pragma once

#include <filesystem>
#include <string>

// The file's bytes as they are on disk; empty when it cannot be read.
std::string FileText(const std::filesystem::path& path);
