// The NC input: chunks, lines and positions.
#include "reverse/nc_input.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "files/run_files.h"
#include "post/post_tables.h"

namespace wirerev {

NcInputChunks gNcInputChunks;
NcInputState gNcInput;

namespace {

constexpr int64_t kChunkSize = static_cast<int64_t>(kNcChunkSize);
constexpr uint64_t kBytesBetweenBreakPolls = 65536;

[[noreturn]] void StopPositioning() {
  StopWithContext(kMsgNcFilePosition);
}

// The state for the NC input of gFiles, started afresh when the stream is another one than the
// chunks came from; null when no NC input is open.
FILE* Input() {
  NcInputState& s = gNcInput;
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  if (in != s.stream) {
    s = NcInputState{};
    s.stream = in;
  }
  if (in != nullptr && !s.started) {
    s.started = true;
    // Where the stream stands when it is first read from; a pipe has no position to tell.
    const int64_t at = IoTell(in);
    s.positionable = at >= 0;
    s.offset = std::max<int64_t>(at, 0);
    s.streamAt = s.offset;
  }
  return in;
}

NcInputState::Chunk* Holding(NcOffset offset) {
  NcInputState& s = gNcInput;
  for (int c = 0; c < kNcChunks; ++c) {
    NcInputState::Chunk& chunk = s.chunks[c];
    if (chunk.base >= 0 && offset >= chunk.base && offset - chunk.base < chunk.size) {
      s.current = c;
      chunk.used = ++s.uses;
      return &chunk;
    }
  }
  return nullptr;
}

// Makes the chunk that holds the next byte the current one, reading it from the stream when no
// chunk holds it; false at the end of the input. A read or a seek that fails stops the run.
bool Fill(FILE* in) {
  NcInputState& s = gNcInput;
  if (s.current >= 0) {
    const NcInputState::Chunk& chunk = s.chunks[s.current];
    if (s.offset >= chunk.base && s.offset - chunk.base < chunk.size) return true;
  }
  if (in == nullptr) return false;
  if (Holding(s.offset) != nullptr) return true;
  // The stream goes on from where it stands when the next byte lies in its next chunk.
  const bool follows = s.offset >= s.streamAt && s.offset - s.streamAt < kChunkSize;
  if (follows && s.streamEnded) return false;
  NcOffset base = s.streamAt;
  if (!follows) {
    if (!s.positionable) StopPositioning();
    base = s.offset - s.offset % kChunkSize;
    if (IoSeek(in, base, SEEK_SET) != 0) StopPositioning();
    s.streamAt = base;
    s.streamEnded = false;
  }
  int victim = 0;
  for (int c = 1; c < kNcChunks; ++c) {
    if (s.chunks[c].used < s.chunks[victim].used) victim = c;
  }
  NcInputState::Chunk& chunk = s.chunks[victim];
  chunk.base = -1;
  s.current = -1;
  const size_t got = IoRead(gNcInputChunks.bytes[victim], 1, kNcChunkSize, in);
  if (IoFailed(in)) StopPositioning();
  s.streamAt = base + static_cast<int64_t>(got);
  s.streamEnded = got < kNcChunkSize;
  if (got == 0) return false;
  chunk.base = base;
  chunk.size = static_cast<int64_t>(got);
  chunk.used = ++s.uses;
  s.current = victim;
  return s.offset < s.streamAt;
}

// The bytes of the current chunk from the next one on.
const char* Next() {
  const NcInputState& s = gNcInput;
  const NcInputState::Chunk& chunk = s.chunks[s.current];
  return gNcInputChunks.bytes[s.current] + (s.offset - chunk.base);
}
int64_t Left() {
  const NcInputState& s = gNcInput;
  const NcInputState::Chunk& chunk = s.chunks[s.current];
  return chunk.base + chunk.size - s.offset;
}

// The break key asked for once every 64 KiB of one line: the line's bytes are counted as they
// are taken (its line end or the end of the input counts as one more), and the key is asked for
// before the byte whose count is a multiple of 64 Ki is taken.
struct BreakPolls {
  uint64_t polledTo = 0;
  void Before(uint64_t taken) {
    for (uint64_t k = polledTo / kBytesBetweenBreakPolls + 1; k * kBytesBetweenBreakPolls <= taken;
         ++k) {
      AbortOnBreak();
    }
    polledTo = std::max(polledTo, taken);
  }
};

// Stores `count` bytes of the line into buffer[stored ..] as far as it holds them, a zero byte as
// a blank (a zero would end the text and lose the rest of the line).
void Store(char* buffer, int size, int& stored, const char* bytes, int64_t count) {
  const int64_t room = std::min<int64_t>(count, size - 1 - stored);
  if (room <= 0) return;
  char* to = buffer + stored;
  std::memcpy(to, bytes, static_cast<size_t>(room));
  for (char* zero = static_cast<char*>(std::memchr(to, '\0', static_cast<size_t>(room)));
       zero != nullptr; zero = static_cast<char*>(std::memchr(
                            zero + 1, '\0', static_cast<size_t>(to + room - zero - 1)))) {
    *zero = ' ';
  }
  stored += static_cast<int>(room);
}

// The first line end among `count` bytes, untranslated: a line feed or a carriage return.
const char* LineEndIn(const char* bytes, int64_t count) {
  const auto n = static_cast<size_t>(count);
  const char* feed = static_cast<const char*>(std::memchr(bytes, '\n', n));
  const size_t before = feed != nullptr ? static_cast<size_t>(feed - bytes) : n;
  const char* ret = static_cast<const char*>(std::memchr(bytes, '\r', before));
  return ret != nullptr ? ret : feed;
}

}  // namespace

void ForgetNcInput() {
  gNcInput = NcInputState{};
}

int32_t ReadNcInputLine(char* buffer, int size, bool translate) {
  if (size > 0) buffer[0] = '\0';
  FILE* in = Input();
  if (in == nullptr || size <= 0) return -1;
  const unsigned char* table = nullptr;
  if (translate && gPost.translation.present()) table = &gPost.translation[0];
  NcInputState& s = gNcInput;
  BreakPolls polls;
  uint64_t taken = 0;  // the line's bytes so far
  int stored = 0;
  int64_t length = 0;
  bool any = false;
  for (;;) {
    polls.Before(taken + 1);
    if (!Fill(in)) break;
    any = true;
    const char* bytes = Next();
    const int64_t left = Left();
    const char* end = nullptr;
    int64_t count = left;
    char c = '\0';
    if (table == nullptr) {
      end = LineEndIn(bytes, left);
      if (end != nullptr) {
        count = end - bytes;
        c = *end;
      }
      polls.Before(taken + static_cast<uint64_t>(count));
      Store(buffer, size, stored, bytes, count);
    } else {
      for (int64_t i = 0; i < left; ++i) {
        const auto t = static_cast<char>(table[static_cast<unsigned char>(bytes[i])]);
        if (t == '\n' || t == '\r') {
          end = bytes + i;
          count = i;
          c = t;
          break;
        }
      }
      polls.Before(taken + static_cast<uint64_t>(count));
      const int64_t room = std::min<int64_t>(count, size - 1 - stored);
      for (int64_t i = 0; i < room; ++i) {
        const auto t = static_cast<char>(table[static_cast<unsigned char>(bytes[i])]);
        buffer[stored++] = t == '\0' ? ' ' : t;
      }
    }
    taken += static_cast<uint64_t>(count);
    length += count;
    s.offset += count;
    if (end == nullptr) continue;
    polls.Before(taken + 1);
    ++taken;
    s.offset += 1;
    // After a line end the next byte is looked at, so that the end of the input shows right after
    // the last line; a carriage return takes a line feed after it along.
    if (Fill(in) && c == '\r') {
      const auto next = static_cast<unsigned char>(*Next());
      if ((table != nullptr ? table[next] : next) == '\n') {
        s.offset += 1;
        Fill(in);
      }
    }
    break;
  }
  buffer[stored] = '\0';
  if (!any) return -1;
  return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

bool NcInputEnded() {
  FILE* in = Input();
  return in == nullptr || !Fill(in);
}

NcOffset NcInputOffset() {
  Input();
  return gNcInput.offset;
}

NcOffset TakeNcInputPosition() {
  if (Input() == nullptr || !gNcInput.positionable) StopPositioning();
  return gNcInput.offset;
}

void SeekNcInput(NcOffset offset) {
  if (Input() == nullptr || !gNcInput.positionable || offset < 0) StopPositioning();
  gNcInput.offset = offset;
  gNcInput.current = -1;
}

void SeekNcInputEnd() {
  FILE* in = Input();
  if (in == nullptr || !gNcInput.positionable) StopPositioning();
  NcInputState& s = gNcInput;
  if (IoSeek(in, 0, SEEK_END) != 0) StopPositioning();
  const int64_t end = IoTell(in);
  if (end < 0) StopPositioning();
  s.offset = end;
  s.streamAt = end;
  s.streamEnded = true;
  s.current = -1;
}

}  // namespace wirerev
