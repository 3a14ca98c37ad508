// The sysop's terminal: shows the local screen (changed cells only, code page 437 as Unicode,
// 16 colours and blink, cursor) and turns the sysop's keys into PC keys. VORLIX_CONSOLE picks
// where (auto, tty, none); VORLIX_SCREEN_DUMP writes the final screen as text at exit.
#pragma once

#include <string_view>

namespace terminal_view {

void StartFromEnvironment();

enum class Console { Auto, Tty, None, Unknown };
Console ParseConsole(std::string_view setting);  // empty: Auto

// Whether the local screen goes to the sysop's terminal: `tty` always, `auto` when there is a
// terminal and it is not the caller's line, `none` never.
bool ShowOnTerminal(Console console, bool haveTerminal, bool terminalIsCallerLine);

}  // namespace terminal_view
