// vorlix-launch: runs the door for one caller of a Linux BBS from the host's standard drop file
// and the sysop's BBS description, and hands the flagged files back to the host.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/door_binary.h"
#include "tools/common/host_files.h"
#include "tools/launch/check.h"
#include "tools/launch/description.h"
#include "tools/launch/door_run.h"
#include "tools/launch/dropfile.h"
#include "tools/launch/handoff.h"
#include "tools/launch/handoff_modes.h"
#include "tools/launch/log.h"
#include "tools/launch/run_files.h"
#include "tools/launch/rundir.h"

extern char** environ;

namespace {

// The launcher's own refusals; the door's exit codes pass through unchanged.
enum Exit {
  kUsage = 64,          // a wrong command line
  kBadDropFile = 65,    // the drop file cannot be read or used
  kNoDoor = 69,         // the door could not be started
  kRunDir = 73,         // the run directory was refused or could not be written
  kHandoffFailed = 74,  // the door ended normally but the flagged files could not be handed on
  kNodeBusy = 75,       // another run holds the node
  kNoConference = 77,   // the caller's level enters no conference
  kBadDescription = 78, // the BBS description is wrong (or --check found a problem)
};

constexpr const char* kDefaultDescription = "/etc/vorlix/vorlix-bbs.ini";

const char* kUsageText =
    "usage: vorlix-launch [OPTION]... DROPFILE\n"
    "       vorlix-launch --check [--level N] [--bbs FILE]\n"
    "Runs the VORLIX door for the caller a BBS describes in DROPFILE (DOOR32.SYS, DOOR.SYS or\n"
    "DORINFOn.DEF) and hands the flagged files back.\n"
    "\n"
    "  -b, --bbs=FILE         the BBS description (default /etc/vorlix/vorlix-bbs.ini)\n"
    "  -f, --format=FORMAT    the drop file's format: door32, doorsys or dorinfo\n"
    "                         (default: from its name and content)\n"
    "  -n, --node=N           the node number, 1 to 255 (default: from the drop file)\n"
    "  -l, --line=LINE        the caller's line: stdio, fd:N, telnet:N or tty:PATH\n"
    "                         (default: as the drop file says)\n"
    "  -c, --conference=N     the conference to start in (default: the lowest the caller may enter)\n"
    "  -p, --params=WORDS     the door parameters (default LIST; LIST 3 lists area 3,\n"
    "                         LIST PRIVATE the private list)\n"
    "      --charset=SET      cp437 (default) or utf8: what the caller's terminal speaks\n"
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

struct Options {
  std::string description = kDefaultDescription;
  std::optional<DropFormat> format;
  int node = 0;
  std::string line;
  int conference = 0;
  std::string params = "LIST";
  std::string charset;
  std::optional<std::vector<HandoffMode>> handoff;
  std::string log = "syslog";
  bool check = false;
  std::optional<int> level;
  std::string dropFile;
};

bool quietStderr = false;  // standard error is the caller's terminal: keep messages off it

int Refuse(int code, const std::string& text) {
  launchlog::Error(text);
  if (!launchlog::ToStderr() && !quietStderr) std::fprintf(stderr, "vorlix-launch: %s\n", text.c_str());
  return code;
}

std::optional<int> Number(const char* text, int low, int high) {
  int value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || stop == text || value < low || value > high) return std::nullopt;
  return value;
}

// The highest descriptor a caller's line "fd:N" or "telnet:N" may name.
constexpr int kHighestDescriptor = 1048575;

bool ValidLine(const std::string& line) {
  if (line == "stdio") return true;
  if (line.starts_with("tty:")) return line.size() > 4 && line[4] == '/';
  for (const char* prefix : {"fd:", "telnet:"})
    if (line.starts_with(prefix)) return Number(line.c_str() + std::strlen(prefix), 0, kHighestDescriptor).has_value();
  return false;
}

// Parses the command line; returns an exit code when the run stops here.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  enum { kCharset = 1000, kLog, kCheck, kLevel, kHandoff };
  static const option longOptions[] = {
      {"bbs", required_argument, nullptr, 'b'},      {"format", required_argument, nullptr, 'f'},
      {"node", required_argument, nullptr, 'n'},     {"line", required_argument, nullptr, 'l'},
      {"conference", required_argument, nullptr, 'c'}, {"params", required_argument, nullptr, 'p'},
      {"charset", required_argument, nullptr, kCharset}, {"log", required_argument, nullptr, kLog},
      {"check", no_argument, nullptr, kCheck},       {"level", required_argument, nullptr, kLevel},
      {"handoff", required_argument, nullptr, kHandoff},
      {"help", no_argument, nullptr, 'h'},           {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  auto bad = [](const std::string& text) {
    std::fprintf(stderr, "vorlix-launch: %s\nTry 'vorlix-launch --help'.\n", text.c_str());
    return kUsage;
  };
  int c;
  opterr = 0;
  while ((c = getopt_long(argc, argv, ":b:f:n:l:c:p:hV", longOptions, nullptr)) != -1) {
    switch (c) {
      case 'b': o.description = optarg; break;
      case 'f':
        o.format = FormatFromName(optarg);
        if (!o.format) return bad(std::string("--format: expected door32, doorsys or dorinfo, found '") + optarg + "'");
        break;
      case 'n':
        if (auto n = Number(optarg, 1, 255)) o.node = *n;
        else return bad(std::string("--node: expected a node number from 1 to 255, found '") + optarg + "'");
        break;
      case 'l':
        o.line = optarg;
        if (!ValidLine(o.line))
          return bad("--line: expected stdio, fd:N, telnet:N or tty:PATH, found '" + o.line + "'");
        break;
      case 'c':
        if (auto n = Number(optarg, 1, 255)) o.conference = *n;
        else return bad(std::string("--conference: expected a conference number from 1 to 255, found '") + optarg + "'");
        break;
      case 'p':
        o.params = optarg;
        if (o.params.empty() || o.params.size() > 255) return bad("--params: expected 1 to 255 characters");
        break;
      case kCharset:
        o.charset = optarg;
        if (o.charset != "cp437" && o.charset != "utf8") return bad("--charset: expected cp437 or utf8, found '" + o.charset + "'");
        break;
      case kLog:
        o.log = optarg;
        if (o.log.empty()) return bad("--log: expected syslog, stderr or a file");
        break;
      case kHandoff: {
        auto modes = ParseHandoffModes(optarg);
        if (auto* error = std::get_if<std::string>(&modes)) return bad("--handoff: " + *error);
        o.handoff = std::get<std::vector<HandoffMode>>(modes);
        break;
      }
      case kCheck: o.check = true; break;
      case kLevel:
        if (auto n = Number(optarg, 0, 65535)) o.level = *n;
        else return bad(std::string("--level: expected a security level from 0 to 65535, found '") + optarg + "'");
        break;
      case 'h': std::fputs(kUsageText, stdout); return 0;
      case 'V': std::puts("vorlix-launch " VORLIX_VERSION); return 0;
      case ':': return bad(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: return bad(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (o.level && !o.check) return bad("--level goes with --check");
  if (o.check) {
    if (optind != argc) return bad("--check takes no drop file");
    return std::nullopt;
  }
  if (optind + 1 != argc) return bad(optind == argc ? "expected the drop file's path" : "expected one drop file");
  o.dropFile = argv[optind];
  return std::nullopt;
}

bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

std::string ClockText(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &t);
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line of the door's standard error (already UTF-8) for the log: control bytes as blanks.
std::string LogText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\r') continue;
    text += b < 0x20 || b == 0x7F ? ' ' : c;
  }
  return text;
}

// The door's VORLIX_NEW_SINCE: the caller's last new-files scan as MM-DD-YY, when the sysop
// turned the marker on and the drop file gives the date; empty otherwise.
std::string NewSince(const BbsDescription& d, const DropInfo& drop) {
  if (!d.newSinceLastCall || !drop.lastNewFilesScan) return "";
  char text[16];
  const DropDate& date = *drop.lastNewFilesScan;
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", date.month, date.day, date.year % 100);
  return text;
}

std::vector<std::string> DoorEnvironment(const std::string& runDir, const std::string& line, const std::string& charset,
                                         const std::string& newSince) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("SYSTEM=") || entry.starts_with("VORLIX_DRIVE_") || entry.starts_with("VORLIX_COM1=") ||
        entry.starts_with("VORLIX_NEW_SINCE=") || (!charset.empty() && entry.starts_with("VORLIX_CHARSET=")))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("SYSTEM=C:\\");
  env.push_back("VORLIX_DRIVE_C=" + runDir);
  if (!line.empty()) env.push_back("VORLIX_COM1=" + line);
  if (!charset.empty()) env.push_back("VORLIX_CHARSET=" + charset);
  if (!newSince.empty()) env.push_back("VORLIX_NEW_SINCE=" + newSince);
  return env;
}

// How the call ended, from the door's exit and the drop record it may have written back.
struct Ending {
  std::string text;
  bool normal = false;
};
Ending HowItEnded(const DoorEnd& end, const std::string& recordBefore, const std::string& recordAfter) {
  if (end.signalled) return {std::string("the door was ended by signal ") + std::to_string(end.code) + " (" + strsignal(end.code) + ")"};
  if (end.code == 2) return {"the door ended with exit code 2: the access profile file is missing"};
  if (end.code != 0) return {"the door ended with exit code " + std::to_string(end.code)};
  if (recordAfter == recordBefore) return {"ended normally", true};
  DoorDropRecord record;
  if (recordAfter.size() != record.bytes.size()) return {"cut short; the drop record was not written back whole"};
  std::memcpy(record.bytes.data(), recordAfter.data(), record.bytes.size());
  if (record.CarrierLost()) return {"carrier lost"};
  if (record.TimeLeft() <= 0) return {"time up"};
  return {"cut short: idle limit or sysop hang-up"};
}

// The call as the drop file, the options and the description decide it; a refusal's exit
// code when there is none to make.
std::optional<int> PlanCall(const Options& o, const BbsDescription& d, const DropInfo& drop, CallPlan& plan) {
  plan.node = o.node != 0 ? o.node : drop.node;
  if (plan.node < 1 || plan.node > 255)
    return Refuse(kBadDropFile, o.dropFile + ": names no node number from 1 to 255; give --node");
  const std::string who = "node " + std::to_string(plan.node) + ": ";
  for (const char* prefix : {"fd:", "telnet:"}) {
    if (!drop.line.starts_with(prefix)) continue;
    const char* number = drop.line.c_str() + std::strlen(prefix);
    const std::optional<int> fd = Number(number, 0, kHighestDescriptor);
    if (!fd || fcntl(*fd, F_GETFD) < 0)
      return Refuse(kBadDropFile, who + "the caller's line " + drop.line + " names descriptor " + number +
                                      ", which this program did not inherit");
  }
  plan.conferences = VisibleConferences(d, drop.securityLevel);
  plan.privateVisible = PrivateVisible(d, drop.securityLevel);
  if (plan.conferences.empty())
    return Refuse(kNoConference, who + drop.realName + " (level " + std::to_string(drop.securityLevel) +
                                     ") may enter no conference of " + d.path);
  plan.startConference = plan.conferences.front()->number;
  if (o.conference != 0) {
    bool found = false;
    for (const ConferenceDescription* c : plan.conferences) found = found || c->number == o.conference;
    if (!found)
      return Refuse(kNoConference, who + "conference " + std::to_string(o.conference) + " is not one that " +
                                       drop.realName + " may enter");
    plan.startConference = o.conference;
  }
  plan.doorParams = o.params;
  return std::nullopt;
}

// The call's one line in the log.
std::string CallLine(const std::string& who, const DropInfo& drop, std::time_t start, std::time_t stop,
                     const Ending& ending, size_t flaggedNames, const HandedOff& handed) {
  const FlaggedFiles& flagged = handed.flagged;
  std::string line = who + drop.realName;
  if (!drop.alias.empty() && drop.alias != drop.realName) line += " (" + drop.alias + ")";
  line += ", level " + std::to_string(drop.securityLevel) + ", on " + (drop.local ? "the local console" : drop.line) +
          ", " + ClockText(start) + " to " + ClockText(stop) + " (" + std::to_string(stop - start) + " s): " +
          ending.text + "; " + std::to_string(flaggedNames) + " flagged, " + std::to_string(flagged.paths.size()) +
          (handed.failed ? " to hand off, the hand-off failed" : " handed off");
  if (!flagged.unmatched.empty()) line += ", " + std::to_string(flagged.unmatched.size()) + " unmatched";
  return line;
}

int Launch(const Options& o, const BbsDescription& d) {
  std::variant<DropInfo, std::string> read = ReadDropFile(o.dropFile, o.format);
  if (auto* problem = std::get_if<std::string>(&read)) return Refuse(kBadDropFile, *problem);
  DropInfo drop = std::get<DropInfo>(read);
  if (!o.line.empty()) drop.line = o.line, drop.local = false;
  if (drop.line == "stdio" && SameTerminal(STDERR_FILENO, STDIN_FILENO)) quietStderr = true;

  CallPlan plan;
  if (std::optional<int> refused = PlanCall(o, d, drop, plan)) return *refused;
  const std::string who = "node " + std::to_string(plan.node) + ": ";
  for (const std::string& problem : CheckPaths(d)) launchlog::Error(who + problem);

  std::string problem;
  const std::string base = RunDirBase(d.runDir, problem);
  if (base.empty()) return Refuse(kRunDir, who + problem);
  bool busy = false;
  std::variant<RunDir, std::string> opened = OpenRunDir(base, plan.node, busy);
  if (auto* refused = std::get_if<std::string>(&opened)) return Refuse(busy ? kNodeBusy : kRunDir, *refused);
  const RunDir runDir = std::get<RunDir>(opened);
  try {
    WriteRunFiles(runDir.path, d, drop, plan);
  } catch (const std::exception& e) {
    return Refuse(kRunDir, who + e.what());
  }
  if (PendingSignal() != 0) return Refuse(0, who + "the caller hung up before the door started");

  const std::string recordBefore = ReadAll(DropRecordPath(runDir.path, plan.node));
  std::vector<std::string> args = {std::to_string(plan.node)};
  if (plan.privateVisible) args.push_back("0");  // the launcher has already checked the level
  const std::string door = d.door.empty() ? DoorBinary() : d.door;
  const std::time_t start = std::time(nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(drop.minutesLeft);
  std::string doorSaid;  // the last line of the door's standard error
  DoorEnd end = RunDoor(door, args,
                        DoorEnvironment(runDir.path, drop.local ? "" : drop.line, o.charset, NewSince(d, drop)),
                        runDir.path,
                        [&](std::string_view line) {
                          doorSaid = LogText(line);
                          launchlog::Error(who + "door: " + doorSaid);
                        });
  const std::time_t stop = std::time(nullptr);
  if (!end.started) return Refuse(kNoDoor, who + door + ": " + end.problem);

  Ending ending = HowItEnded(end, recordBefore, ReadAll(DropRecordPath(runDir.path, plan.node)));
  // A start-up refusal of the door ends it as orderly as a caller's quit: say what it said.
  if (ending.normal && !doorSaid.empty()) ending.text += " (the door said: " + doorSaid + ")";
  const std::vector<std::string> names = ReadFlagFileNames(FlagFilePath(runDir.path, plan.node));
  HandedOff handed;
  if (ending.normal && !names.empty())
    handed = HandOff(d, plan, names, {who, drop.local ? "" : drop.line, drop.userNumber, deadline});
  launchlog::Info(CallLine(who, drop, start, stop, ending, names.size(), handed));
  close(runDir.fd);
  if (end.signalled) return 128 + end.code;
  if (end.code == 0 && handed.failed) return kHandoffFailed;
  return end.code;
}

}  // namespace

int main(int argc, char** argv) {
  PassSignalsToDoor();
  std::signal(SIGPIPE, SIG_IGN);  // a host that closed our standard error does not end the call's log
  Options options;
  if (std::optional<int> stop = ParseOptions(argc, argv, options)) return *stop;
  if (!options.check)
    if (std::string problem = launchlog::Open(options.log); !problem.empty()) {
      std::fprintf(stderr, "vorlix-launch: %s\n", problem.c_str());
      return kUsage;
    }

  DescriptionResult description = ReadDescription(options.description);
  if (options.handoff) {
    description.description.handoffModes = *options.handoff;
    for (HandoffMode mode : *options.handoff)
      if (std::string missing = ModeNeeds(description.description, mode); !missing.empty())
        description.errors.push_back("--handoff: " + missing);
  }
  if (options.check) return PrintCheck(description, options.level) ? 0 : kBadDescription;
  if (!description.errors.empty()) {
    for (const std::string& error : description.errors) Refuse(0, error);
    return kBadDescription;
  }
  return Launch(options, description.description);
}
