// vorlix-host: the door's companion for sysops and tests. Each command is a row of the table
// below; it receives the arguments from its own name on (argv[0] is the command).
#include <cstdio>
#include <cstring>

#include "tools/check_list.h"
#include "tools/demo.h"
#include "tools/list_commands.h"
#include "tools/record_tool.h"
#include "tools/serve.h"
#include "tools/spy.h"

namespace {

// Hands the command line to the command named by its first argument. main looks the name up in
// kCommands by exact match, and the handler's result becomes the exit code. Usage prints the same
// table, so a new row brings both the command and its help line.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Usage puts just the program's name in front, so each usage text has to begin with the command's
// name again; keep the two alike.
constexpr Command kCommands[] = {
    {"show", RunShow, "show FILE                  print every field of a CONFIG.<n> or TQDOOR.<n>"},
    {"set", RunSet, "set FILE Field=Value...    set fields (the record is created when missing)"},
    {"demo", RunDemo, "demo [--dir DIR] [--no-run] write the demo BBS and run the door on it here"},
    {"serve", RunServe, "serve [--port P] [--nodes N] [--bbs DIR]  a telnet host on loopback"},
    {"make-list", RunMakeList, "make-list --list LIST DIR...   write a file list from the files of the directories"},
    {"update-list", RunUpdateList, "update-list --list LIST DIR... append the files that are new since the list was written"},
    {"import-list", RunImportList, "import-list --list LIST [--dir DIR] FILES.BBS  a FILES.BBS in the lister's form"},
    {"check-list", checklist::RunCheckList, "check-list LIST             report every line the lister would misread"},
    {"spy", RunSpy, "spy PATH                   watch and drive a door's local screen (VORLIX_SPY=PATH)"},
};

int Usage() {
  std::fputs("usage: vorlix-host COMMAND ...\n", stderr);
  for (const Command& c : kCommands) std::fprintf(stderr, "  vorlix-host %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Handled ahead of the table, so the list of commands does not show it.
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("vorlix-host %s\n", VORLIX_VERSION);
    return 0;
  }
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "vorlix-host: unknown command '%s'\n", argv[1]);
  return Usage();
}
