// The counted file I/O calls of the run.
#include "base/file_io.h"

#include <cerrno>

#include "base/string_utils.h"

namespace wirerev {

IoFailure gIoFailure;

namespace {

// One increment and one compare on the way of every call.
bool CallFails() {
  return ++gIoFailure.calls == gIoFailure.failAt;
}

// A read or write that fails leaves its stream in error.
bool TransferFails(std::FILE* file) {
  if (!CallFails()) return false;
  gIoFailure.failed = file;
  return true;
}

}  // namespace

size_t IoRead(void* bytes, size_t size, size_t count, std::FILE* file) {
  if (TransferFails(file)) return 0;
  return std::fread(bytes, size, count, file);
}

size_t IoWrite(const void* bytes, size_t size, size_t count, std::FILE* file) {
  if (TransferFails(file)) return 0;
#ifdef __GLIBC__
  return fwrite_unlocked(bytes, size, count, file);  // one thread writes the run's files
#else
  return std::fwrite(bytes, size, count, file);
#endif
}

int IoGetc(std::FILE* file) {
  if (TransferFails(file)) return EOF;
  return getc_unlocked(file);  // one thread reads the run's files: no lock per character
}

int IoPutc(int c, std::FILE* file) {
  if (TransferFails(file)) return EOF;
  return putc_unlocked(c, file);
}

int IoPuts(const char* text, std::FILE* file) {
  if (TransferFails(file)) return EOF;
  return std::fputs(text, file);
}

char* IoGets(char* buffer, int size, std::FILE* file) {
  if (TransferFails(file)) return nullptr;
  return std::fgets(buffer, size, file);
}

bool IoReadLine(char* buffer, int size, std::FILE* file) {
  if (TransferFails(file)) {
    if (size > 0) buffer[0] = '\0';
    return false;
  }
  return GetLineNoNewline(buffer, size, file);
}

int IoFlush(std::FILE* file) {
  if (TransferFails(file)) return EOF;
  return std::fflush(file);
}

int IoSeek(std::FILE* file, int64_t offset, int whence) {
  if (CallFails()) return -1;
  return fseeko(file, static_cast<off_t>(offset), whence);
}

int64_t IoTell(std::FILE* file) {
  if (CallFails()) return -1;
  return ftello(file);
}

int IoGetPos(std::FILE* file, std::fpos_t* position) {
  if (CallFails()) return -1;
  return std::fgetpos(file, position);
}

int IoSetPos(std::FILE* file, const std::fpos_t* position) {
  if (CallFails()) return -1;
  return std::fsetpos(file, position);
}

std::FILE* IoOpen(const char* name, const char* mode) {
  if (CallFails()) {
    errno = EIO;
    return nullptr;
  }
  return std::fopen(name, mode);
}

int IoClose(std::FILE* file) {
  // A later stream may be given the same address: it starts without the failure.
  if (file == gIoFailure.failed) gIoFailure.failed = nullptr;
  const bool fails = CallFails();
  const int closed = std::fclose(file);
  return fails ? EOF : closed;
}

bool IoFailed(std::FILE* file) {
  return file != nullptr && (std::ferror(file) != 0 || file == gIoFailure.failed);
}

void FailIoAt(int64_t call) {
  gIoFailure = IoFailure{};
  gIoFailure.failAt = call;
}

}  // namespace wirerev
