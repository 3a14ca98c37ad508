// DOS file services on Linux descriptors.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/idle.h"
#include "platform/linux/dos_path.h"
#include "platform/runtime.h"

namespace dos {

namespace {

using dos_path::TransferErrorFor;

constexpr size_t kTextBufferSize = 4096;
constexpr char kCtrlZ = 0x1A;

// The DOS services' state; ResetState() puts it back as the program starts it.
struct State {
  uint8_t fileMode = kModeReadWrite;
  // Temporary files of replacing writes still in progress; removed when the program ends first.
  std::vector<std::string> pendingTemps;
  // Output text files still open: what they hold is written out when the program ends, so an
  // end that does not close them (the caller quitting with capture on) loses nothing.
  std::vector<TextFile*> openOutputFiles;
};
State state;

void ForgetTemp(const std::string& path) {
  auto& pending = state.pendingTemps;
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (*it == path) {
      pending.erase(it);
      return;
    }
  }
}

void RemovePendingTemps() {
  for (const auto& path : state.pendingTemps) unlink(path.c_str());
  state.pendingTemps.clear();
}

void RememberTemp(const std::string& path) {
  runtime::AtPlatformExit(RemovePendingTemps);
  state.pendingTemps.push_back(path);
}

// Opens a mapped path. Never blocks (a FIFO in a file's place would wait for a writer for
// ever), and only a regular file is a file: a directory is refused as DOS refuses it, with
// access denied; a FIFO, socket or device (an endless /dev/zero) is no file, so not found.
int OpenPath(const std::string& path, int flags, int& fd) {
  fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ENXIO ? kFileNotFound : dos_path::ErrorFor(errno, path);
  struct stat st;
  int error = fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ? kAccessDenied
              : !S_ISREG(st.st_mode)                     ? kFileNotFound
                                                         : kOk;
  if (error != kOk) {
    close(fd);
    fd = -1;
  }
  return error;
}

int ReadFully(int fd, char* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = read(fd, data + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TransferErrorFor(errno, kReadPastEnd);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kOk;
}

int WriteFully(int fd, const char* data, size_t size) {
  size_t put = 0;
  while (put < size) {
    ssize_t n = write(fd, data + put, size - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TransferErrorFor(errno, kDiskFull);
    }
    if (n == 0) return kDiskFull;
    put += static_cast<size_t>(n);
  }
  return kOk;
}

int CloseRecordFile(RecordFile& file) {
  int fd = file.fd;
  file.fd = -1;
  if (file.inPlace) {
    int result = file.error;
    file.error = kOk;
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (result == kOk && (end < 0 || ftruncate(fd, end) != 0))
      result = TransferErrorFor(errno, kDiskFull);
    if (result == kOk && fsync(fd) != 0 && errno != EINVAL)
      result = TransferErrorFor(errno, kDiskFull);
    if (close(fd) != 0 && errno != EINTR && result == kOk)
      result = TransferErrorFor(errno, kDiskFull);
    return result;
  }
  if (file.tempPath.empty()) {
    return close(fd) == 0 || errno == EINTR ? kOk : TransferErrorFor(errno, kDiskFull);
  }
  std::string temp = std::move(file.tempPath);
  file.tempPath.clear();
  int result = file.error;
  file.error = kOk;
  if (result == kOk && fsync(fd) != 0 && errno != EINVAL)
    result = TransferErrorFor(errno, kDiskFull);
  if (close(fd) != 0 && errno != EINTR && result == kOk)
    result = TransferErrorFor(errno, kDiskFull);
  if (result == kOk && rename(temp.c_str(), file.path.c_str()) != 0) {
    result = dos_path::ErrorFor(errno, file.path, kDiskFull);
  }
  if (result != kOk) {
    unlink(temp.c_str());
  } else {
    std::string dir = file.path.substr(0, file.path.rfind('/') + 1);
    int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {  // makes the rename itself durable; a directory without fsync is no error
      fsync(dirFd);
      close(dirFd);
    }
  }
  ForgetTemp(temp);
  return result;
}

int StartRecordFile(RecordFile& file, std::string_view dosPath, uint16_t recordSize) {
  if (file.fd >= 0) CloseRecordFile(file);
  if (recordSize == 0) return kInvalidAccess;
  file.error = kOk;
  file.inPlace = false;
  file.throughLink = false;
  file.recordSize = recordSize;
  file.path = MapPath(dosPath);
  return kOk;
}

// A symbolic link at `path` as a write may follow it: refused (logged), or allowed with `path`
// then naming the file it points to.
int FollowForWrite(std::string& path, bool& throughLink) {
  throughLink = false;
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return kOk;
  const uid_t self = geteuid();
  struct stat target;
  std::string refusal;
  if (link.st_uid != self && link.st_uid != 0) {
    refusal = "a symbolic link of user " + std::to_string(link.st_uid);
  } else if (stat(path.c_str(), &target) != 0) {
    refusal = "a symbolic link to nothing";
  } else if (!S_ISREG(target.st_mode)) {
    refusal = "a symbolic link to something that is not a regular file";
  } else if (target.st_uid != self) {
    refusal = "a symbolic link to a file of user " + std::to_string(target.st_uid);
  }
  char* real = refusal.empty() ? realpath(path.c_str(), nullptr) : nullptr;
  if (real == nullptr) {
    if (refusal.empty()) refusal = "a symbolic link that cannot be followed";
    runtime::LogMessage(path + ": " + refusal + "; not written through");
    return kAccessDenied;
  }
  path = real;
  std::free(real);
  throughLink = true;
  return kOk;
}

// The permission bits a new file gets from the process's umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The replacing write's fallback: the file itself, from its start, cut at Close.
int RewriteInPlace(RecordFile& file) {
  if (int error = OpenPath(file.path, O_WRONLY | O_NOFOLLOW, file.fd)) return error;
  file.inPlace = true;
  runtime::LogMessage(file.path + ": the directory takes no new file; rewriting the file in place");
  return kOk;
}

}  // namespace

uint8_t& FileMode = state.fileMode;

std::string MapPath(std::string_view dosPath) { return dos_path::Map(dosPath); }

int CheckLinkForWrite(std::string_view dosPath) {
  std::string path = MapPath(dosPath);
  bool throughLink = false;
  return FollowForWrite(path, throughLink);
}

bool FileExists(std::string_view dosPath) {
  std::string path = MapPath(dosPath);
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Reset(RecordFile& file, std::string_view dosPath, uint16_t recordSize, bool readOnly) {
  if (int error = StartRecordFile(file, dosPath, recordSize)) return error;
  int flags;
  switch (readOnly ? 0 : FileMode & 0x07) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: return kInvalidAccess;
  }
  return OpenPath(file.path, flags, file.fd);
}

int Rewrite(RecordFile& file, std::string_view dosPath, uint16_t recordSize) {
  if (int error = StartRecordFile(file, dosPath, recordSize)) return error;
  if (int error = FollowForWrite(file.path, file.throughLink)) return error;
  return OpenPath(file.path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, file.fd);
}

int RewriteReplacing(RecordFile& file, std::string_view dosPath, uint16_t recordSize) {
  if (int error = StartRecordFile(file, dosPath, recordSize)) return error;
  if (int error = FollowForWrite(file.path, file.throughLink)) return error;
  struct stat st;
  bool exists = stat(file.path.c_str(), &st) == 0;
  // As a plain rewrite would: a directory or a file we may not write is refused.
  if (exists && (S_ISDIR(st.st_mode) || access(file.path.c_str(), W_OK) != 0)) return kAccessDenied;

  auto slash = file.path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file.path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) return RewriteInPlace(file);
  if (fd < 0) return dos_path::ErrorFor(errno, file.path);
  if (exists) {
    // The host's owner and group where we may give them; a door run by another user cannot.
    int ignored = fchown(fd, st.st_uid, st.st_gid);
    (void)ignored;
  }
  if (fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) {
    int error = dos_path::ErrorFor(errno, temp);
    close(fd);
    unlink(temp.c_str());
    return error;
  }
  file.fd = fd;
  file.tempPath = temp;
  RememberTemp(temp);
  return kOk;
}

int Seek(RecordFile& file, int32_t record) {
  if (file.fd < 0) return kFileNotOpen;
  if (record < 0) return kInvalidAccess;
  off_t offset = static_cast<off_t>(record) * file.recordSize;
  if (lseek(file.fd, offset, SEEK_SET) < 0) return TransferErrorFor(errno, kReadPastEnd);
  return kOk;
}

int FileSize(RecordFile& file, int32_t& records) {
  records = 0;
  if (file.fd < 0) return kFileNotOpen;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return TransferErrorFor(errno, kReadPastEnd);
  off_t whole = st.st_size / file.recordSize;
  records = whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
  return kOk;
}

int BlockRead(RecordFile& file, void* buffer, uint16_t count, uint16_t* done) {
  if (done != nullptr) *done = 0;
  if (file.fd < 0) return kFileNotOpen;
  size_t want = static_cast<size_t>(count) * file.recordSize;
  size_t got = 0;
  if (int error = ReadFully(file.fd, static_cast<char*>(buffer), want, got)) return error;
  auto records = static_cast<uint16_t>(got / file.recordSize);
  if (done != nullptr) {
    *done = records;
    return kOk;
  }
  return records < count ? kReadPastEnd : kOk;
}

int Read(RecordFile& file, void* record) { return BlockRead(file, record, 1, nullptr); }

int Write(RecordFile& file, const void* record) {
  if (file.fd < 0) return kFileNotOpen;
  int error = WriteFully(file.fd, static_cast<const char*>(record), file.recordSize);
  if (error != kOk && (!file.tempPath.empty() || file.inPlace) && file.error == kOk)
    file.error = error;
  return error;
}

int Close(RecordFile& file) {
  if (file.fd < 0) return kFileNotOpen;
  return CloseRecordFile(file);
}

int Erase(std::string_view dosPath) {
  std::string path = MapPath(dosPath);
  std::string target = path;
  bool throughLink = false;
  if (int error = FollowForWrite(target, throughLink)) return error;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (unlink(path.c_str()) != 0) return dos_path::ErrorFor(errno, path);
  return kOk;
}

// Text files ---------------------------------------------------------------------------------

namespace {

int FlushOutput(TextFile& file);

void FlushOpenOutputFiles() {
  for (TextFile* file : state.openOutputFiles) FlushOutput(*file);
}

void RememberOutputFile(TextFile& file) {
  runtime::AtPlatformExit(FlushOpenOutputFiles);
  state.openOutputFiles.push_back(&file);
}

void ForgetOutputFile(TextFile& file) {
  auto& files = state.openOutputFiles;
  files.erase(std::remove(files.begin(), files.end(), &file), files.end());
}

int OpenText(TextFile& file, std::string_view dosPath, int flags, bool forInput) {
  if (file.fd >= 0) Close(file);
  file = TextFile{};
  file.path = MapPath(dosPath);
  file.forInput = forInput;
  int error = OpenPath(file.path, flags, file.fd);
  if (error == kOk && !forInput) RememberOutputFile(file);
  struct stat st;
  if (error == kOk && forInput) file.unread = fstat(file.fd, &st) == 0 ? st.st_size : 0;
  return error;
}

// Makes sure a byte is waiting at file.pos unless the file is at its end. False at the end or
// after a read error (kept in file.error).
bool FillInput(TextFile& file) {
  if (file.pos < file.buffer.size()) return true;
  if (file.error != kOk || file.eof) return false;
  idle::ServeHangup();  // a long file read line by line still ends with the run
  const size_t want = static_cast<size_t>(std::min<off_t>(file.unread, kTextBufferSize));
  file.buffer.resize(want);
  file.pos = 0;
  size_t got = 0;
  ssize_t n = 0;
  if (want > 0) {
    do {
      n = read(file.fd, file.buffer.data(), want);
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) file.error = TransferErrorFor(errno, kReadPastEnd);
  if (n > 0) got = static_cast<size_t>(n);
  file.unread -= static_cast<off_t>(got);
  file.buffer.resize(got);
  if (n == 0) file.eof = true;
  return got > 0;
}

int FlushOutput(TextFile& file) {
  if (file.error == kOk && !file.buffer.empty()) {
    file.error = WriteFully(file.fd, file.buffer.data(), file.buffer.size());
  }
  file.buffer.clear();
  return file.error;
}

}  // namespace

int OpenRead(TextFile& file, std::string_view dosPath) {
  return OpenText(file, dosPath, O_RDONLY, true);
}

int Append(TextFile& file, std::string_view dosPath) {
  return OpenText(file, dosPath, O_WRONLY | O_APPEND, false);
}

int Create(TextFile& file, std::string_view dosPath) {
  return OpenText(file, dosPath, O_WRONLY | O_CREAT | O_TRUNC, false);
}

bool Eof(TextFile& file) {
  if (file.fd < 0 || !file.forInput) return true;
  if (!FillInput(file)) return file.error == kOk;  // a read error is left for ReadLine to report
  return file.buffer[file.pos] == kCtrlZ;
}

int ReadLine(TextFile& file, CountedString& line) {
  line.Clear();
  if (file.fd < 0) return kFileNotOpen;
  if (!file.forInput) return kNotOpenForInput;
  while (FillInput(file)) {
    char c = file.buffer[file.pos];
    if (c == kCtrlZ) break;  // stays unread: the file ends here
    ++file.pos;
    if (c == '\n') break;
    if (c == '\r') {
      // CR before LF, Ctrl-Z or the end of the file ends the line; any other CR is text.
      if (!FillInput(file)) break;
      char next = file.buffer[file.pos];
      if (next == kCtrlZ) break;
      if (next == '\n') {
        ++file.pos;
        break;
      }
    }
    line.Append(c);
  }
  return file.error;
}

int WriteText(TextFile& file, std::string_view text) {
  if (file.fd < 0) return kFileNotOpen;
  if (file.forInput) return kNotOpenForOutput;
  if (file.error != kOk) return file.error;
  file.buffer.append(text);
  // Out at every line end: a door that is killed loses at most the line it was writing.
  if (file.buffer.size() >= kTextBufferSize || text.find('\n') != std::string_view::npos)
    return FlushOutput(file);
  return kOk;
}

int Close(TextFile& file) {
  if (file.fd < 0) return kFileNotOpen;
  int result = file.forInput ? kOk : FlushOutput(file);
  ForgetOutputFile(file);
  if (close(file.fd) != 0 && errno != EINTR && result == kOk)
    result = TransferErrorFor(errno, kDiskFull);
  file = TextFile{};
  return result;
}

void Check(int error, const char* place) {
  if (error != kOk) runtime::RunError(error, place);
}

void ResetState() {
  RemovePendingTemps();
  state = State{};
}

}  // namespace dos
