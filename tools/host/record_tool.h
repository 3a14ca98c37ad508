// `vorlix-host show FILE` and `vorlix-host set FILE Field=Value...`: the host's CONFIG.<n> and
// TQDOOR.<n> records shown and written field by field, by the names of their field tables.
#pragma once

int RunShow(int argc, char** argv);
int RunSet(int argc, char** argv);
