// Reading a batch download queue line by line.
#include "tests/support/batch_queue_reader.h"

#include <gtest/gtest.h>

// Walks the text once, cutting it at newlines and trimming each line, so CRLF input reads like LF.
// Keys go to the section opened last; a key before any section is reported as a test failure, and
// reading goes on.
std::vector<QueueSection> ReadQueue(const std::string& text) {
  auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    return s;
  };
  std::vector<QueueSection> sections;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (size_t eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      // The first '=' splits the line, so "desc=a=b" gives key "desc" and value "a=b".
      sections.back().keys.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    } else {
      ADD_FAILURE() << "not a queue line: " << line;
    }
  }
  return sections;
}
