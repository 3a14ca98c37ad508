// The F command: names or patterns typed by the caller join the flag list; C alone clears it.
#pragma once

void FlagByName();
