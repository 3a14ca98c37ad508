// Where the door's binary is: next to vorlix-host, else on PATH.
#pragma once

#include <filesystem>
#include <string>

// The directory this program's binary is in; "" when it cannot be told.
std::filesystem::path ProgramDir();
std::string DoorBinary();
