// `vorlix-host demo [--dir DIR] [--no-run]`: writes the demo BBS and runs the door on it in
// local mode in this terminal; afterwards says where the flag file went and what it holds.
#pragma once

int RunDemo(int argc, char** argv);
