// The orderly end of a session cut short: capture closed, time left stored, the drop record
// written back for the host, output drained, the port closed with the line kept up.
#pragma once

void EndSession();
