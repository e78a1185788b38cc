// The post source reader's state: the current line of the post definition, the scan position, the
// current character and its class, the line count that every compile error prints, and the name
// buffer that the scanners fill.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace wirerev {

inline constexpr int kLineSize = 255;        // a source line: 254 characters and the zero
inline constexpr int kNameBufferSize = 256;  // a scanned word or text: 255 characters

// Character classes: how the scanners treat each byte.
enum CharClass : int8_t {
  kClassIllegal = 0,  // control characters but tab, 127, bytes 128-255
  kClassBlank = 1,    // space, the end of the line (0), tab
  kClassOpen = 2,
  kClassClose = 3,
  kClassStar = 4,
  kClassPlus = 5,
  kClassComma = 6,
  kClassMinus = 7,
  kClassPoint = 8,
  kClassSlash = 9,
  kClassDigit = 10,
  kClassUpper = 11,
  kClassLower = 12,  // and "_"
  kClassEquals = 13,
  kClassDoubleQuote = 14,
  kClassPunctuation = 15,  // ! # $ % : ; ? @ [ \ ] ` { } ~
  kClassCaret = 16,
  kClassGreater = 17,
  kClassLess = 18,
  kClassAmpersand = 19,
  kClassBar = 20,
  kClassSingleQuote = 21,
};

using CharClassTable = std::array<CharClass, 256>;

constexpr CharClassTable BuildCharClasses() {
  CharClassTable table{};  // kClassIllegal
  table[0] = kClassBlank;
  table[' '] = kClassBlank;
  table['\t'] = kClassBlank;
  for (int c = '0'; c <= '9'; ++c) table[c] = kClassDigit;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kClassUpper;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = kClassLower;
  table['_'] = kClassLower;
  for (const char* p = "!#$%:;?@[\\]`{}~"; *p != '\0'; ++p) {
    table[static_cast<unsigned char>(*p)] = kClassPunctuation;
  }
  constexpr struct {
    char c;
    CharClass cls;
  } kSingles[] = {
      {'(', kClassOpen},   {')', kClassClose},       {'*', kClassStar},  {'+', kClassPlus},
      {',', kClassComma},  {'-', kClassMinus},       {'.', kClassPoint}, {'/', kClassSlash},
      {'=', kClassEquals}, {'"', kClassDoubleQuote}, {'^', kClassCaret}, {'>', kClassGreater},
      {'<', kClassLess},   {'&', kClassAmpersand},   {'|', kClassBar},   {'\'', kClassSingleQuote},
  };
  for (const auto& s : kSingles) table[static_cast<unsigned char>(s.c)] = s.cls;
  return table;
}

// The class of every byte, fixed.
inline constexpr CharClassTable kCharClasses = BuildCharClasses();
static_assert(kCharClasses['\t'] == kClassBlank && kCharClasses['\r'] == kClassIllegal &&
              kCharClasses['~'] == kClassPunctuation && kCharClasses['\''] == kClassSingleQuote);

struct LexerState {
  char line[kLineSize] = "";
  int16_t length = 0;
  int16_t position = 0;
  char current = '\0';
  int16_t currentClass = kClassBlank;
  int16_t lineNumber = 0;    // counted from 1 over every physical line read
  int64_t linePosition = 0;  // file position of the start of the current line
  char nameBuffer[kNameBufferSize] = "";
  int16_t literalMode = 0;  // 2 after a double-quoted text, 3 after a single-quoted one
};

extern LexerState gLexer;

// The post definition being compiled (the run files' post stream; tests may set their own).
FILE* PostSource();

// Makes `lineNumber` the line being compiled, here and in the console, whose post errors show it.
void SetPostLine(int16_t lineNumber);

// Reads the next non-empty source line (a physical line longer than 254 characters is split;
// everything from the first "#" is cut; every physical line counts) and sets the position to 0.
// At the end of the file the line is empty.
void ReadLine();

// Reads again the line that starts at file position `position` (recorded by ReadLine as
// linePosition) as line `lineNumber`, comment cut, position 0. A position that cannot be set
// stops with kMsgFileReadError, naming the statement being compiled.
void ReReadLineAt(int64_t position, int16_t lineNumber);

// Makes `c` the current character (a tab becomes a blank) with its class; an illegal character
// stops the compile with kMsgIllegalCharacter and the character.
void SetChar(char c);
// SetChar, then an upper-case letter becomes lower case with class 12.
void SetCharLower(char c);

// Skips blanks from the position; the first non-blank becomes current but stays unread.
void SkipBlanks();
// The next word, lower case, into the name buffer (at most 255 characters kept); the blank after
// it is consumed, so at the end of the line the position ends one past the line's end.
void ReadWord();
// Like ReadWord with case kept (a tab is taken as a blank); a first character " or ' opens a
// quoted text in which blanks belong to the word, closed by the same quote; the quotes are
// dropped. Characters after the closing quote up to the next blank are still taken.
enum class QuoteSeen : int16_t { kNone = 0, kOpen = 1, kClosed = 2 };
QuoteSeen ReadQuoted();
// A string value (at most 80 characters) into `value` (kTextSize bytes): from this line, or from
// the next one when this one is used up and the next begins with a blank; otherwise empty, and
// the next line stays current.
void ReadStringValue(char* value);
// An integer parameter from this line or the next; missing or not a number: kMsgWholeNumberMissing.
// A number beyond the int range reads as the nearest limit, so that range checks reject it.
int ReadIntParam();
// A real parameter from this line or the next; missing: kMsgNumberMissing; not a number
// reads as 0.0.
double ReadRealParam();
// The reals of a blank-separated text, at most `capacity` of them; returns how many were read.
int ReadRealList(const char* text, double* values, int capacity);
// The target of a global formula line, read from the position up to "=" or ":" (consumed) into
// the name buffer: blanks skipped, letters lowered. Returns true for ":" (an initial value),
// false for "=". Any other character stops with kMsgIllegalCharacter, the character and
// kMsgNotAllowedInTargetName.
bool ReadTargetName();

// Stops the compile with `message` followed by the character `c` on the same line.
[[noreturn]] void StopWithChar(int message, char c);

}  // namespace wirerev
