// The scan prompt: one status line with the keys, the position, the scan mode and the
// conference; one key carries out one command and returns to the scan loop.
#pragma once

#include <cstdint>

void ScanPrompt();
// Clears both screens, draws the title bar and starts the page again at `blocksRead`.
void PageRestart(int32_t blocksRead);
