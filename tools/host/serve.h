// `vorlix-host serve [--port P] [--nodes N] [--bbs DIR] [--charset CS] [--web PORT]
// [--bind ADDR] [--per-address N]`: a small host for trying the door. Each caller, by telnet
// on loopback or from a browser on the web port, gets a free node: its drop file is written,
// the door runs for it with the connection as its line, and a log line tells how the call
// ended.
#pragma once

int RunServe(int argc, char** argv);
