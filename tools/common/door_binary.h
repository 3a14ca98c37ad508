// Where the door's binary is: next to vorlix-host, else on PATH.
#pragma once

#include <string>

std::string DoorBinary();
