// A batch download queue read the way its host reads it: "[NAME]" opens a file's section,
// "key=value" lines (dir=, then desc= and tags= when the host has them; blanks around both
// taken off) belong to it, blank lines and ";" comments are passed over. Anything else fails
// the test that reads it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct QueueSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // in file order
  bool operator==(const QueueSection&) const = default;
};

std::vector<QueueSection> ReadQueue(const std::string& text);
