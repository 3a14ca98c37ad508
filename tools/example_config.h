// The example VORLIX.CFG (docs/examples/VORLIX.CFG), built into vorlix-host for the demo BBS.
#pragma once

extern const char kExampleListerConfig[];
