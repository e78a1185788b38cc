// The counted file I/O calls of the run.
#include "base/file_io.h"

namespace wirerev {

IoFailure gIoFailure;

namespace {

bool CallFails(std::FILE* file) {
  if (++gIoFailure.calls != gIoFailure.failAt) return false;
  gIoFailure.failed = file;
  return true;
}

}  // namespace

size_t IoWrite(const void* bytes, size_t size, size_t count, std::FILE* file) {
  if (CallFails(file)) return 0;
  return std::fwrite(bytes, size, count, file);
}

int IoGetc(std::FILE* file) {
  if (CallFails(file)) return EOF;
  return getc_unlocked(file);  // one thread reads the run's files: no lock per character
}

int IoFlush(std::FILE* file) {
  if (CallFails(file)) return EOF;
  return std::fflush(file);
}

bool IoFailed(std::FILE* file) {
  return std::ferror(file) != 0 || (file != nullptr && file == gIoFailure.failed);
}

void FailIoAt(int64_t call) {
  gIoFailure = IoFailure{};
  gIoFailure.failAt = call;
}

}  // namespace wirerev
