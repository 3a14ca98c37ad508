// Reading an open record file by record number from its end towards its start, with a
// read-ahead cache: one read fetches the record asked for and the records before it, so a
// backwards pass costs one system call per many records. The cache is dropped whenever the
// file is another one, or its length or modification time changed. Errors are DOS error numbers.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace blockread {

// The file's length in bytes.
int Length(const dos::RecordFile& file, int64_t& bytes);
// Whether record `record` of the file, as Length last saw it, is in the read-ahead: ReadRecord
// then copies it without a system call.
bool InReadAhead(const dos::RecordFile& file, int32_t record);
// Copies record `record` (file.recordSize bytes, fewer at the end of the file) to `into`.
int ReadRecord(const dos::RecordFile& file, int32_t record, uint8_t* into);
// Drops the read-ahead, as the program starts; safe at any time (it is only a cache).
void Reset();

}  // namespace blockread
