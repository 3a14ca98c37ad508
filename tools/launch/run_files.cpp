// Filling the run directory through the host-file writers.
#include "tools/launch/run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "session/records.h"
#include "tools/common/host_files.h"
#include "tools/launch/screen_rows.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProfile = "VLX";

// A failure to create the parent directory is not tested by itself, because the symlink then fails
// too and its error is the one reported. An entry already at `link` also throws, while a missing
// target does not.
void Link(const std::string& target, const fs::path& link) {
  std::error_code error;
  fs::create_directories(link.parent_path(), error);
  fs::create_symlink(target, link, error);
  if (error)
    throw std::runtime_error(link.string() + ": cannot link to " + target + ": " + error.message());
}

// A sysop's own file is passed on byte for byte; without one the text is built from the title,
// converted to code page 437, and the colours.
std::string ListerConfig(const BbsDescription& d) {
  if (d.listerConfig.empty()) return ListerConfigText(cp437::FromUtf8(d.title), d.colours);
  std::ifstream in(d.listerConfig, std::ios::binary);
  if (!in)
    throw std::runtime_error(d.listerConfig +
                             ": cannot read the lister's VORLIX.CFG: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ConferenceDir(int number) { return "C:\\CONF" + std::to_string(number) + "\\"; }

}  // namespace

// The pointers refer into the description, which must outlive the result. Areas follow the plan's
// conference order, with the private one last.
std::vector<const AreaDescription*> VisibleAreas(const BbsDescription& d, const CallPlan& plan) {
  std::vector<const AreaDescription*> areas;
  for (const ConferenceDescription* c : plan.conferences)
    for (const AreaDescription& a : c->areas) areas.push_back(&a);
  if (plan.privateVisible && d.privateArea) areas.push_back(&*d.privateArea);
  return areas;
}

// The launcher reads this file before and after the door runs and compares the two to tell how the
// call ended.
std::string DropRecordPath(const std::string& dir, int node) {
  return dir + "/TQDOOR." + std::to_string(node);
}
std::string FlagFilePath(const std::string& dir, int node) {
  return dir + "/FILEFLAG." + std::to_string(node);
}

// A throw leaves the files written so far in place.
void WriteRunFiles(const std::string& dir, const BbsDescription& d, const DropInfo& drop,
                   const CallPlan& plan) {
  const fs::path root(dir);
  const std::string node = std::to_string(plan.node);

  NodeConfigRecord config;
  config.SetConfCfgDir("C:\\");
  config.SetDropFileDir("C:");
  config.SetPrivateDir("C:\\PRIVATE");
  config.SetProfileInfoDir("C:\\ACP");
  config.SetCaptureDir("C:\\CAPTURE");
  // Port 1 goes with the VORLIX_COM1 variable, through which the launcher gives the door the
  // caller's line.
  config.SetComPort(1);
  config.SetBarForeground(15);
  config.SetBarBackground(1);
  config.SetPagedForeground(14);
  WriteHostRecord(root / ("CONFIG." + node), config);

  // Names from the drop file as the door shows them: UTF-8 becomes code page 437, bytes that
  // are not UTF-8 (a host that writes code page 437) stay as they are.
  DoorDropRecord record;
  record.SetUserName(cp437::FromUtf8(drop.realName));
  // An alias equal to the real name is dropped. Alias 'Zed' and location 'Oslo' give 'Zed, Oslo';
  // without an alias to show, just 'Oslo'.
  std::string info = drop.alias != drop.realName ? drop.alias : "";
  if (!drop.location.empty()) info += (info.empty() ? "" : ", ") + drop.location;
  record.SetUserInfo(cp437::FromUtf8(info));
  record.SetAccessProfile(kProfile);
  record.SetCurrentConference(plan.startConference);
  record.SetScreenLength(
      static_cast<uint8_t>(CallerRows(drop.screenLength, drop.local ? "" : drop.line, 0)));
  // Capped before narrowing to a byte: level 300 becomes 255, where a bare cast would give 44. The
  // conferences were already chosen by the uncapped level.
  record.SetSecurityLevel(static_cast<uint8_t>(std::min(drop.securityLevel, 255)));
  // Minutes become seconds: 45 is stored as 2700.
  record.SetTimeLeft(drop.minutesLeft * 60);
  record.SetStatusBarOn(true);
  record.SetGraphicsMode(drop.ansi ? "ANS" : "ASC");
  record.SetLocalMode(drop.local);
  record.SetConferenceDir(ConferenceDir(plan.startConference));
  record.SetDoorParams(plan.doorParams);
  record.SetPortSpeed(drop.speed);
  record.SetConferenceListNumber(1);
  WriteHostRecord(DropRecordPath(dir, plan.node), record);

  std::vector<ConfCfgLine> confcfg;
  std::vector<int> listed;
  for (const ConferenceDescription* c : plan.conferences) {
    confcfg.push_back({c->number, c->name, ConferenceDir(c->number)});
    listed.push_back(c->number);
    std::vector<FileAreaLine> areas;
    const fs::path confDir = root / ("CONF" + std::to_string(c->number));
    for (const AreaDescription& a : c->areas) {
      areas.push_back({a.number, ConferenceDir(c->number), fs::path(a.list).filename().string()});
      // The link is named by area number, not by the list's own file name, so a number repeated
      // within one conference makes the second link fail and throw.
      Link(a.list, confDir / ("DIR" + std::to_string(a.number) + ".TXT"));
    }
    WriteHostFile(confDir / ("CONFDATA." + node), ConfDataText(c->name, areas));
  }
  WriteHostFile(root / "CONFCFG.1", ConfCfgText(confcfg));
  WriteHostFile(root / "ACP" / (std::string(kProfile) + ".NFO"),
                AcpInfoText("the conferences this caller may enter", listed));
  if (plan.privateVisible && d.privateArea)
    Link(d.privateArea->list, root / "PRIVATE" / "DIR0.TXT");
  std::error_code error;
  fs::create_directories(root / "CAPTURE", error);
  WriteHostFile(root / "VORLIX.CFG", ListerConfig(d));
}
