// The message table: loading the message file and looking texts up by number.
#include "base/messages.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/run_options.h"
#include "base/string_utils.h"

namespace wirerev {

MessageTable gMessages;

namespace {

constexpr const char* kMessageTag = "MESSAGE.c";
constexpr int kMessageLineSize = 255;  // a message line: 254 characters

// A message line: a full stop, and before it a number (blanks around it allowed).
bool ParseMessageNumber(const char* line, int16_t& number) {
  const char* stop = std::strchr(line, '.');
  if (stop == nullptr) return false;
  const char* p = line;
  while (p < stop && (*p == ' ' || *p == '\t')) ++p;
  const char* digits = p;
  if (p < stop && (*p == '-' || *p == '+')) ++p;
  const char* firstDigit = p;
  while (p < stop && std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (p == firstDigit) return false;
  const char* end = p;
  while (p < stop && (*p == ' ' || *p == '\t')) ++p;
  if (p != stop) return false;
  const long value = std::strtol(digits, nullptr, 10);
  if (end - firstDigit > 6 || value < INT16_MIN || value > INT16_MAX) return false;
  number = static_cast<int16_t>(value);
  return true;
}

// The text of a message line: between the first double quote and the next (or the end), else
// everything after the full stop with its leading spaces skipped.
std::string_view MessageText(const char* line) {
  if (const char* quote = std::strchr(line, '"')) {
    const char* start = quote + 1;
    const char* close = std::strchr(start, '"');
    return close != nullptr ? std::string_view(start, static_cast<size_t>(close - start))
                            : std::string_view(start);
  }
  const char* start = std::strchr(line, '.') + 1;
  while (*start == ' ') ++start;
  return start;
}

// Prints a fixed loader warning where console output goes (log or host).
void LoaderWarning(const char* text) {
  ConPlainText(text);
}

[[noreturn]] void StopLoading(FILE* file) {
  IoClose(file);
  ConWaitKey();
  gRun.ExitCode = kExitFatal;
  AbortRun();
}

[[noreturn]] void MemoryShort(FILE* file) {
  LoaderWarning("Warning - error allocating memory for the .TXT file\n");
  StopLoading(file);
}

void StoreMessage(FILE* file, int16_t number, std::string_view text) {
  MessageTable& t = gMessages;
  const int32_t size = static_cast<int32_t>(text.size()) + 1;
  while (t.used + size > t.capacity) {
    if (!t.text.Resize(kMessageTag, t.capacity, t.capacity + MessageTable::kTextStep)) {
      MemoryShort(file);
    }
    t.capacity += MessageTable::kTextStep;
  }
  const int slot = number - 1;
  if (slot < 0) {
    LoaderWarning("Warning - .TXT file is not numbered in ascending order\n");
    char check[64];
    std::snprintf(check, sizeof check, "Check question %hd\n", number);
    LoaderWarning(check);
    StopLoading(file);
  }
  if (slot > t.highestSlot) t.highestSlot = static_cast<int16_t>(slot);
  while (t.highestSlot >= t.slotCapacity) {
    const int32_t grown = t.slotCapacity + MessageTable::kSlotStep;
    if (!t.slots.Resize(kMessageTag, t.slotCapacity, grown)) MemoryShort(file);
    for (int32_t i = t.slotCapacity; i < grown; ++i) t.slots[i] = -1;
    t.slotCapacity = grown;
  }
  if (t.slots[slot] != -1) return;  // the first text of a number wins
  t.slots[slot] = t.used;
  std::memcpy(&t.text[t.used], text.data(), text.size());
  t.text[t.used + size - 1] = '\0';
  t.used += size;
}

}  // namespace

void LoadMessageFile(const char* modulePath) {
  PathParts parts;
  SplitPath(modulePath, parts);
  char fileName[kHostPathSize];
  JoinPath(parts.drive, parts.dir, parts.name, ".txt", fileName, sizeof fileName);
  FILE* file = IoOpen(fileName, "r");
  if (file == nullptr) {
    NoteOpenFailure(fileName, errno);
    const bool toLog = gRun.ErrorsToLog && gConsole.errorLog != nullptr;
    LoaderWarning("Text file not found.\n");
    if (!toLog) ConWaitKey();
    gRun.ExitCode = kExitFatal;
    AbortRun();
  }
  CopyText(gConsole.pluginTag, parts.name);
  for (char* c = gConsole.pluginTag; *c != '\0'; ++c) {
    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  char line[kMessageLineSize];
  while (IoReadLine(line, sizeof line, file)) {
    int16_t number = 0;
    if (ParseMessageNumber(line, number)) StoreMessage(file, number, MessageText(line));
  }
  // Without the rest of its texts the run would show empty messages.
  if (IoFailed(file)) {
    LoaderWarning("Warning - error reading the .TXT file\n");
    StopLoading(file);
  }
  IoClose(file);
}

void GetMessage(char* buffer, int number) {
  const MessageTable& t = gMessages;
  const int slot = static_cast<int16_t>(number - 1);
  if (number < 1 || slot > t.highestSlot || !t.slots.present() || t.slots[slot] == -1) {
    std::snprintf(buffer, kMessageBufferSize, "Q. %d NOT FOUND",
                  static_cast<int>(static_cast<uint16_t>(number)));
    return;
  }
  CopyText(buffer, kMessageBufferSize, &t.text[t.slots[slot]]);
}

void ReleaseMessages() {
  MessageTable& t = gMessages;
  t.slots.Release(kMessageTag);
  t.text.Release(kMessageTag);
  t.used = 0;
  t.capacity = 0;
  t.highestSlot = -1;
  t.slotCapacity = 0;
}

}  // namespace wirerev
