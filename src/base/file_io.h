// The reads, writes and flushes of the run's files in one place, so that a test can make the Nth
// of them fail as a full disk or a bad sector would (gIoFailure), and see the run stop cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wirerev {

// Not run state: a test sets it before a run, and ResetRunState leaves it alone.
struct IoFailure {
  int64_t calls = 0;            // I/O calls made through the functions below so far
  int64_t failAt = 0;           // the call (counted from 1) that fails; 0 none
  std::FILE* failed = nullptr;  // the stream of the call that failed
};
extern IoFailure gIoFailure;

// std::fwrite, std::getc and std::fflush, each counted; the call at failAt does nothing and
// fails (a short write, EOF, EOF), and its stream counts as in error from then on.
size_t IoWrite(const void* bytes, size_t size, size_t count, std::FILE* file);
int IoGetc(std::FILE* file);
int IoFlush(std::FILE* file);

// std::ferror, or the stream of a failed call.
bool IoFailed(std::FILE* file);

// Sets the call that fails, and starts counting again.
void FailIoAt(int64_t call);

}  // namespace wirerev
