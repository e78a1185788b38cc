// Post source reader: the character classes and the shared scan state.
#include "compiler/lexer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"

namespace wirerev {

LexerState gLexer;

FILE* PostSource() {
  return gFiles.byKind[kFilePost].stream;
}

namespace {

bool AtLineEnd() {
  return gLexer.position >= gLexer.length;
}

char CharAtPosition() {
  return AtLineEnd() ? '\0' : gLexer.line[gLexer.position];
}

bool IsBlankClass() {
  return gLexer.currentClass == kClassBlank;
}

// Appends `c` to the name buffer while it has room; further characters are read and dropped.
void TakeChar(char c, int& taken) {
  if (taken < kNameBufferSize - 1) gLexer.nameBuffer[taken++] = c;
  gLexer.nameBuffer[taken] = '\0';
}

}  // namespace

void SetPostLine(int16_t lineNumber) {
  gLexer.lineNumber = lineNumber;
  gConsole.postLine = lineNumber;
}

void ReadLine() {
  LexerState& lx = gLexer;
  FILE* file = PostSource();
  lx.line[0] = '\0';
  lx.length = 0;
  lx.position = 0;
  if (file == nullptr || std::feof(file)) return;
  do {
    // A post that never ends (a device, or a file of empty lines) can still be stopped.
    AbortOnBreak();
    SetPostLine(static_cast<int16_t>(lx.lineNumber + 1));
    lx.linePosition = IoTell(file);
    // A line whose place is not known could not be read again by the second pass.
    if (lx.linePosition < 0) StopWithContext(kMsgFileReadError);
    if (!IoReadLine(lx.line, kLineSize, file)) lx.line[0] = '\0';
    // A read error is no end of file: the loop would never end, or a line would be cut short.
    if (IoFailed(file)) StopAtPostLine(kMsgFileReadError);
    lx.line[std::strcspn(lx.line, "#")] = '\0';
    lx.length = static_cast<int16_t>(std::strlen(lx.line));
  } while (lx.length == 0 && !std::feof(file));
  lx.position = 0;
}

void ReReadLineAt(int64_t position, int16_t lineNumber) {
  FILE* file = PostSource();
  if (file == nullptr || IoSeek(file, position, SEEK_SET) != 0) {
    StopWithContext(kMsgFileReadError);
  }
  SetPostLine(static_cast<int16_t>(lineNumber - 1));
  ReadLine();
  // ReadLine skips empty lines; a recorded line is never empty, so this is the same line.
}

void StopWithChar(int message, char c) {
  ConClear();
  ConMessage(message);
  ConChar(c);
  ConNewline();
  FatalAtPostLine();
}

void SetChar(char c) {
  if (c == '\t') c = ' ';
  gLexer.current = c;
  gLexer.currentClass = kCharClasses[static_cast<unsigned char>(c)];
  if (gLexer.currentClass == kClassIllegal) StopWithChar(kMsgIllegalCharacter, c);
}

void SetCharLower(char c) {
  SetChar(c);
  if (gLexer.currentClass == kClassUpper) {
    gLexer.current = static_cast<char>(c - 'A' + 'a');
    gLexer.currentClass = kClassLower;
  }
}

void SkipBlanks() {
  while (!AtLineEnd()) {
    SetChar(CharAtPosition());
    if (!IsBlankClass()) return;
    ++gLexer.position;
  }
}

void ReadWord() {
  int taken = 0;
  gLexer.nameBuffer[0] = '\0';
  SkipBlanks();
  while (gLexer.position <= gLexer.length) {
    SetCharLower(CharAtPosition());
    ++gLexer.position;
    if (IsBlankClass()) return;
    TakeChar(gLexer.current, taken);
  }
}

QuoteSeen ReadQuoted() {
  int taken = 0;
  gLexer.nameBuffer[0] = '\0';
  SkipBlanks();
  QuoteSeen seen = QuoteSeen::kNone;
  char quote = '\0';
  bool first = true;
  while (gLexer.position <= gLexer.length) {
    const char c = CharAtPosition();
    SetChar(c);
    ++gLexer.position;
    if (first && (c == '"' || c == '\'')) {
      quote = c;
      seen = QuoteSeen::kOpen;
    } else if (seen == QuoteSeen::kOpen && c == quote) {
      seen = QuoteSeen::kClosed;
    } else if (seen == QuoteSeen::kOpen && c != '\0') {
      TakeChar(gLexer.current, taken);  // a tab in a text is a blank, as everywhere
    } else if (IsBlankClass()) {
      return seen;
    } else {
      TakeChar(gLexer.current, taken);
    }
    first = false;
  }
  return seen;
}

void ReadStringValue(char* value) {
  ReadQuoted();
  CopyText(value, kTextSize, gLexer.nameBuffer);
  if (value[0] != '\0') return;
  ReadLine();
  if (gLexer.length == 0 || (gLexer.line[0] != ' ' && gLexer.line[0] != '\t')) return;
  ReadQuoted();
  CopyText(value, kTextSize, gLexer.nameBuffer);
}

namespace {

// The next word of this line, or of the next line when this one is used up.
void ReadParamWord() {
  ReadWord();
  if (gLexer.nameBuffer[0] != '\0') return;
  ReadLine();
  ReadWord();
}

}  // namespace

int ReadIntParam() {
  ReadParamWord();
  const char* word = gLexer.nameBuffer;
  const long value = std::strtol(word, nullptr, 10);
  if (word[0] == '\0' || (value == 0 && std::strcmp(word, "0") != 0))
    StopAtPostLine(kMsgWholeNumberMissing);
  // Saturated, so that a huge count fails its range check instead of wrapping into range.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double ReadRealParam() {
  ReadParamWord();
  if (gLexer.nameBuffer[0] == '\0') StopAtPostLine(kMsgNumberMissing);
  return std::strtod(gLexer.nameBuffer, nullptr);
}

int ReadRealList(const char* text, double* values, int capacity) {
  int count = 0;
  const char* p = text;
  while (*p != '\0' && count < capacity) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    if (p == start) break;
    char word[kTextSize];
    CopyText(word, std::string_view(start, static_cast<size_t>(p - start)));
    values[count++] = std::strtod(word, nullptr);
  }
  return count;
}

bool ReadTargetName() {
  int taken = 0;
  gLexer.nameBuffer[0] = '\0';
  while (!AtLineEnd()) {
    const char c = CharAtPosition();
    SetCharLower(c);
    ++gLexer.position;
    switch (gLexer.currentClass) {
      case kClassEquals:
        return false;
      case kClassBlank:
        break;
      case kClassLower:
      case kClassDigit:
        TakeChar(gLexer.current, taken);
        break;
      default:
        if (c == ':') return true;
        ConClear();
        ConMessage(kMsgIllegalCharacter);
        ConChar(c);
        ConMessageLine(kMsgNotAllowedInTargetName);
        FatalAtPostLine();
    }
  }
  ConClear();
  ConMessageLine(kMsgNotAllowedInTargetName);
  FatalAtPostLine();
}

}  // namespace wirerev
