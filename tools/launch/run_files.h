// The host's files for one call, written into the node's run directory from the BBS description
// and the drop file: the door sees drive C: as that directory, with
//   C:\CONFIG.<node>, C:\TQDOOR.<node>, C:\CONFCFG.1, C:\ACP\VLX.NFO (the conferences the
//   caller may enter), C:\CONF<n>\CONFDATA.<node> and C:\CONF<n>\DIR<k>.TXT (a symbolic link to
//   the list where it is: lists are never copied), C:\PRIVATE\DIR0.TXT when the caller may see
//   the private list, C:\CAPTURE, and VORLIX.CFG in the door's working directory (C:\).
#pragma once

#include <string>
#include <vector>

#include "tools/launch/description.h"
#include "tools/launch/dropfile.h"

struct CallPlan {
  int node = 0;
  int startConference = 0;
  std::string doorParams = "LIST";
  std::vector<const ConferenceDescription*> conferences;  // those the caller may enter
  bool privateVisible = false;
};

// The areas whose lists the caller could see: their lists and files directories.
std::vector<const AreaDescription*> VisibleAreas(const BbsDescription& description,
                                                 const CallPlan& plan);

// Writes every file; throws std::runtime_error naming the path that failed.
void WriteRunFiles(const std::string& dir, const BbsDescription& description, const DropInfo& drop,
                   const CallPlan& plan);

// The host's names inside the run directory.
std::string DropRecordPath(const std::string& dir, int node);
std::string FlagFilePath(const std::string& dir, int node);
