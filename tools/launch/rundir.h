// The per-node private run directory: <base>/node<N>, mode 0700, where the launcher writes the
// host's files for one call. The base is a configured directory or $XDG_RUNTIME_DIR/vorlix.
// Both levels are created 0700 when missing and refused when they are a symbolic link, not a
// directory, or owned by another user; a base that others may write to is refused too (it is
// never changed), a node's directory open to others is made 0700 again. A node's directory is
// locked for the run (a second run on the same node is refused) and emptied before it is
// filled again.
#pragma once

#include <string>
#include <variant>

struct RunDir {
  std::string path;
  int fd = -1;  // holds the node's lock until closed
};

// The base directory from the configuration or the environment; empty with `problem` set when
// neither names one.
std::string RunDirBase(const std::string& configured, std::string& problem);

// Why the base, as it stands, would be refused; empty when it would do or is not there yet.
std::string BaseProblem(const std::string& base);

// Opens, checks, locks and empties the node's directory; the error says which path and why.
// `busy` tells a node in use apart from a refused directory.
std::variant<RunDir, std::string> OpenRunDir(const std::string& base, int node, bool& busy);
