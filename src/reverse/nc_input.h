// The NC input as the reverse post reads it: the program's bytes in a few large chunks in memory,
// read from the stream a chunk at a time, with positions that are plain byte offsets. Lines are
// found with memchr over a chunk; going back to an offset that a chunk still holds (the line the
// look-ahead read, the start of a subprogram, the line after a call, the lines of a tool-change
// scan) reads nothing from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wirerev {

// A position in the NC input: the offset of a byte from the start of the file.
using NcOffset = int64_t;

inline constexpr size_t kNcChunkSize = size_t{256} * 1024;
inline constexpr int kNcChunks = 4;

// The bytes of the chunks. Memory only, not run state: what they hold counts only while the state
// below names it.
struct NcInputChunks {
  char bytes[kNcChunks][kNcChunkSize];
};
extern NcInputChunks gNcInputChunks;

struct NcInputState {
  // The stream the chunks were read from; another stream (or none) starts afresh.
  FILE* stream = nullptr;
  bool started = false;
  // Whether the stream can be positioned (a regular file or a device, not a pipe): when it
  // cannot, every position taken or set stops the run, as seeking it would.
  bool positionable = false;
  NcOffset offset = 0;       // where the next byte is read
  NcOffset streamAt = 0;     // where the stream stands, after the last chunk read from it
  bool streamEnded = false;  // the last read from the stream came short: its end
  struct Chunk {
    NcOffset base = -1;  // offset of its first byte; -1 holds nothing
    int64_t size = 0;
    uint64_t used = 0;  // when it was last read from, to give up the least recently used one
  } chunks[kNcChunks];
  int current = -1;  // the chunk that holds offset, or -1 to look
  uint64_t uses = 0;
};

extern NcInputState gNcInput;

// Starts over with the NC input of gFiles (already done when the stream changes): for a caller
// that reopened the input and may have been given the same stream address.
void ForgetNcInput();

// Reads one line into `buffer` (`size` bytes; a longer line is read to its end and cut), bytes
// translated through the post's translation table when `translate` is set and the post has one.
// A line ends with a line feed, a carriage return and line feed, or a lone carriage return (after
// translation); the line end is not stored. A zero byte is stored as a blank. Returns the full
// length of the line in characters, or -1 when the input was already at its end. The break key is
// asked for every 64 KiB of one line, so that a line that never ends can be stopped. A read error
// stops the run (kMsgNcFilePosition).
int32_t ReadNcInputLine(char* buffer, int size, bool translate);

// True when the input has no byte left to read (or is not open); a read error stops the run.
bool NcInputEnded();

// The offset of the next byte to read, without asking the stream (for the progress and the trace).
NcOffset NcInputOffset();

// The offset of the next byte, as a position to come back to, and going there; both stop the run
// (kMsgNcFilePosition) when the input cannot be positioned. NcInputSeekEnd goes to the end.
NcOffset TakeNcInputPosition();
void SeekNcInput(NcOffset offset);
void SeekNcInputEnd();

}  // namespace wirerev
