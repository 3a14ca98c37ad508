// vorlix-launch: runs the door for one caller of a Linux BBS from the host's standard drop file
// and the sysop's BBS description, and hands the flagged files back to the host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/common/door_binary.h"
#include "tools/common/host_files.h"
#include "tools/launch/caller_line.h"
#include "tools/launch/check.h"
#include "tools/launch/description.h"
#include "tools/launch/door_run.h"
#include "tools/launch/dropfile.h"
#include "tools/launch/handoff.h"
#include "tools/launch/handoff_modes.h"
#include "tools/launch/log.h"
#include "tools/launch/options.h"
#include "tools/launch/run_files.h"
#include "tools/launch/rundir.h"
#include "tools/launch/screen_rows.h"

extern char** environ;

namespace {

// The launcher's own refusals; the door's exit codes pass through unchanged.
enum Exit {
  kUsage = 64,           // a wrong command line
  kBadDropFile = 65,     // the drop file cannot be read or used
  kNoDoor = 69,          // the door could not be started
  kRunDir = 73,          // the run directory was refused or could not be written
  kHandoffFailed = 74,   // the door ended normally but the flagged files could not be handed on
  kNodeBusy = 75,        // another run holds the node
  kNoConference = 77,    // the caller's level enters no conference
  kBadDescription = 78,  // the BBS description is wrong (or --check found a problem)
};

bool quietStderr = false;  // standard error is the caller's terminal: keep messages off it
std::string callerLine;    // the caller's line once known, for the refusal notice

int Refuse(int code, const std::string& text) {
  launchlog::Error(text);
  if (!launchlog::ToStderr() && !quietStderr)
    std::fprintf(stderr, "vorlix-launch: %s\n", text.c_str());
  if (code != 0 && !callerLine.empty()) TellCaller(callerLine, kRefusalNotice);
  return code;
}

// A warning for the sysop: in the log and on standard error.
void Warn(const std::string& text) {
  launchlog::Error(text);
  if (!launchlog::ToStderr() && !quietStderr)
    std::fprintf(stderr, "vorlix-launch: %s\n", text.c_str());
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

std::string ClockText(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &t);
  return text;
}

// A file that cannot be opened gives an empty string; HowItEnded relies on this to notice a drop
// record that is gone after the run.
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
    // Without the unsigned value, a signed char would put the bytes of UTF-8 letters below 0x20
    // and turn them into blanks.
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

std::vector<std::string> DoorEnvironment(const std::string& runDir, const std::string& line,
                                         const std::string& charset, const std::string& newSince) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("SYSTEM=") || entry.starts_with("VORLIX_DRIVE_") ||
        entry.starts_with("VORLIX_COM1=") || entry.starts_with("VORLIX_NEW_SINCE=") ||
        (line.starts_with("tcp:") && entry.starts_with("VORLIX_CONSOLE=auto")) ||
        (!charset.empty() && entry.starts_with("VORLIX_CHARSET=")))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("SYSTEM=C:\\");
  env.push_back("VORLIX_DRIVE_C=" + runDir);
  if (!line.empty()) env.push_back("VORLIX_COM1=" + line);
  if (!charset.empty()) env.push_back("VORLIX_CHARSET=" + charset);
  if (!newSince.empty()) env.push_back("VORLIX_NEW_SINCE=" + newSince);
  // A caller reached over TCP leaves the launcher's terminal to no one who reads it (a host's
  // pseudo-terminal in its socket mode): the door keeps its local screen to itself.
  const char* console = std::getenv("VORLIX_CONSOLE");
  if (line.starts_with("tcp:") && (console == nullptr || std::string_view(console) == "auto"))
    env.push_back("VORLIX_CONSOLE=none");
  return env;
}

// How the call ended, from the door's exit and the drop record it may have written back.
struct Ending {
  std::string text;
  bool normal = false;
};
Ending HowItEnded(const DoorEnd& end, const std::string& recordBefore,
                  const std::string& recordAfter) {
  if (end.signalled)
    return {std::string("the door was ended by signal ") + std::to_string(end.code) + " (" +
            strsignal(end.code) + ")"};
  if (end.code == 2) return {"the door ended with exit code 2: the access profile file is missing"};
  if (end.code != 0) return {"the door ended with exit code " + std::to_string(end.code)};
  if (recordAfter == recordBefore) return {"ended normally", true};
  DoorDropRecord record;
  if (recordAfter.size() != record.bytes.size())
    return {"cut short; the drop record was not written back whole"};
  std::memcpy(record.bytes.data(), recordAfter.data(), record.bytes.size());
  if (record.CarrierLost()) return {"carrier lost"};
  if (record.TimeLeft() <= 0) return {"time up"};
  return {"cut short: idle limit or sysop hang-up"};
}

// The call as the drop file, the options and the description decide it; a refusal's exit
// code when there is none to make.
std::optional<int> PlanCall(const LaunchOptions& o, const BbsDescription& d, const DropInfo& drop,
                            CallPlan& plan) {
  plan.node = o.node != 0 ? o.node : drop.node;
  if (plan.node < 1 || plan.node > 255)
    return Refuse(kBadDropFile, o.dropFile + ": names no node number from 1 to 255" +
                                    (drop.format == DropFormat::DorInfo
                                         ? " (hosts write DORINFO1.DEF on every node)"
                                         : "") +
                                    "; give --node");
  const std::string who = "node " + std::to_string(plan.node) + ": ";
  plan.conferences = VisibleConferences(d, drop.securityLevel);
  plan.privateVisible = PrivateVisible(d, drop.securityLevel);
  if (plan.conferences.empty())
    return Refuse(kNoConference, who + drop.realName + " (level " +
                                     std::to_string(drop.securityLevel) +
                                     ") may enter no conference of " + d.path);
  plan.startConference = plan.conferences.front()->number;
  if (o.conference != 0) {
    bool found = false;
    for (const ConferenceDescription* c : plan.conferences)
      found = found || c->number == o.conference;
    if (!found)
      return Refuse(kNoConference, who + "conference " + std::to_string(o.conference) +
                                       " is not one that " + drop.realName + " may enter");
    plan.startConference = o.conference;
  }
  plan.doorParams = o.params;
  return std::nullopt;
}

// The call's one line in the log.
std::string CallLine(const std::string& who, const DropInfo& drop, std::time_t start,
                     std::time_t stop, const Ending& ending, size_t flaggedNames,
                     const HandedOff& handed) {
  const FlaggedFiles& flagged = handed.flagged;
  std::string line = who + drop.realName;
  if (!drop.alias.empty() && drop.alias != drop.realName) line += " (" + drop.alias + ")";
  line += ", level " + std::to_string(drop.securityLevel) + ", on " +
          (drop.local ? "the local console" : drop.line) + ", " + ClockText(start) + " to " +
          ClockText(stop) + " (" + std::to_string(stop - start) + " s): " + ending.text + "; " +
          std::to_string(flaggedNames) + " flagged, " + std::to_string(flagged.paths.size()) +
          (handed.failed ? " to hand off, the hand-off failed" : " handed off");
  if (!flagged.unmatched.empty())
    line += ", " + std::to_string(flagged.unmatched.size()) + " unmatched";
  return line;
}

// The host's reading of drop files and line: the option's, else the description's, else generic.
const HostPreset& HostOf(const LaunchOptions& o, const BbsDescription& d) {
  return PresetOf(o.host.value_or(d.host.value_or(HostName::Generic)));
}

// Where the caller's line was named, for messages: "PATH:LINE: " or "--line: ".
std::string LineSource(const LaunchOptions& o, const DropInfo& drop) {
  if (drop.lineFrom == 0) return "--line: ";
  return o.dropFile + ":" + std::to_string(drop.lineFrom) + ": ";
}

// Local mode draws the sysop's screen on the controlling terminal: say so when there is none.
void WarnIfNoConsole() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    close(tty);
    return;
  }
  Warn("local mode, but this program has no controlling terminal: the sysop's screen is not shown");
}

// The drop file read as the host means it, the options applied, the line checked and the rows
// found; a refusal's exit code when the call cannot go on.
std::variant<DropInfo, int> ReadCall(const LaunchOptions& o, const BbsDescription& d,
                                     const HostPreset& host) {
  std::variant<DropInfo, std::string> read = ReadDropFile(o.dropFile, o.format, host);
  if (auto* problem = std::get_if<std::string>(&read)) return Refuse(kBadDropFile, *problem);
  DropInfo drop = std::get<DropInfo>(read);
  if (!o.line.empty()) drop.line = o.line, drop.local = false, drop.lineFrom = 0;
  if (!drop.local) callerLine = drop.line;
  if (std::string problem = LineProblem(drop.line); !problem.empty())
    return Refuse(kBadDropFile, LineSource(o, drop) + problem);
  if (drop.line == "stdio" && SameTerminal(STDERR_FILENO, STDIN_FILENO))
    quietStderr = true, launchlog::KeepOffStderr();
  if (drop.local) WarnIfNoConsole();
  drop.screenLength = CallerRows(drop.screenLength, drop.local ? "" : drop.line,
                                 o.rows != 0 ? o.rows : d.rows);
  return drop;
}

int Launch(const LaunchOptions& o, const BbsDescription& d) {
  const HostPreset& host = HostOf(o, d);
  std::variant<DropInfo, int> call = ReadCall(o, d, host);
  if (const int* refused = std::get_if<int>(&call)) return *refused;
  const DropInfo& drop = std::get<DropInfo>(call);
  const std::string charset = o.charset.empty() ? host.charset : o.charset;

  CallPlan plan;
  if (std::optional<int> refused = PlanCall(o, d, drop, plan)) return *refused;
  const std::string who = "node " + std::to_string(plan.node) + ": ";
  for (const std::string& problem : CheckPaths(d)) launchlog::Error(who + problem);

  std::string problem;
  const std::string base = RunDirBase(d.runDir, problem);
  if (base.empty()) return Refuse(kRunDir, who + problem);
  bool busy = false;
  std::variant<RunDir, std::string> opened = OpenRunDir(base, plan.node, busy);
  if (auto* refused = std::get_if<std::string>(&opened))
    return Refuse(busy ? kNodeBusy : kRunDir, *refused);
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
  DoorEnd end =
      RunDoor(door, args,
              DoorEnvironment(runDir.path, drop.local ? "" : drop.line, charset, NewSince(d, drop)),
              runDir.path, runDir.fd, [&](std::string_view line) {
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

// The log: the option's, else the usable description's, else syslog.
std::string LogTarget(const LaunchOptions& o, const DescriptionResult& description) {
  if (!o.log.empty()) return o.log;
  if (description.errors.empty() && !description.description.log.empty())
    return description.description.log;
  return "syslog";
}

// Where a refusal before the drop file is read reaches the caller: the line the options name,
// else standard output when the host left a terminal or socket there.
std::string LineBeforeTheDropFile(const LaunchOptions& o) {
  if (!o.line.empty()) return o.line;
  struct stat st {};
  if (isatty(STDOUT_FILENO) || (fstat(STDOUT_FILENO, &st) == 0 && S_ISSOCK(st.st_mode)))
    return "stdio";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  NoteInheritedDescriptors();
  PassSignalsToDoor();
  std::signal(SIGPIPE,
              SIG_IGN);  // a host that closed our standard error does not end the call's log
  ParsedOptions parsed = ParseLaunchOptions(argc, argv);
  if (parsed.stop) return *parsed.stop;
  const LaunchOptions& options = parsed.options;
  DescriptionResult description = ReadDescription(options.description);
  if (options.handoff) {
    description.description.handoffModes = *options.handoff;
    for (HandoffMode mode : *options.handoff)
      if (std::string missing = ModeNeeds(description.description, mode); !missing.empty())
        description.errors.push_back("--handoff: " + missing);
  }
  if (options.check) return PrintCheck(description, options.level) ? 0 : kBadDescription;
  if (std::string problem = launchlog::Open(LogTarget(options, description)); !problem.empty()) {
    std::fprintf(stderr, "vorlix-launch: %s\n", problem.c_str());
    return kUsage;
  }
  if (!description.errors.empty()) {
    callerLine = LineBeforeTheDropFile(options);
    for (const std::string& error : description.errors) Refuse(0, error);
    TellCaller(callerLine, kRefusalNotice);
    return kBadDescription;
  }
  return Launch(options, description.description);
}
