// The journal of a change to a file list and its names file.
#include "tools/lists/list_change.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "tools/lists/list_files.h"
#include "tools/lists/names_file.h"

namespace listchange {

namespace {

constexpr std::string_view kMagic = "vorlix list change 1\n";

// What the journal records of a change.
struct Journal {
  Kind kind = Kind::Replace;
  uint64_t listFrom = 0;   // the list's length before an append (0 for a replacement)
  uint64_t listTo = 0;     // the list's length once written
  uint64_t listSum = 0;    // the checksum of the list's bytes listFrom..listTo
  uint64_t namesFrom = 0;  // the names file's length before an append
  std::string names;       // the names appended, or the whole names file
};

uint64_t Checksum(std::string_view bytes) {  // FNV-1a, 64 bits
  uint64_t sum = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) sum = (sum ^ c) * 0x100000001b3ULL;
  return sum;
}

std::string Format(const Journal& j) {
  char head[256];
  std::snprintf(head, sizeof head, "%s %" PRIu64 " %" PRIu64 " %016" PRIx64 " %" PRIu64 "\n",
                j.kind == Kind::Append ? "append" : "replace", j.listFrom, j.listTo, j.listSum,
                j.namesFrom);
  return std::string(kMagic) + head + j.names;
}

std::optional<Journal> Parse(const std::string& text) {
  if (text.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  const size_t end = text.find('\n', kMagic.size());
  if (end == std::string::npos) return std::nullopt;
  const std::string head = text.substr(kMagic.size(), end - kMagic.size());
  Journal j;
  char kind[16] = {};
  if (std::sscanf(head.c_str(), "%15s %" SCNu64 " %" SCNu64 " %" SCNx64 " %" SCNu64, kind,
                  &j.listFrom, &j.listTo, &j.listSum, &j.namesFrom) != 5)
    return std::nullopt;
  if (std::strcmp(kind, "append") == 0) j.kind = Kind::Append;
  else if (std::strcmp(kind, "replace") != 0) return std::nullopt;
  if (j.listFrom > j.listTo) return std::nullopt;
  j.names = text.substr(end + 1);
  return j;
}

uint64_t LengthOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Whether the list holds every byte the journal's change was to write.
bool ListWritten(const Journal& j, const std::string& list) {
  return list.size() >= j.listTo &&
         Checksum(std::string_view(list).substr(j.listFrom, j.listTo - j.listFrom)) == j.listSum;
}

std::string WriteNames(const std::string& namesPath, const Journal& j, uint64_t namesNow) {
  if (j.kind == Kind::Replace) return listfiles::ReplaceFile(namesPath, j.names);
  if (namesNow > j.namesFrom)
    if (std::string error = listfiles::Truncate(namesPath, j.namesFrom); !error.empty())
      return error;
  return listfiles::AppendFile(namesPath, j.names);
}

std::string RemoveJournal(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    return path + ": cannot remove: " + std::strerror(errno);
  return "";
}

}  // namespace

std::string JournalPathFor(const std::string& list) { return list + ".journal"; }

std::string Apply(const std::string& list, const Change& change) {
  const std::string namesPath = namesfile::PathFor(list), journalPath = JournalPathFor(list);
  Journal j;
  j.kind = change.kind;
  j.listFrom = change.kind == Kind::Append ? LengthOf(list) : 0;
  j.listTo = j.listFrom + change.listBytes.size();
  j.listSum = Checksum(change.listBytes);
  j.namesFrom = change.kind == Kind::Append ? LengthOf(namesPath) : 0;
  j.names = change.namesBytes;
  if (std::string error = listfiles::ReplaceFile(journalPath, Format(j)); !error.empty())
    return error + " (the journal of the change could not be written; nothing was changed)";
  std::string error = change.kind == Kind::Append ? listfiles::AppendFile(list, change.listBytes)
                                                  : listfiles::ReplaceFile(list, change.listBytes);
  if (!error.empty()) {
    RemoveJournal(journalPath);  // the list is as it was: nothing to finish
    return error;
  }
  // From here the list holds the change: a names file that cannot be written is finished from
  // the journal by the next run.
  error = WriteNames(namesPath, j, j.namesFrom);
  if (!error.empty()) return error + " (the list was written; the next run writes its names file)";
  return RemoveJournal(journalPath);
}

std::string Recover(const std::string& list, std::vector<std::string>& notes) {
  const std::string namesPath = namesfile::PathFor(list), journalPath = JournalPathFor(list);
  for (const std::string& path : {list, namesPath, journalPath})
    for (const std::string& left : listfiles::RemoveTemporaries(path))
      notes.push_back(left + ": removed, a temporary file an earlier run left");
  if (!Exists(journalPath)) return "";
  std::string text, bytes;
  if (std::string error = listfiles::ReadFile(journalPath, text); !error.empty()) return error;
  const std::optional<Journal> j = Parse(text);
  if (!j) return journalPath + ": not a journal of a list change; move it away to go on";
  if (Exists(list))
    if (std::string error = listfiles::ReadFile(list, bytes); !error.empty()) return error;
  if (ListWritten(*j, bytes)) {
    if (std::string error = WriteNames(namesPath, *j, LengthOf(namesPath)); !error.empty())
      return error;
    notes.push_back(list +
                    ": the names file was completed for the change an earlier run was stopped in");
  } else if (j->kind == Kind::Append && bytes.size() > j->listTo) {
    // Written to after the append was cut short: what follows is not ours to cut away.
    notes.push_back(list +
                    ": an earlier run was stopped in an append and the list was written to since; "
                    "left as it is (check-list shows what to mend)");
  } else if (j->kind == Kind::Append && bytes.size() > j->listFrom) {
    if (std::string error = listfiles::Truncate(list, j->listFrom); !error.empty()) return error;
    notes.push_back(list +
                    ": cut back to its length before the append an earlier run was stopped in");
  }
  return RemoveJournal(journalPath);
}

}  // namespace listchange
