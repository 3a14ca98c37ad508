// A file list and its names file changed together or not at all. A change is first written
// whole to the journal `<list>.journal` (the list's length before and after, a checksum of the
// bytes it will hold, the names file's length before and the names to write), then the list is
// written, then the names file, then the journal is removed. A failed append cuts the list back
// to its old length; a replacement goes through a temporary file. A run that finds a journal
// (the last one was killed) first finishes the change when the list holds all of it, and
// otherwise undoes it, so no name is ever in the names file without its entry in the list.
#pragma once

#include <string>
#include <vector>

namespace listchange {

enum class Kind { Append, Replace };

struct Change {
  Kind kind = Kind::Replace;
  std::string listBytes;   // appended to the list, or the whole new list
  std::string namesBytes;  // appended to the names file, or the whole new names file
};

// Writes the change; empty on success, else what failed, naming the path. The caller holds
// the list's lock (when the list exists).
std::string Apply(const std::string& list, const Change& change);
// Finishes or undoes a change that a killed run left, and removes the temporary files such a
// run left beside the list. Each thing done is added to `notes`; empty on success.
std::string Recover(const std::string& list, std::vector<std::string>& notes);

std::string JournalPathFor(const std::string& list);

}  // namespace listchange
