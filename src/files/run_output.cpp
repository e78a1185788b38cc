// Writing the NCI output and the side files through their buffers, every failure stopped.
#include "files/run_output.h"

#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/string_utils.h"

namespace wirerev {

RunOutputBuffers gRunOutputBuffers;

namespace {

constexpr FileKind kOutputFiles[] = {kFileNciOutput, kFileSub, kFileAux, kFileExt};

[[noreturn]] void StopWritingNamed(const char* name) {
  ConClear();
  ConMessage(kMsgCannotWriteFile);
  ConText(name);
  ConNewline();
  FinishFatal(kMsgRunEnded);
}

const char* NameOf(FILE* file) {
  for (const FileKind kind : kOutputFiles) {
    if (gFiles.byKind[kind].stream == file) return gFiles.byKind[kind].name;
  }
  return "";
}

}  // namespace

void BufferRunOutput(FileKind kind) {
  FILE* stream = gFiles.byKind[kind].stream;
  if (stream == nullptr || kind < kFileNciOutput || kind > kFileExt) return;
  // Before the first write, as setvbuf must be; a stream that refuses keeps its own buffer.
  std::setvbuf(stream, gRunOutputBuffers.bytes[kind - kFileNciOutput], _IOFBF,
               kRunOutputBufferSize);
}

void PutRunOutput(FILE* file, const char* bytes, size_t length) {
  if (IoWrite(bytes, 1, length, file) != length) StopWritingFile(file);
}

void PutRunLine(FILE* file, const char* text, size_t length) {
  // An output line and its end go in one write, which costs half of two.
  char line[512];
  if (length + 2 <= sizeof line) {
    std::memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    PutRunOutput(file, line, length + 2);
    return;
  }
  if (IoWrite(text, 1, length, file) != length || IoWrite("\r\n", 1, 2, file) != 2) {
    StopWritingFile(file);
  }
}

void FlushRunOutput() {
  for (const FileKind kind : kOutputFiles) {
    FILE* stream = gFiles.byKind[kind].stream;
    if (stream == nullptr || IoFailed(stream)) continue;
    if (IoFlush(stream) != 0) StopWritingFile(stream);
  }
}

void CloseRunOutput(FILE*& stream) {
  if (stream == nullptr) return;
  char name[kHostPathSize];
  CopyText(name, NameOf(stream));
  const bool flushed = !IoFailed(stream) && IoFlush(stream) == 0;
  const bool closed = IoClose(stream) == 0;
  stream = nullptr;
  if (!flushed || !closed) StopWritingNamed(name);
}

void StopWritingFile(FILE* file) {
  StopWritingNamed(NameOf(file));
}

}  // namespace wirerev
