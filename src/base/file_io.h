// Every read, write, seek, flush, open and close of the run's files in one place, so that a test
// can make the Nth of them fail as a full disk, a bad sector or a lost network share would
// (gIoFailure), and see the run stop cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wirerev {

// Not run state: a test sets it before a run, and ResetRunState leaves it alone.
struct IoFailure {
  int64_t calls = 0;            // I/O calls made through the functions below so far
  int64_t failAt = 0;           // the call (counted from 1) that fails; 0 none
  std::FILE* failed = nullptr;  // the stream of a read or write that failed, until it is closed
};
extern IoFailure gIoFailure;

// The calls below are the standard ones, each counted. The call at failAt does nothing and fails
// as its standard call reports a failure; a failed read or write leaves its stream in error
// (IoFailed) from then on, as a real one does.

// Reads and writes: a short count, EOF or null.
size_t IoRead(void* bytes, size_t size, size_t count, std::FILE* file);
size_t IoWrite(const void* bytes, size_t size, size_t count, std::FILE* file);
int IoGetc(std::FILE* file);
int IoPutc(int c, std::FILE* file);
int IoPuts(const char* text, std::FILE* file);
char* IoGets(char* buffer, int size, std::FILE* file);
// GetLineNoNewline, counted once a line: false at the end of the file or when the read fails.
bool IoReadLine(char* buffer, int size, std::FILE* file);
int IoFlush(std::FILE* file);

// Positions: -1 or non-zero. A failed seek leaves the stream as it was, not in error.
int IoSeek(std::FILE* file, int64_t offset, int whence);
int64_t IoTell(std::FILE* file);
int IoGetPos(std::FILE* file, std::fpos_t* position);
int IoSetPos(std::FILE* file, const std::fpos_t* position);

// std::fopen: a failing call opens nothing and sets errno to EIO.
std::FILE* IoOpen(const char* name, const char* mode);
// std::fclose: the stream is gone afterwards whatever the result, a failing call's too (it is
// closed and EOF returned, as when the last buffered bytes cannot be written).
int IoClose(std::FILE* file);

// std::ferror, or the stream of a failed read or write.
bool IoFailed(std::FILE* file);

// Sets the call that fails, and starts counting again.
void FailIoAt(int64_t call);

}  // namespace wirerev
