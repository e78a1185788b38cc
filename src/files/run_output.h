// Writing the NCI output and the side files: through a large buffer each, every write, flush and
// close checked; a failure stops the run with kMsgCannotWriteFile and the file's name.
#pragma once

#include <cstddef>
#include <cstdio>

#include "files/run_files.h"

namespace wirerev {

inline constexpr size_t kRunOutputBufferSize = size_t{64} * 1024;

// The buffers of the output files, one per kind from the NCI output to ext. Memory only, not run
// state: a stream uses its buffer from BufferRunOutput until it is closed.
struct RunOutputBuffers {
  char bytes[kFileExt - kFileNciOutput + 1][kRunOutputBufferSize];
};
extern RunOutputBuffers gRunOutputBuffers;

// Gives the open output file of `kind` (the NCI output or a side file) its buffer.
void BufferRunOutput(FileKind kind);

// Writes `length` bytes, or a text and CR LF, to an open output file of the run.
void PutRunOutput(FILE* file, const char* bytes, size_t length);
void PutRunLine(FILE* file, const char* text, size_t length);

// Flushes every open output file, so that what was written can be seen from outside the run. A
// file whose write already failed is left alone: its failure was reported.
void FlushRunOutput();

// Flushes and closes an output file of the run; null afterwards, whether it worked or not.
void CloseRunOutput(FILE*& stream);

// The stop for a write that failed on `file`: kMsgCannotWriteFile, its name, the end of the run.
[[noreturn]] void StopWritingFile(FILE* file);

}  // namespace wirerev
