// The options table and one handler per option.
#include "tools/launch/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/launch/screen_rows.h"

namespace {

// Turns the command line into a LaunchOptions, or into an exit code when the run has to stop.
// ParseLaunchOptions drives getopt_long, gives each option to ApplyOption, checks the operands
// once the options are used up and settles the description's path last. The helpers report a
// mistake by returning its text, with an empty string for success, and the parser alone prints it
// and sets the exit code. getopt's globals optarg and optind carry the current value and the first
// operand between these steps, so their order matters.
constexpr const char* kDefaultDescription = "/etc/vorlix/vorlix-bbs.ini";
constexpr int kUsage = 64;
// The highest N taken in fd:N and telnet:N. ValidLine checks the number's form and range, not
// whether that descriptor is open.
constexpr int kHighestDescriptor = 1048575;

// Ranges and defaults are spelled out by hand here, so a change to a check in ApplyOption needs
// the same change in this text.
const char* kUsageText =
    "usage: vorlix-launch [OPTION]... DROPFILE\n"
    "       vorlix-launch --check [--level N] [--bbs FILE]\n"
    "Runs the VORLIX door for the caller a BBS describes in DROPFILE (DOOR32.SYS, DOOR.SYS or\n"
    "DORINFOn.DEF) and hands the flagged files back.\n"
    "\n"
    "  -b, --bbs=FILE         the BBS description (default $VORLIX_BBS, else\n"
    "                         /etc/vorlix/vorlix-bbs.ini)\n"
    "  -H, --host=HOST        how the BBS writes drop files and hands over the caller:\n"
    "                         synchronet, enigma, wwiv, mystic, talisman, maximus,\n"
    "                         magicka or generic (default: the description's host, else generic)\n"
    "  -f, --format=FORMAT    the drop file's format: door32, doorsys or dorinfo\n"
    "                         (default: from its name and content)\n"
    "  -n, --node=N           the node number, 1 to 255 (default: from the drop file)\n"
    "  -l, --line=LINE        the caller's line: stdio, fd:N, telnet:N, tty:PATH or\n"
    "                         tcp:HOST:PORT (default: as the drop file says)\n"
    "  -r, --rows=N           the caller's screen rows, 10 to 255, when neither the drop file\n"
    "                         nor the caller's terminal tells (default: the description's, else "
    "24)\n"
    "  -c, --conference=N     the conference to start in (default: the lowest the caller may "
    "enter)\n"
    "  -p, --params=WORDS     the door parameters (default LIST; LIST 3 lists area 3,\n"
    "                         LIST PRIVATE the private list)\n"
    "      --charset=SET      cp437 (default) or utf8: what the caller's terminal speaks\n"
    "      --handoff=MODES    where flagged files go, in place of the description's handoff:\n"
    "                         file, command, zmodem, synchronet-batch, separated by commas\n"
    "      --log=TARGET       syslog (default), stderr, or a file to append to\n"
    "      --check            check the description and every path it names, show what\n"
    "                         callers see, and stop\n"
    "      --level=N          with --check: show what a caller of security level N sees\n"
    "  -h, --help             show this help and stop\n"
    "  -V, --version          show the version and stop\n"
    "\n"
    "Exit codes: the door's own (0 for every orderly end), or 64 wrong command line, 65 bad\n"
    "drop file, 69 door not started, 73 run directory refused, 74 hand-off failed, 75 node in\n"
    "use, 77 no conference for the caller, 78 bad BBS description. See vorlix-launch(1).\n";

// Codes for options without a short letter. They start at 1000, above any character value, so they
// cannot collide with the letters in ApplyOption's switch.
enum { kCharset = 1000, kLog, kCheck, kLevel, kHandoff };

// With a null flag pointer, getopt_long returns the last field, so a long option and its short
// letter reach the same case. A new entry also needs a case in ApplyOption, whose default accepts
// a code without storing anything. The entry of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"bbs", required_argument, nullptr, 'b'},
    {"host", required_argument, nullptr, 'H'},
    {"format", required_argument, nullptr, 'f'},
    {"node", required_argument, nullptr, 'n'},
    {"line", required_argument, nullptr, 'l'},
    {"rows", required_argument, nullptr, 'r'},
    {"conference", required_argument, nullptr, 'c'},
    {"params", required_argument, nullptr, 'p'},
    {"charset", required_argument, nullptr, kCharset},
    {"log", required_argument, nullptr, kLog},
    {"check", no_argument, nullptr, kCheck},
    {"level", required_argument, nullptr, kLevel},
    {"handoff", required_argument, nullptr, kHandoff},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

std::string Found(const std::string& what, const char* arg) {
  return what + ", found '" + arg + "'";
}

// A number option into `out`; the refusal text when it is not one in range.
std::string NumberOption(const char* arg, int low, int high, const char* what, int& out) {
  // On a refusal `out` keeps its old value.
  if (std::optional<int> n = NumberIn(arg, low, high)) {
    out = *n;
    return "";
  }
  return Found(what, arg);
}

// Applies one option's value; the refusal text, empty when it is good.
std::string ApplyOption(int c, const char* arg, LaunchOptions& o) {
  switch (c) {
    case 'b': o.description = arg; return "";
    case 'H':
      // The assignment leaves the optional empty for an unknown name, and that emptiness is what
      // the next line tests.
      o.host = HostFromName(arg);
      return o.host ? "" : Found(std::string("--host: expected ") + HostNames(), arg);
    case 'f':
      o.format = FormatFromName(arg);
      return o.format ? "" : Found("--format: expected door32, doorsys or dorinfo", arg);
    case 'n':
      // The range starts at 1 because 0 in the field means the option was not given, and the
      // launcher then takes the drop file's node.
      return NumberOption(arg, 1, 255, "--node: expected a node number from 1 to 255", o.node);
    case 'r':
      return NumberOption(arg, kMinRows, kMaxRows, "--rows: expected the screen rows, 10 to 255",
                          o.rows);
    case 'l':
      o.line = arg;
      // The value is stored before it is checked, which is harmless because a refusal ends the
      // run.
      return ValidLine(o.line)
                 ? ""
                 : Found("--line: expected stdio, fd:N, telnet:N, tty:PATH or tcp:HOST:PORT", arg);
    case 'c':
      return NumberOption(arg, 1, 255, "--conference: expected a conference number from 1 to 255",
                          o.conference);
    case 'p':
      o.params = arg;
      // An empty value is refused rather than read as the default: LIST stays in place only when
      // the option is absent.
      return o.params.empty() || o.params.size() > 255 ? "--params: expected 1 to 255 characters"
                                                       : "";
    case kCharset:
      o.charset = arg;
      return o.charset == "cp437" || o.charset == "utf8"
                 ? ""
                 : Found("--charset: expected cp437 or utf8", arg);
    case kLog: o.log = arg; return o.log.empty() ? "--log: expected syslog, stderr or a file" : "";
    case kHandoff: {
      // Only the mode names are parsed here. Whether the description holds what each mode needs is
      // checked in main, after the description has been read.
      auto modes = ParseHandoffModes(arg);
      if (auto* problem = std::get_if<std::string>(&modes)) return "--handoff: " + *problem;
      o.handoff = std::get<std::vector<HandoffMode>>(modes);
      return "";
    }
    case kCheck: o.check = true; return "";
    case kLevel: {
      // Level 0 is a valid request, so the number goes through a local and the optional is set
      // only on success; an empty optional means no --level was given.
      int level = 0;
      std::string problem =
          NumberOption(arg, 0, 65535, "--level: expected a security level from 0 to 65535", level);
      if (problem.empty()) o.level = level;
      return problem;
    }
    default: return "";
  }
}

// The operands after the options; the refusal text, empty when they fit.
std::string CheckOperands(int argc, char** argv, LaunchOptions& o) {
  // These checks need the finished option loop: --level may come before --check, and GNU
  // getopt_long moves operands behind the options unless POSIXLY_CORRECT is set. With 'DOOR.SYS
  // --node 3', optind ends at DOOR.SYS.
  if (o.level && !o.check) return "--level goes with --check";
  if (o.check) return optind != argc ? "--check takes no drop file" : "";
  if (optind + 1 != argc)
    return optind == argc ? "expected the drop file's path" : "expected one drop file";
  o.dropFile = argv[optind];
  return "";
}

}  // namespace

std::optional<int> NumberIn(const char* text, int low, int high) {
  int value = 0;
  const char* end = text + std::strlen(text);
  // from_chars skips no blanks and takes no plus sign, and it reports an error for empty text or a
  // number too large for int. Comparing stop with end refuses trailing characters: '12a' stops at
  // the 'a'.
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || stop == text || value < low || value > high)
    return std::nullopt;
  return value;
}

bool ValidLine(const std::string& line) {
  if (line == "stdio") return true;
  // The path must be absolute: 'tty:/dev/ttyS0' passes, 'tty:ttyS0' does not.
  if (line.starts_with("tty:")) return line.size() > 4 && line[4] == '/';
  if (line.starts_with("tcp:")) {
    // The last colon starts the port, so a host may itself contain colons. It must lie beyond
    // index 4 to leave a host of at least one character: 'tcp:bbs:23' has it at 7 and passes,
    // while 'tcp::23' (4) and 'tcp:23' (3) are refused.
    const size_t colon = line.rfind(':');
    return colon > 4 && NumberIn(line.c_str() + colon + 1, 1, 65535).has_value();
  }
  for (const char* prefix : {"fd:", "telnet:"})
    if (line.starts_with(prefix))
      return NumberIn(line.c_str() + std::strlen(prefix), 0, kHighestDescriptor).has_value();
  return false;
}

// Relies on getopt's process-wide state and does not reset optind, so it is meant to run once per
// process. An empty `stop` in the result means the options are ready for use.
ParsedOptions ParseLaunchOptions(int argc, char** argv) {
  ParsedOptions parsed;
  LaunchOptions& o = parsed.options;
  auto bad = [&](const std::string& text) {
    std::fprintf(stderr, "vorlix-launch: %s\nTry 'vorlix-launch --help'.\n", text.c_str());
    parsed.stop = kUsage;
    return parsed;
  };
  int c;
  // Silences getopt's own messages so that `bad` words every refusal. The leading colon in the
  // option string makes a missing value come back as ':' instead of '?', which keeps the two
  // mistakes apart.
  opterr = 0;
  while ((c = getopt_long(argc, argv, ":b:H:f:n:l:r:c:p:hV", kLongOptions, nullptr)) != -1) {
    // Acts as soon as it is met: mistakes after --help go unseen, but one before it is still
    // refused first.
    if (c == 'h' || c == 'V') {
      if (c == 'h') std::fputs(kUsageText, stdout);
      else std::puts("vorlix-launch " VORLIX_VERSION);
      parsed.stop = 0;
      return parsed;
    }
    if (c == ':') return bad(std::string("option '") + argv[optind - 1] + "' needs a value");
    if (c == '?') return bad(std::string("unknown option '") + argv[optind - 1] + "'");
    if (std::string problem = ApplyOption(c, optarg, o); !problem.empty()) return bad(problem);
  }
  if (std::string problem = CheckOperands(argc, argv, o); !problem.empty()) return bad(problem);
  // An empty --bbs= counts as not given, and an empty VORLIX_BBS as unset; both fall through to
  // the next choice.
  if (o.description.empty()) {
    const char* fromEnvironment = std::getenv("VORLIX_BBS");
    o.description = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                           : kDefaultDescription;
  }
  return parsed;
}
