// serve's nodes: which are free, the door started on a node for a caller's line, and the log
// line written when a call ends. Telnet and web callers share one table, so the node limit and
// the log are the same for both.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "session/records.h"

// One line of serve's log on standard output, time-stamped.
void ServeLog(const std::string& line);

// How the door reaches its caller: the VORLIX_COM1 value for the line on descriptor 3, and the
// caller terminal's character set.
struct CallerLine {
  std::string com;
  std::string charset;
};

class NodeTable {
 public:
  NodeTable(std::filesystem::path bbs, int nodes);
  int Count() const { return static_cast<int>(slots_.size()) - 1; }
  // The lowest free node, 0 when every node is busy.
  int FreeNode() const;
  // Writes the node's files and starts the door on it with `line` (a descriptor the caller
  // keeps) as its COM1. False, after the log line, when no process could be made for it (the
  // machine is out of processes or memory): the node stays free.
  bool Start(int node, int lineFd, const CallerLine& line);
  // Logs and frees the node of every door that has ended.
  void ReapFinished();
  // Hangs up every door still running and logs each call as it ends.
  void HangUpAll();

 private:
  struct Node {
    pid_t pid = 0;  // 0: free
    std::chrono::steady_clock::time_point started;
    DoorDropRecord dropAtStart;
  };
  void LogCall(int node, int status);

  std::filesystem::path bbs_;
  std::vector<Node> slots_;  // [0] unused: nodes count from 1
};
