// The sysop's terminal: shows the local screen (changed cells only, code page 437 as Unicode,
// 16 colours and blink, cursor) and turns the sysop's keys into PC keys. VORLIX_CONSOLE picks
// where (auto, tty, none); VORLIX_SCREEN_DUMP writes the final screen as text at exit.
#pragma once

namespace terminal_view {

void StartFromEnvironment();

}  // namespace terminal_view
