// DOS file services on Linux: record files opened with a DOS open mode, text files read line by
// line, directory search, delete, and DOS error numbers. DOS paths work as the host writes them:
// "\" becomes "/", doubled separators collapse, VORLIX_DRIVE_<letter> maps a drive letter, and a
// path component that does not exist with its exact case is matched case-insensitively.
//
// Every operation returns 0 or a DOS error number; Check() turns a non-zero number into the
// run-time error exit, which is what the door does with nearly every file operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace dos {

enum Error : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kReadPastEnd = 100,  // disk read error: read past the end / short record
  kDiskFull = 101,     // disk write error
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
};

// Open modes for record files (the low bits: 0 read, 1 write, 2 read/write; 0x40 deny-none).
constexpr uint8_t kModeReadWrite = 0x02;
constexpr uint8_t kModeShared = 0x42;
// The mode used by Reset for record files; the program switches it as it goes.
extern uint8_t& FileMode;

// The Linux path a DOS path names (existing components found case-insensitively). A drive
// letter without its VORLIX_DRIVE_<letter> is dropped: "C:\BBS\" names /BBS.
std::string MapPath(std::string_view dosPath);

// True when the path names an existing normal or archive file (directory search, not a
// directory or device).
bool FileExists(std::string_view dosPath);

// A file of fixed-size records.
struct RecordFile {
  int fd = -1;
  uint16_t recordSize = 1;
  std::string path;          // the Linux path
  std::string tempPath;      // set while a replacing write is in progress
  int error = 0;             // a failed write of a replacing write: Close keeps the old file
  bool inPlace = false;      // a replacing write rewrites the file itself: its directory takes no
                             // new file (the file is cut to what was written at Close)
  bool throughLink = false;  // the path is a symbolic link the write goes through
};

// Writes, creation and deletion go through a symbolic link only when the link belongs to the
// door's user or root and points at an existing regular file of the door's user (a sysop's
// link made on purpose). Any other link (one that dangles, or leads to another user's file or
// to something that is not a regular file) is refused with kAccessDenied, and the log says why.
// 0 for a path that is no link.
int CheckLinkForWrite(std::string_view dosPath);

// Opens an existing file with FileMode. A file only read is opened read-only when readOnly.
int Reset(RecordFile& file, std::string_view dosPath, uint16_t recordSize, bool readOnly = false);
// Creates the file empty (truncating an existing one); links as CheckLinkForWrite allows.
int Rewrite(RecordFile& file, std::string_view dosPath, uint16_t recordSize);
// Like Rewrite, but the new contents go to a temporary file in the same directory that Close
// renames over the old file, so a crash or a full disk never leaves a truncated file behind.
// An allowed link keeps being a link: the file it points to is replaced. When the directory
// refuses the temporary file but the file itself is writable, the file is rewritten in place
// (inPlace; the log says so), as the host's own programs write it.
int RewriteReplacing(RecordFile& file, std::string_view dosPath, uint16_t recordSize);
int Seek(RecordFile& file, int32_t record);
int FileSize(RecordFile& file, int32_t& records);  // whole records in the file
// Reads up to `count` records; `done` receives the whole records read. A short read is not an
// error here; Read with done == nullptr reports kReadPastEnd for it.
int BlockRead(RecordFile& file, void* buffer, uint16_t count, uint16_t* done);
int Read(RecordFile& file, void* record);
int Write(RecordFile& file, const void* record);
int Close(RecordFile& file);
int Erase(std::string_view dosPath);  // a link as CheckLinkForWrite allows; the link itself goes

// A text file: read line by line (CR LF or LF ends a line, Ctrl-Z ends the file) up to the
// size it had when opened, or written.
struct TextFile {
  int fd = -1;
  bool forInput = false;
  std::string path;
  std::string buffer;  // input read ahead / output not yet written
  size_t pos = 0;
  bool eof = false;
  int error = 0;       // a failed read ahead or write, reported by the next call or by Close
  int64_t unread = 0;  // input: the bytes of the file as opened not read yet; no more are read
};

int OpenRead(TextFile& file, std::string_view dosPath);  // read-only
int Append(TextFile& file, std::string_view dosPath);    // existing file, written at its end
int Create(TextFile& file, std::string_view dosPath);    // created empty
bool Eof(TextFile& file);
int ReadLine(TextFile& file, CountedString& line);     // the line without its end, cut to capacity
int WriteText(TextFile& file, std::string_view text);  // written out at each line end
int Close(TextFile& file);

// Ends the program with "Runtime error N at PLACE." when error is not 0.
void Check(int error, const char* place);

// The services as the program starts them: FileMode back to read/write, the temporary files of
// replacing writes still in progress removed (as the end of the run removes them), output text
// files still open forgotten (their objects are their callers'; what they buffer is no longer
// written out at the end of the run). For tests between cases; not Reset, which opens a file.
void ResetState();

}  // namespace dos
