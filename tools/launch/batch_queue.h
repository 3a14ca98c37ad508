// The caller's batch download queue on a host that keeps one per user (DATA/user/NNNN.dnload,
// an INI file): a section a file, named by the file's name, with the dir= key giving the
// host's code for the directory that holds it. The host's own code appends "\n[NAME]\ndir=CODE\n"
// (and desc=, tags= when it has them): src/sbbs3/filedat.c, batch_file_add and
// batch_list_name, in the host's public source. We append the same way, to a copy written
// beside the queue and renamed over it, so the queue is whole at every moment and what it
// held stays.
#pragma once

#include <string>
#include <vector>

struct QueuedFile {
  std::string name;     // the file's name in its directory
  std::string dirCode;  // the host's code for that directory
};

// DATA/user/0042.dnload for user 42.
std::string BatchQueuePath(const std::string& dataDir, int userNumber);

// The queue's text with the files not yet in it appended (a name already queued, in any case,
// is left as it is).
std::string AppendToQueue(const std::string& queue, const std::vector<QueuedFile>& files);

// Adds the files to the queue at `path`; empty string, or the error naming the file.
std::string AddToBatchQueue(const std::string& path, const std::vector<QueuedFile>& files);
