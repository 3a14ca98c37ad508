// Generating the demo BBS: records, conference files, file lists and a commented VORLIX.CFG.
#include "tools/host/demo_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

#include "session/records.h"
#include "tools/common/host_files.h"
#include "tools/common/options.h"
#include "tools/lists/list_line.h"

namespace fs = std::filesystem;

namespace {

// Generates a whole demo BBS under one directory from a fixed table of conferences and areas.
// WriteDemoBbs writes the shared files, then calls WriteDemoNode and WriteDemoDropFile for node 1;
// those two take a node number, so more nodes can be added to the same BBS. The records hold DOS
// paths under C:\BBS while the files go to BBS below the given directory, so both spellings must
// change together. DefaultDemoDir and DemoDirFromOptions choose the directory for a command.
struct Area {
  // Gives the file list its name, DIR<number>.TXT, and the area its number in CONFDATA.
  int number;
  const char* topic;
  // FileList draws a stem and a blurb independently, so a name can appear with another file's
  // description. The two lists may differ in length, but neither may be empty, because the draw is
  // taken modulo the size.
  std::vector<const char*> stems;
  std::vector<const char*> blurbs;
};

struct Conference {
  int number;
  const char* name;
  // Used both as a directory below BBS and inside the DOS paths, so it must be spelled the same
  // for both.
  const char* dir;
  std::vector<Area> areas;
};

const std::vector<Conference>& Conferences() {
  // The demo's conferences as a table: a row per area, names and descriptions side by side.
  // clang-format off
  static const std::vector<Conference> list = {
      {1, "Main", "CONF1",
       {{1, "Utilities", {"ZIPFIX", "DSKCHK", "TREEDIR", "FASTCOPY", "HEXVIEW", "SYSINFO", "MEMMAP", "UNDELETE"},
         {"Repairs damaged archives and recovers what it can", "Disk checker with surface scan",
          "Shows the directory tree with sizes", "Copies files faster than COPY, with verify",
          "Hex viewer and editor for large files", "Reports CPU, memory, ports and video",
          "Maps conventional and upper memory", "Brings back deleted files if not overwritten"}},
        {2, "Games", {"STARLANE", "DUNGEON", "TETRIX", "SPACEWAR", "MINEFLD", "CHESS3D", "ROBOTS", "GALAXY"},
         {"Space trading game for up to four players", "Roguelike with 40 levels and a dragon",
          "Falling blocks, VGA graphics and sound", "Classic two-player space duel",
          "Mine field puzzle with a level editor", "Chess with a 3D board and 12 levels",
          "Dodge the robots, make them crash", "Conquer the galaxy, turn based"}},
        {3, "Graphics", {"PIXSHOW", "GIFVIEW", "PALETTE", "FRACTAL", "RAYTRC", "ANSIDRAW"},
         {"Slide show for GIF and PCX pictures", "Fast GIF viewer for VGA and SVGA",
          "Palette editor with smooth fades", "Mandelbrot and Julia explorer",
          "Ray tracer with scene language", "Draw ANSI screens for your BBS"}},
        {4, "Text files", {"FAQ", "GUIDE", "HISTORY", "MODEMS", "SYSOP", "NEWUSER"},
         {"Frequently asked questions of this board", "A guide to the file areas",
          "History of bulletin board systems", "Modem commands and init strings",
          "Hints for running a board", "Read this first if you are new"}}}},
      {2, "Demoscene", "CONF2",
       {{1, "Demos", {"ECLIPSE", "MIRAGE", "VORTEX", "ZENITH", "PULSE", "AURORA"},
         {"64 KB intro, first place at the party", "Mega demo on two disks",
          "Tunnel and plasma effects, GUS music", "Vector balls and a scroller",
          "Intro with a 4-channel tracker tune", "Northern lights in 320x200"}},
        {2, "Music", {"TRACKER", "MODPACK", "CHIPTUNE", "S3MPACK"},
         {"Tracker for 4 and 8 channels", "Twenty modules from the compo",
          "Chip music collection", "Scream tracker songs"}},
        {3, "Tools", {"PACKER", "CRUNCH", "FONTED"},
         {"Executable packer for intros", "Data cruncher with fast depacker", "Font editor for scrollers"}}}},
      {3, "Programming", "CONF3",
       {{1, "Sources", {"ASMLIB", "PASUNIT", "CLIB", "SERIAL", "VESA"},
         {"Assembler routines for graphics", "Units for text windows and menus",
          "C library with strings and lists", "Interrupt driven serial port code",
          "VESA graphics in protected mode"}},
        {2, "Compilers", {"SMALLC", "FORTH", "BASIC"},
         {"Small C compiler with sources", "Forth system with editor", "BASIC interpreter"}},
        {3, "Documents", {"PORTS", "INTLIST", "FILEFMT"},
         {"I/O port list", "Interrupt list, summer edition", "File formats described"}}}},
  };
  // clang-format on
  return list;
}

// One file list: entries from two years ago up to today, oldest first as the host appends them.
std::string FileList(const Area& area, unsigned seed) {
  // The same seed gives the same draws, so from one run to the next a list changes in its dates
  // and month headings.
  std::mt19937 rng(seed);
  const std::time_t now = std::time(nullptr);
  // Gives 220 to 339 entries.
  const int entries = 220 + static_cast<int>(rng() % 120);
  std::string list;
  char line[320];
  std::snprintf(line, sizeof line, "==================== %s ====================\r\n", area.topic);
  list += line;
  // Matches no tm_mon, which runs from 0 to 11, so the first entry gets a month heading.
  int lastMonth = -1;
  for (int i = 0; i < entries; ++i) {
    // Spreads the entries evenly over 730 days. With 300 of them, entry 0 is 730 days old, entry
    // 150 is 365 and entry 295 is 13; entries 296 and 297 are then set to yesterday, 298 and 299
    // to today.
    int daysAgo = 730 - (730 * i) / entries;
    if (i >= entries - 4)
      daysAgo = entries - 1 - i < 2 ? 0 : 1;  // the newest uploads: today, yesterday
    std::time_t when = now - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm t{};
    localtime_r(&when, &t);
    // A heading goes in only before an entry whose index divides by 3, so it can come up to two
    // entries late: when the month changes at entry 100, the heading stands before entry 102.
    if (t.tm_mon != lastMonth && i % 3 == 0) {
      lastMonth = t.tm_mon;
      static const char* months[] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
      std::snprintf(line, sizeof line, "---- New in %s %d ----\r\n", months[t.tm_mon],
                    t.tm_year + 1900);
      list += line;
    }
    const char* stem = area.stems[rng() % area.stems.size()];
    const char* blurb = area.blurbs[rng() % area.blurbs.size()];
    char name[32];
    // Six letters and two digits keep to the eight characters of a DOS name: UNDELETE at entry 7
    // gives UNDELE07.ZIP. The digits start over after 100 entries, so a name can occur twice in
    // one list.
    std::snprintf(name, sizeof name, "%.6s%02u.ZIP", stem, static_cast<unsigned>(i % 100));
    const uint64_t size = 2000 + rng() % 1800000;
    std::string entry = listline::FileLine(name, listline::SizeText(size), listline::DateText(when),
                                           blurb);
    // Puts the line end before the new line, so entry is without a closing one until it is added
    // to the list.
    auto more = [&entry](const std::string& text) {
      entry += std::string(listline::kLineEnd) + listline::ContinuationLine(text);
    };
    // Three of the seven draws add continuation lines, the first of them two; the other four leave
    // the entry on one line.
    switch (rng() % 7) {
      case 0:
        more("| Version " + std::to_string(1 + rng() % 5) + "." + std::to_string(rng() % 10) +
             ", shareware, registered users get sources");
        more("| Tested on 286, 386 and 486 machines");
        break;
      case 1: more("|\tTab-indented note from the uploader"); break;
      case 2: more("| Uploaded by a caller from node " + std::to_string(1 + rng() % 4)); break;
      default: break;
    }
    list += entry + std::string(listline::kLineEnd);
  }
  return list;
}

}  // namespace

// Gives "" when neither variable names a usable place; callers must check for that, as
// DemoDirFromOptions does.
std::string DefaultDemoDir() {
  // A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return (fs::path(data) / "vorlix" / "demo").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return (fs::path(home) / ".local" / "share" / "vorlix" / "demo").string();
  return {};
}

std::optional<std::string> DemoDirFromOptions(const char* command, const char* option,
                                              const std::string& named, int argc, char** argv) {
  // Reads getopt_long's optind, so the caller's option loop must have ended before this call.
  if (optind < argc) {
    Refuse(command, std::string("unexpected argument '") + argv[optind] + "'");
    return std::nullopt;
  }
  std::string dir = named.empty() ? DefaultDemoDir() : named;
  // The option text serves only this message, which tells the user how to name a directory.
  if (dir.empty())
    Refuse(command,
           std::string("neither XDG_DATA_HOME nor HOME is set: name the directory with ") + option);
  return dir.empty() ? std::nullopt : std::optional<std::string>(dir);
}

// Writes one node's CONFIG record and its CONFDATA in each conference directory. Nodes differ in
// the file extension alone: the settings and directories are the same for all, so they share the
// lists that WriteDemoBbs writes.
void WriteDemoNode(const std::string& dir, int node) {
  const fs::path root(dir);
  NodeConfigRecord config;
  config.SetConfCfgDir("C:\\BBS\\");
  // WriteDemoDropFile writes the drop file to BBS/NODES, so the two places must agree.
  config.SetDropFileDir("C:\\BBS\\NODES");
  config.SetPrivateDir("C:\\BBS\\PRIVATE");
  config.SetProfileInfoDir("C:\\BBS\\ACP");
  config.SetCaptureDir("C:\\BBS\\CAPTURE");
  config.SetComPort(1);
  config.SetBarForeground(15);
  config.SetBarBackground(1);
  config.SetPagedForeground(14);
  static const char* macros[] = {"@X0EHello from the sysop!@X07\r\n",
                                 "@X0BPlease hold on a moment.@X07\r\n"};
  // The count is written out and must follow the macros array when that changes.
  for (int k = 0; k < 2; ++k) config.SetSysopMacros(k, macros[k]);
  WriteHostRecord(root / "BBS" / ("CONFIG." + std::to_string(node)), config);

  for (const Conference& conference : Conferences()) {
    std::vector<FileAreaLine> areas;
    // All areas of a conference share its directory, where the area's number picks the DIR file.
    for (const Area& area : conference.areas)
      areas.push_back({area.number, "C:\\BBS\\" + std::string(conference.dir) + "\\", area.topic});
    WriteHostFile(root / "BBS" / conference.dir / ("CONFDATA." + std::to_string(node)),
                  ConfDataText(conference.name, areas));
  }
}

// Writes the record that tells the door who is calling and where. Its fixed values lean on the
// other files: the conference number and directory must match a row of Conferences().
void WriteDemoDropFile(const std::string& dir, int node, bool localMode,
                       const std::string& userName) {
  DoorDropRecord drop;
  drop.SetUserName(userName);
  drop.SetUserInfo("Trying the door");
  // Matches ACP/DEM.NFO, which WriteDemoBbs fills with the conferences open to this profile.
  drop.SetAccessProfile("DEM");
  drop.SetCurrentConference(1);
  drop.SetScreenLength(23);  // 25 rows less the status bar
  drop.SetSecurityLevel(120);
  drop.SetUploadCount(12);
  drop.SetDownloadCount(34);
  drop.SetUploadTotal(4200.0);
  drop.SetDownloadTotal(13370.0);
  drop.SetTimeLeft(3600);
  // The status bar goes with local mode, so a remote caller's session starts without it.
  drop.SetStatusBarOn(localMode);
  drop.SetGraphicsMode("ANS");
  drop.SetLocalMode(localMode);
  drop.SetConferenceDir("C:\\BBS\\CONF1\\");
  drop.SetDoorParams("LIST");
  drop.SetPortSpeed(115200);
  drop.SetConferenceListNumber(1);
  WriteHostRecord(fs::path(dir) / "BBS" / "NODES" / ("TQDOOR." + std::to_string(node)), drop);
}

// Existing files are written over, so a second run puts the BBS back to these contents.
// Directories that cannot be made and files that cannot be written end it with an exception.
void WriteDemoBbs(const std::string& dir, bool localMode) {
  const fs::path root(dir);
  fs::create_directories(root / "DOOR");
  // No file is put into CAPTURE here, so WriteHostFile would not create it, though the node's
  // CONFIG names it.
  fs::create_directories(root / "BBS" / "CAPTURE");
  WriteHostFile(root / "DOOR" / "VORLIX.CFG",
                ListerConfigText("@X0EThe Demo Board @X07- @X0Bnewest files first",
                                 DefaultListerColours()));

  std::vector<ConfCfgLine> confcfg;
  // Counts on across the conferences, so the ten areas get seeds 1 to 10 and lists of their own;
  // the private list below uses 99.
  unsigned seed = 1;
  for (const Conference& conference : Conferences()) {
    confcfg.push_back(
        {conference.number, conference.name, "C:\\BBS\\" + std::string(conference.dir) + "\\"});
    for (const Area& area : conference.areas)
      WriteHostFile(root / "BBS" / conference.dir / ("DIR" + std::to_string(area.number) + ".TXT"),
                    FileList(area, seed++));
  }
  WriteHostFile(root / "BBS" / "CONFCFG.1", ConfCfgText(confcfg));
  // Opens all three conferences of the table to the profile; a conference added there needs its
  // number here too.
  WriteHostFile(root / "BBS" / "ACP" / "DEM.NFO",
                AcpInfoText("conferences open to the demo profile", {1, 2, 3}));
  WriteHostFile(root / "BBS" / "PRIVATE" / "DIR0.TXT",
                FileList(Area{0,
                              "Sysop only",
                              {"BACKUP", "USERLOG", "CONFIG"},
                              {"Nightly backup of the board", "Caller log of last month",
                               "Board configuration"}},
                         99));
  WriteDemoNode(dir, 1);
  WriteDemoDropFile(dir, 1, localMode, "Demo Caller");
}
