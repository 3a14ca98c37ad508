// vorlix-host: the door's companion for sysops and tests. Each command is a row of the table
// below; it receives the arguments from its own name on (argv[0] is the command).
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/common/options.h"
#include "tools/host/demo.h"
#include "tools/host/record_tool.h"
#include "tools/host/serve.h"
#include "tools/host/spy.h"
#include "tools/lists/check_list.h"
#include "tools/lists/list_commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

constexpr Command kCommands[] = {
    {"show", RunShow, "show FILE                  print every field of a CONFIG.<n> or TQDOOR.<n>"},
    {"set", RunSet, "set FILE Field=Value...    set fields (the record is created when missing)"},
    {"demo", RunDemo, "demo [--dir DIR] [--no-run] write the demo BBS and run the door on it here"},
    {"serve", RunServe,
     "serve [--port P] [--nodes N] [--bbs DIR] [--charset cp437|utf8]\n"
     "      [--web PORT [--bind ADDR] [--per-address N]]\n"
     "                             a telnet host on loopback, and a web page for browsers"},
    {"make-list", RunMakeList,
     "make-list --list LIST [--quiet] DIR...\n"
     "                             write a file list from the files of the directories"},
    {"update-list", RunUpdateList,
     "update-list --list LIST [--quiet] DIR...\n"
     "                             add the files that are new since the list was written"},
    {"import-list", RunImportList,
     "import-list --list LIST [--dir DIR] [--quiet] FILES.BBS\n"
     "                             a FILES.BBS in the lister's form"},
    {"check-list", checklist::RunCheckList,
     "check-list LIST            report every line the lister would misread"},
    {"spy", RunSpy,
     "spy PATH                   watch and drive a door's local screen (VORLIX_SPY=PATH)"},
};

void Usage(FILE* to) {
  std::fputs("usage: vorlix-host COMMAND [ARGUMENT]...\n       vorlix-host --help | --version\n\n",
             to);
  for (const Command& c : kCommands) std::fprintf(to, "  vorlix-host %s\n", c.usage);
  std::fputs("\n'vorlix-host COMMAND --help' tells more of a command. See vorlix-host(1).\n", to);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported, as in the door, rather
  // than killing the command halfway through a list.
  std::signal(SIGXFSZ, SIG_IGN);
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  StartOptions();
  for (int got; (got = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    if (got == 'h') {
      Usage(stdout);
      return 0;
    }
    if (got == 'V') {
      std::puts("vorlix-host " VORLIX_VERSION);
      return 0;
    }
    std::fprintf(stderr, "vorlix-host: unknown option '%s'\n", argv[optind - 1]);
    Usage(stderr);
    return kUsageExit;
  }
  if (optind >= argc) {
    Usage(stderr);
    return kUsageExit;
  }
  for (const Command& c : kCommands)
    if (std::strcmp(argv[optind], c.name) == 0) return c.run(argc - optind, argv + optind);
  std::fprintf(stderr, "vorlix-host: unknown command '%s'\n", argv[optind]);
  Usage(stderr);
  return kUsageExit;
}
