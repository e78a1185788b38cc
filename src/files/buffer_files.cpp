// Buffer files: naming and opening a buffer's temporary and named files, loading and saving the
// two record formats, the record reads and writes behind wbuf and rbuf, and closing.
#include "files/buffer_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

constexpr StringVariable kNamedFileVariables[kBufferCount] = {
    kSbufname1, kSbufname2, kSbufname3, kSbufname4, kSbufname5,
    kSbufname6, kSbufname7, kSbufname8, kSbufname9, kSbufname10,
};

constexpr int kRecordBytesMax = kMaxNumericWidth * static_cast<int>(sizeof(double));
static_assert(kTextBufferWidth <= kRecordBytesMax);
constexpr int32_t kSizeMax = std::numeric_limits<int32_t>::max();

// Room for " %lf" of any double: up to 309 digits before the point, sign, point and 6 decimals.
constexpr int kSavedNumberSize = 400;

// Room to join the NC input's parts with a new extension, so that an overlong name is seen and
// refused instead of being cut to a different one.
constexpr size_t kJoinSize = 3 * kHostPathSize;

[[nodiscard]] bool IsTextBuffer(const BufferFile& b) {
  return b.width == kTextBufferWidth;
}

[[nodiscard]] bool IsDeclared(const BufferFile& b) {
  return IsTextBuffer(b) || (b.width >= 1 && b.width <= kMaxNumericWidth);
}

// Bytes per record in the temporary file.
[[nodiscard]] int32_t RecordLength(const BufferFile& b) {
  return IsTextBuffer(b) ? kTextBufferWidth : b.width * static_cast<int32_t>(sizeof(double));
}

[[nodiscard]] bool IsBufferIndex(int index) {
  return index >= 0 && index < kBufferCount;
}

// Nearest whole number, halves upward; held at the ends of the 32-bit range, NaN as 0.
int32_t RoundHalfUp(double x) {
  const double r = std::floor(x + 0.5);
  if (std::isnan(r)) return 0;
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (r >= static_cast<double>(kSizeMax)) return kSizeMax;
  return static_cast<int32_t>(r);
}

int16_t HeldToInt16(int32_t value) {
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(value);
}

// ---- Reporting ----

[[noreturn]] void StopCannotOpen(const char* name) {
  ConClear();
  ConMessage(kMsgCannotOpenFile);
  ConText(name);
  ConNewline();
  FatalWithContext();
}

// The buffer number followed by `message`: outside 1 to 10, or not declared.
[[noreturn]] void StopNamingBuffer(int32_t number, int message) {
  ConClear();
  ConMessage(kMsgBufferNumber);
  ConInt(HeldToInt16(number), 3);
  ConMessageLine(message);
  FatalWithContext();
}

[[noreturn]] void StopBadRecordNumber(int32_t record) {
  ConClear();
  ConMessage(kMsgBufferRecord);
  ConLong(record, 4);
  ConMessageLine(kMsgRecordNumberNotValid);
  FatalWithContext();
}

// A write that would leave a gap (kMsgCannotWriteRecord) or a read of a record that does not exist
// (kMsgCannotReadRecord).
[[noreturn]] void StopRecordOutside(int message, int32_t record, int index) {
  ConClear();
  ConMessage(message);
  ConLong(record, 4);
  ConMessage(kMsgOfBuffer);
  ConInt(static_cast<int16_t>(index + 1), 3);
  ConMessageLine(kMsgBeyondBufferEnd);
  FatalWithContext();
}

const char* TargetName(int16_t targetType, int16_t target) {
  if (targetType == kIdString) return target >= 0 && target < gPost.Sn ? gPost.strName[target] : "";
  return target >= 0 && target < gPost.vn ? gPost.varName[target] : "";
}

[[noreturn]] void StopNamingTarget(int message, int16_t targetType, int16_t target) {
  ConClear();
  ConMessage(message);
  ConText(TargetName(targetType, target));
  ConNewline();
  FatalWithContext();
}

// A warning of the saving, which lets the run go on.
// A save that fails names the buffer's file and marks the run failed; the other buffers are still
// saved.
void WarnWhileSaving(int message, const char* name) {
  ConClear();
  ConMessage(message);
  ConText(": ");
  ConText(name);
  ConNewline();
  MarkRunFailed();
  if (!gRun.ErrorsToLog) ConWaitKey();
}

// ---- Names ----

// The NC input's drive, directory and base name with `extension`, into `name`.
void NameBesideNcInput(const char* extension, char* name) {
  PathParts parts;
  SplitPath(gFiles.byKind[kFileNcInput].name, parts);
  char joined[kJoinSize];
  JoinPath(parts.drive, parts.dir, parts.name, extension, joined, sizeof joined);
  if (std::strlen(joined) >= kHostPathSize) StopCannotOpen(joined);
  CopyText(name, kHostPathSize, joined);
}

void ComposeNames(int index, BufferFile& b) {
  const char digit = index == kBufferCount - 1 ? '0' : static_cast<char>('1' + index);
  const char temporaryExtension[] = {'.', 'b', '~', digit, '\0'};
  const char namedExtension[] = {'.', 't', 'x', digit, '\0'};
  NameBesideNcInput(temporaryExtension, b.temporaryName);
  const char* given = gPost.strValue[kNamedFileVariables[index]];
  if (given[0] != '\0') {
    CopyText(b.namedName, kHostPathSize, given);
  } else {
    NameBesideNcInput(namedExtension, b.namedName);
  }
}

// ---- Opening and loading ----

// Closes and deletes what the buffer has open, so that it counts as never opened.
void Abandon(BufferFile& b) {
  if (b.named != nullptr) IoClose(b.named);
  b.named = nullptr;
  if (b.temporary != nullptr) {
    IoClose(b.temporary);
    std::remove(b.temporaryName);
  }
  b.temporary = nullptr;
  b.size = 0;
}

[[noreturn]] void StopAbandoning(BufferFile& b, int message) {
  Abandon(b);
  StopWithContext(message);
}

[[nodiscard]] bool IsLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first `width` numbers of a line; reading stops at the first text that is not a number, and
// the values it does not give are 0.
void NumbersFromLine(std::string_view line, int16_t width, double* values) {
  for (int k = 0; k < width; ++k) values[k] = 0.0;
  size_t at = 0;
  for (int k = 0; k < width; ++k) {
    while (at < line.size() && IsLineSpace(line[at])) ++at;
    size_t end = 0;
    if (!ReadDecimal(line, at, values[k], end)) {
      values[k] = 0.0;
      break;
    }
    at = end;
  }
}

// A line's first 80 characters without the line feeds and carriage returns that end it, padded
// with zero bytes to 80.
void TextFromLine(const char* line, char* record) {
  size_t length = strnlen(line, kTextBufferWidth);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  std::memset(record, 0, kTextBufferWidth);
  std::memcpy(record, line, length);
}

void AppendLoadedRecord(BufferFile& b, const void* record, int32_t length) {
  if (b.size > kSizeMax - length) StopAbandoning(b, kMsgBufferFileFull);
  const auto bytes = static_cast<size_t>(length);
  if (IoWrite(record, 1, bytes, b.temporary) != bytes || IoFlush(b.temporary) != 0) {
    StopAbandoning(b, kMsgBufferFileError);
  }
  b.size += length;
}

// Every line of the named file becomes a record, the last one too when no line end follows it.
void LoadNamedFile(BufferFile& b) {
  char piece[kNamedLinePiece + 1];
  const int32_t length = RecordLength(b);
  while (IoGets(piece, sizeof piece, b.named) != nullptr) {
    if (IsTextBuffer(b)) {
      char text[kTextBufferWidth];
      TextFromLine(piece, text);
      AppendLoadedRecord(b, text, length);
    } else {
      double values[kMaxNumericWidth];
      NumbersFromLine(piece, b.width, values);
      AppendLoadedRecord(b, values, length);
    }
  }
  if (IoFailed(b.named)) StopAbandoning(b, kMsgFileReadError);
  const int closed = IoClose(b.named);
  b.named = nullptr;
  if (closed != 0) StopAbandoning(b, kMsgBufferFileError);
}

// ---- Records ----

// The buffer `number` names, declared and open.
int UsableBuffer(double number) {
  const int32_t b = RoundHalfUp(number);
  if (b < 1 || b > kBufferCount) StopNamingBuffer(b, kMsgBufferNumberOutOfRange);
  const int index = b - 1;
  if (!IsDeclared(gPost.buffers[index])) StopNamingBuffer(b, kMsgBufferNotDeclared);
  if (gPost.buffers[index].temporary == nullptr) OpenBuffer(index);
  return index;
}

// The target must be able to hold a record: a string variable for a text buffer, `width` numeric
// variables for a numeric one.
void CheckRecordTarget(const BufferFile& b, int16_t targetType, int16_t target) {
  if (IsTextBuffer(b)) {
    if (targetType != kIdString || target < 0 || target >= gPost.Sn) {
      StopNamingTarget(kMsgBufferTargetKind, targetType, target);
    }
    return;
  }
  if (targetType == kIdString) StopNamingTarget(kMsgBufferTargetKind, targetType, target);
  if (target < 0 || target + b.width > gPost.vn) {
    StopNamingTarget(kMsgBufferRecordPastVariables, targetType, target);
  }
}

double* NumericTarget(int16_t targetType, int16_t target) {
  return (targetType == kIdPrevious ? gPost.VP.data : gPost.VR.data) + target;
}

void SeekRecord(BufferFile& b, int64_t position) {
  if (IoSeek(b.temporary, position, SEEK_SET) != 0) {
    StopWithContext(kMsgBufferFileError);
  }
}

// ---- Saving ----

bool WriteAndFlush(FILE* file, std::string_view text) {
  return IoWrite(text.data(), 1, text.size(), file) == text.size() && IoFlush(file) == 0;
}

bool SaveNumbers(FILE* out, const double* values, int16_t width) {
  for (int k = 0; k < width; ++k) {
    char text[kSavedNumberSize];
    text[0] = ' ';
    const auto done =
        std::to_chars(text + 1, text + sizeof text, values[k], std::chars_format::fixed, 6);
    if (done.ec != std::errc()) return false;
    if (!WriteAndFlush(out, std::string_view(text, static_cast<size_t>(done.ptr - text)))) {
      return false;
    }
  }
  return WriteAndFlush(out, "\r\n");
}

bool SaveText(FILE* out, const char* record) {
  const std::string_view text(record, strnlen(record, kTextBufferWidth));
  return IoWrite(text.data(), 1, text.size(), out) == text.size() && WriteAndFlush(out, "\r\n");
}

// Copies every record of the temporary file into the named file; false after a warning.
bool CopyRecords(BufferFile& b) {
  const int32_t length = RecordLength(b);
  if (b.temporary == nullptr || length <= 0) return true;
  if (IoSeek(b.temporary, 0, SEEK_SET) != 0) {
    WarnWhileSaving(kMsgBufferSaveReadError, b.namedName);
    return false;
  }
  const auto bytes = static_cast<size_t>(length);
  for (int32_t r = 0; r < b.size / length; ++r) {
    alignas(double) char record[kRecordBytesMax];
    if (IoRead(record, 1, bytes, b.temporary) != bytes) {
      WarnWhileSaving(kMsgBufferSaveReadError, b.namedName);
      return false;
    }
    bool written = false;
    if (IsTextBuffer(b)) {
      written = SaveText(b.named, record);
    } else {
      double values[kMaxNumericWidth];
      std::memcpy(values, record, bytes);
      written = SaveNumbers(b.named, values, b.width);
    }
    if (!written) {
      WarnWhileSaving(kMsgBufferSaveWriteError, b.namedName);
      return false;
    }
  }
  return true;
}

}  // namespace

void OpenBuffer(int index) {
  if (!IsBufferIndex(index)) return;
  BufferFile& b = gPost.buffers[index];
  ComposeNames(index, b);
  b.size = 0;
  b.temporary = IoOpen(b.temporaryName, "w+b");
  if (b.temporary == nullptr) {
    NoteOpenFailure(b.temporaryName, errno);
    StopCannotOpen(b.temporaryName);
  }
  if (b.loadFlag != 1) return;
  // "r+": a file the run could not write back is refused before anything is loaded from it.
  b.named = IoOpen(b.namedName, "r+");
  if (b.named == nullptr) {
    NoteOpenFailure(b.namedName, errno);
    Abandon(b);
    StopCannotOpen(b.namedName);
  }
  LoadNamedFile(b);
}

void SaveBuffer(int index) {
  if (!IsBufferIndex(index)) return;
  BufferFile& b = gPost.buffers[index];
  // Binary for both formats, so that every record ends with the CR LF written here.
  b.named = IoOpen(b.namedName, "wb");
  if (b.named == nullptr) {
    ConClear();
    ConMessage(kMsgCannotOpenFile);
    ConText(b.namedName);
    ConNewline();
    MarkRunFailed();
    if (!gRun.ErrorsToLog) ConWaitKey();
    return;
  }
  const bool copied = b.mode == 2 || CopyRecords(b);
  const int closed = IoClose(b.named);
  b.named = nullptr;
  if (closed != 0 && copied) WarnWhileSaving(kMsgBufferSaveWriteError, b.namedName);
}

bool CloseBuffer(int index) {
  if (!IsBufferIndex(index)) return false;
  BufferFile& b = gPost.buffers[index];
  if (b.temporary == nullptr) return false;
  if (b.mode == 1 || b.mode == 2) SaveBuffer(index);
  // The stream is gone whether or not closing succeeds: the buffer never keeps a dead handle.
  const bool closed = IoClose(b.temporary) == 0;
  b.temporary = nullptr;
  std::remove(b.temporaryName);
  b.size = 0;
  return closed;
}

void WriteBufferRecord(double bufferNumber, double& recordNumber, int16_t targetType,
                       int16_t target) {
  const int index = UsableBuffer(bufferNumber);
  BufferFile& b = gPost.buffers[index];
  const int32_t record = RoundHalfUp(recordNumber);
  if (record < 1) StopBadRecordNumber(record);
  CheckRecordTarget(b, targetType, target);

  const int32_t length = RecordLength(b);
  const int64_t position = static_cast<int64_t>(record - 1) * length;
  if (position > b.size) StopRecordOutside(kMsgCannotWriteRecord, record, index);
  const bool appends = position == b.size;
  if (appends && b.size > kSizeMax - length) StopWithContext(kMsgBufferFileFull);

  alignas(double) char bytes[kRecordBytesMax] = {};
  if (IsTextBuffer(b)) {
    const char* text = gPost.strValue[target];
    std::memcpy(bytes, text, strnlen(text, kTextBufferWidth));
  } else {
    std::memcpy(bytes, NumericTarget(targetType, target), static_cast<size_t>(length));
  }
  SeekRecord(b, position);
  const auto count = static_cast<size_t>(length);
  if (IoWrite(bytes, 1, count, b.temporary) != count || IoFlush(b.temporary) != 0) {
    StopWithContext(kMsgBufferFileError);
  }
  if (appends) b.size += length;
  recordNumber += 1.0;
}

void ReadBufferRecord(double bufferNumber, double& recordNumber, int16_t targetType,
                      int16_t target) {
  const int index = UsableBuffer(bufferNumber);
  BufferFile& b = gPost.buffers[index];
  const int32_t record = RoundHalfUp(recordNumber);
  if (record < 0) StopBadRecordNumber(record);
  const int32_t length = RecordLength(b);

  if (record == 0) {
    if (targetType == kIdString) StopNamingTarget(kMsgBufferTargetKind, targetType, target);
    if (target < 0 || target >= gPost.vn)
      StopNamingTarget(kMsgBufferRecordPastVariables, targetType, target);
    const int16_t countType = IsTextBuffer(b) ? int16_t{kIdNumeric} : targetType;
    *NumericTarget(countType, target) = static_cast<double>(b.size / length);
    return;
  }

  CheckRecordTarget(b, targetType, target);
  const int64_t position = static_cast<int64_t>(record - 1) * length;
  if (position > b.size - length) StopRecordOutside(kMsgCannotReadRecord, record, index);
  SeekRecord(b, position);
  alignas(double) char bytes[kRecordBytesMax];
  const auto count = static_cast<size_t>(length);
  if (IoRead(bytes, 1, count, b.temporary) != count) StopWithContext(kMsgFileReadError);
  if (IsTextBuffer(b)) {
    char* text = gPost.strValue[target];
    std::memcpy(text, bytes, count);
    text[kTextBufferWidth] = '\0';
  } else {
    std::memcpy(NumericTarget(targetType, target), bytes, count);
  }
  recordNumber += 1.0;
}

}  // namespace wirerev
