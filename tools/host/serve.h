// `vorlix-host serve [--port P] [--nodes N] [--bbs DIR]`: a small telnet host on loopback.
// Each caller gets a free node: its drop file is written, the door runs for it with the socket
// as its line, and a log line tells how the call ended.
#pragma once

int RunServe(int argc, char** argv);
