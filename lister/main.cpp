// The door's entry: --help and --version answered on standard output; otherwise the simulated
// PC comes up, then the program runs as it was designed (node arguments as the host gives them).
#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "lister/lister.h"
#include "platform/platform.h"

namespace {
constexpr char kUsage[] =
    "usage: vorlix NODE [PRIVATE_MIN_LEVEL]\n"
    "       vorlix --help | --version\n"
    "\n"
    "A BBS door that lists the current conference's file lists newest first. The host BBS\n"
    "starts it for one caller on node NODE (1-255, decimal or $hex); PRIVATE_MIN_LEVEL\n"
    "(0-255) is the lowest security level that may list the sysop's private area.\n"
    "\n"
    "Environment:\n"
    "  SYSTEM                 the BBS directory as the host names it, e.g. C:\\BBS (required)\n"
    "  VORLIX_DRIVE_<letter>  the Linux directory a DOS drive letter stands for\n"
    "  VORLIX_COM<n>          COM port n: stdio, fd:N, telnet:N, tty:PATH or tcp:HOST:PORT\n"
    "  VORLIX_CHARSET         utf8 for a caller's UTF-8 terminal; default cp437\n"
    "  VORLIX_CFG             the VORLIX.CFG to read when the current directory has none\n"
    "  VORLIX_CONSOLE         auto, tty or none: where the sysop's local screen is shown\n"
    "  VORLIX_ROWS            rows of the local screen (default 25)\n"
    "  VORLIX_SCREEN_DUMP     a file that receives the final local screen at exit\n"
    "  VORLIX_SPY             a socket offering the local screen to vorlix-host spy\n"
    "\n"
    "See vorlix(1).\n";

// An argument of ours starts with "--"; anything else (even "-1") is the host's, for the door.
// Returns the exit code when the command line was ours.
int OwnOptions(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;
  switch (getopt_long(argc, argv, "+", kOptions, nullptr)) {
    case 'h': std::fputs(kUsage, stdout); return 0;
    case 'V': std::puts("vorlix " VORLIX_VERSION); return 0;
    default:
      std::fprintf(stderr, "vorlix: unknown option '%s'\nTry 'vorlix --help'.\n", argv[1]);
      return 2;
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) return OwnOptions(argc, argv);
  platform::Start(argc, argv);
  RunLister();
}
