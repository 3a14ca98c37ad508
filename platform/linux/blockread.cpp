// The read-ahead cache behind backwards record reads: a window of records ending at the one
// asked for, keyed by the file's identity, length and modification time.
#include "platform/blockread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/dos_path.h"

namespace blockread {
namespace {

constexpr int64_t kWindowBytes = 64 * 1024;

struct Window {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t length = -1;
  struct timespec modified {};
  int64_t start = 0;  // file offset of bytes[0]
  std::vector<uint8_t> bytes;
};

// The read-ahead's state, a cache only: Reset() drops it.
struct State {
  Window window;
  // The file as Length last saw it; the record read that follows uses it.
  struct stat lastSeen {};
  int lastSeenFd = -1;
};
State state;

// A failed read as a DOS error, by the one errno table.
int DosError(int error) { return dos_path::TransferErrorFor(error, dos::kReadPastEnd); }

int Identify(const dos::RecordFile& file, struct stat& info) {
  if (file.fd < 0) return dos::kFileNotOpen;
  if (fstat(file.fd, &info) != 0) return DosError(errno);
  return dos::kOk;
}

}  // namespace

int Length(const dos::RecordFile& file, int64_t& bytes) {
  struct stat info {};
  int error = Identify(file, info);
  if (error != dos::kOk) return error;
  state.lastSeen = info;
  state.lastSeenFd = file.fd;
  bytes = info.st_size;
  return dos::kOk;
}

namespace {
// Whether the window holds bytes [from, to) of the file as `info` shows it.
bool WindowHolds(const struct stat& info, int64_t from, int64_t to) {
  const Window& window = state.window;
  const bool same = window.device == info.st_dev && window.inode == info.st_ino &&
                    window.length == info.st_size &&
                    window.modified.tv_sec == info.st_mtim.tv_sec &&
                    window.modified.tv_nsec == info.st_mtim.tv_nsec;
  return same && from >= window.start &&
         to <= window.start + static_cast<int64_t>(window.bytes.size());
}

// The bytes of record `record` of a file `size` bytes long: [from, to).
struct Span {
  int64_t from;
  int64_t to;
};
Span RecordSpan(const dos::RecordFile& file, int32_t record, int64_t size) {
  const int64_t from = static_cast<int64_t>(record) * file.recordSize;
  return {from, from + file.recordSize < size ? from + file.recordSize : size};
}
}  // namespace

bool InReadAhead(const dos::RecordFile& file, int32_t record) {
  if (file.fd < 0 || file.fd != state.lastSeenFd || record < 0) return false;
  const Span span = RecordSpan(file, record, state.lastSeen.st_size);
  return span.from < span.to && WindowHolds(state.lastSeen, span.from, span.to);
}

int ReadRecord(const dos::RecordFile& file, int32_t record, uint8_t* into) {
  struct stat info = state.lastSeen;
  if (file.fd < 0 || file.fd != state.lastSeenFd) {
    int error = Identify(file, info);
    if (error != dos::kOk) return error;
  }
  const Span span = RecordSpan(file, record, info.st_size);
  const int64_t from = span.from;
  int64_t to = span.to;
  if (from >= to) return dos::kOk;  // nothing left: the short read at the end of the file

  Window& window = state.window;
  if (!WindowHolds(info, from, to)) {
    int64_t start = to - kWindowBytes > 0 ? to - kWindowBytes : 0;
    if (start > from) start = from;
    window.bytes.resize(static_cast<size_t>(to - start));
    size_t got = 0;
    while (got < window.bytes.size()) {
      ssize_t n = pread(file.fd, window.bytes.data() + got, window.bytes.size() - got,
                        static_cast<off_t>(start + static_cast<int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        window.length = -1;
        state.lastSeenFd = -1;
        return DosError(errno);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    window.bytes.resize(got);
    window.device = info.st_dev;
    window.inode = info.st_ino;
    window.length = info.st_size;
    window.modified = info.st_mtim;
    window.start = start;
    const int64_t end = start + static_cast<int64_t>(got);
    if (to > end) to = end;
  }
  if (to > from)
    std::memcpy(into, window.bytes.data() + (from - window.start), static_cast<size_t>(to - from));
  return dos::kOk;
}

void Reset() { state = State{}; }

}  // namespace blockread
