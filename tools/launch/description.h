// The BBS description: the sysop's INI file that tells the launcher where the BBS's file lists
// and files are, who may enter which conference, how the lister looks and where the flagged
// names go. Parsed by libinih; every key is checked where it stands, and every error names the
// file and the line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/launch/hosts.h"

struct AreaDescription {
  int number = 0;     // 1..9
  std::string list;   // the file list (absolute)
  std::string files;  // the directory of the area's files (absolute), may be empty
  int line = 0;       // of the list
  int filesLine = 0;  // of the files directory
  std::string
      dirCode;  // the host's code for the area's directory, for its batch queue; may be empty
};

struct ConferenceDescription {
  int number = 0;  // 1..255
  std::string name;
  int level = 0;                       // the lowest security level that may enter
  std::vector<AreaDescription> areas;  // by number
  int line = 0;
};

// Where the flagged files go after a normal end; several may be combined.
enum class HandoffMode { File, Command, Zmodem, SynchronetBatch };

// "file, zmodem" and the like: the modes in order, or the error naming the word at fault.
std::variant<std::vector<HandoffMode>, std::string> ParseHandoffModes(std::string_view text);
const char* HandoffModeName(HandoffMode mode);

struct BbsDescription {
  std::string path;  // of the description file
  std::string name;
  std::string root;              // relative paths are taken from here
  std::string runDir;            // empty: $XDG_RUNTIME_DIR/vorlix
  std::string door;              // empty: the door next to the launcher
  std::optional<HostName> host;  // how the BBS writes its drop files; none: generic
  int rows = 0;                  // the callers' screen rows when neither drop file nor line tells
  std::string log;               // "syslog", "stderr" or a file; empty: syslog
  // The lister's look: a VORLIX.CFG of the sysop's, or a title and the 14 colour codes.
  std::string listerConfig;
  std::string title;
  std::array<std::string, 14> colours;
  std::optional<AreaDescription> privateArea;  // number 0
  int privateLevel = 0;
  std::string handoffFile;  // "{node}" stands for the node number
  std::string handoffCommand;
  std::vector<std::string> handoffArgs;
  // The modes the sysop chose; without a handoff key, file and command as their keys are given.
  std::vector<HandoffMode> handoffModes;
  std::string sz;              // the ZMODEM sender; empty: sz on the PATH
  std::string synchronetData;  // the host's data directory, whose user/ holds the batch queues
  bool newSinceLastCall =
      false;  // the lister marks the days after the caller's last new-files scan
  std::vector<ConferenceDescription> conferences;      // by number
  std::vector<std::pair<std::string, int>> pathLines;  // every path named, with its line
};

// Parses the file; errors are "PATH:LINE: what" lines (none when the description is usable).
struct DescriptionResult {
  BbsDescription description;
  std::vector<std::string> errors;
};
DescriptionResult ReadDescription(const std::string& path);

// Every path the description names exists and is of the right kind; one line per problem.
std::vector<std::string> CheckPaths(const BbsDescription& description);

// What a caller of `level` may see.
std::vector<const ConferenceDescription*> VisibleConferences(const BbsDescription& description,
                                                             int level);
bool PrivateVisible(const BbsDescription& description, int level);

bool HasMode(const BbsDescription& description, HandoffMode mode);
// What a mode lacks in the description ("zmodem needs ..."), or empty.
std::string ModeNeeds(const BbsDescription& description, HandoffMode mode);

// The program sz names (a path, or a name looked up on the PATH); empty when there is none.
std::string FindProgram(const std::string& name);

// "{node}" replaced by the node number.
std::string WithNode(const std::string& text, int node);
