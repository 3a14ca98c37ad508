// Showing a BBS description as the launcher reads it.
#include "tools/launch/check.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/launch/rundir.h"

namespace {

std::string AreaNumbers(const ConferenceDescription& c) {
  std::string text;
  for (const AreaDescription& a : c.areas)
    text += (text.empty() ? "" : " ") + std::to_string(a.number);
  return text;
}

void PrintArea(const char* indent, const std::string& label, const AreaDescription& a) {
  std::printf("%s%s: %s%s%s\n", indent, label.c_str(), a.list.c_str(),
              a.files.empty() ? "" : ", files in ", a.files.c_str());
}

void PrintMode(const BbsDescription& d, HandoffMode mode) {
  switch (mode) {
    case HandoffMode::File:
      std::printf("flagged files: appended to %s\n", d.handoffFile.c_str());
      break;
    case HandoffMode::Command:
      std::printf("flagged files: given to %s", d.handoffCommand.c_str());
      for (const std::string& a : d.handoffArgs) std::printf(" %s", a.c_str());
      std::printf(" PATH...\n");
      break;
    case HandoffMode::Zmodem: {
      const std::string sz = FindProgram(d.sz.empty() ? "sz" : d.sz);
      std::printf("flagged files: sent to the caller with ZMODEM by %s\n",
                  sz.empty() ? "(no sz found)" : sz.c_str());
      break;
    }
    case HandoffMode::SynchronetBatch:
      std::printf("flagged files: added to the caller's batch queue in %s/user\n",
                  d.synchronetData.c_str());
      break;
  }
}

}  // namespace

bool PrintCheck(const DescriptionResult& result, std::optional<int> level) {
  const BbsDescription& d = result.description;
  for (const std::string& error : result.errors) std::fprintf(stderr, "%s\n", error.c_str());
  const std::vector<std::string> problems = CheckPaths(d);
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!result.errors.empty()) return false;

  if (level) {
    const std::vector<const ConferenceDescription*> visible = VisibleConferences(d, *level);
    std::printf("A caller of level %d sees:\n", *level);
    if (visible.empty()) std::printf("  no conference: the launcher refuses the call\n");
    for (const ConferenceDescription* c : visible) {
      std::printf("  conference %d \"%s\": areas %s%s\n", c->number, c->name.c_str(),
                  AreaNumbers(*c).c_str(),
                  c == visible.front() ? " (the call starts here, in the last area)" : "");
      for (const AreaDescription& a : c->areas)
        PrintArea("    ", "area " + std::to_string(a.number), a);
    }
    if (d.privateArea)
      std::printf("  the private list: %s\n",
                  PrivateVisible(d, *level) ? d.privateArea->list.c_str() : "no");
  } else {
    std::printf("BBS: %s (paths from %s)\n", d.name.empty() ? "(no name)" : d.name.c_str(),
                d.root.c_str());
    std::printf("host: %s (how drop files and the caller's line are read)\n",
                PresetOf(d.host.value_or(HostName::Generic)).name);
    for (const ConferenceDescription& c : d.conferences) {
      std::printf("conference %d \"%s\", level %d and up: areas %s\n", c.number, c.name.c_str(),
                  c.level, AreaNumbers(c).c_str());
      for (const AreaDescription& a : c.areas)
        PrintArea("  ", "area " + std::to_string(a.number), a);
    }
    if (d.privateArea)
      PrintArea("", "private list, level " + std::to_string(d.privateLevel) + " and up",
                *d.privateArea);
    if (d.listerConfig.empty()) std::printf("lister: title \"%s\"\n", d.title.c_str());
    else std::printf("lister: %s\n", d.listerConfig.c_str());
    for (HandoffMode mode : d.handoffModes) PrintMode(d, mode);
    if (d.handoffModes.empty()) std::printf("flagged files: only logged\n");
    if (d.newSinceLastCall)
      std::printf("lister: marks the days after the caller's last new-files scan\n");
    std::string problem;
    const std::string base = RunDirBase(d.runDir, problem);
    std::printf("run directory: %s\n",
                base.empty() ? problem.c_str() : (base + "/node<N>").c_str());
  }
  return problems.empty();
}
