// The tables of a compiled post: variables, strings, postblocks, formats, lookup, question, string
// and user tables, comment pairs, pattern addresses, buffer descriptions and the token stream.
// Created before the post is read, filled by the compiler, read and written by the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/host_services.h"
#include "base/message_ids.h"
#include "base/predefined_names.h"
#include "base/tracked_memory.h"
#include "post/tokens.h"

namespace wirerev {

inline constexpr int kNameSize = 26;     // names: 25 characters and the zero
inline constexpr int kLettersSize = 16;  // address letters: 15 characters
inline constexpr int kTextSize = 81;     // texts: 80 characters
using Name = char[kNameSize];
using Letters = char[kLettersSize];
using Text = char[kTextSize];

inline constexpr const char* kTablesTag = "INITPOST.c";
inline constexpr const char* kLookupTag = "FLOOK.c";

inline constexpr int kFormatCount = 31;    // formats 1 to 30; record 0 means no format
inline constexpr int kQuestionSlots = 21;  // questions 1 to 20; slot 0 unused
inline constexpr int kStringTableSize = 100;
inline constexpr int kUserTableSize = 40;
inline constexpr int kCommentPairs = 10;
inline constexpr int kPatternAddresses = 100;
inline constexpr int kBufferCount = 10;
inline constexpr int kTranslationSize = 256;

struct PostFormat {
  int16_t leadDigits, trailDigits, leadDigitsM, trailDigitsM, roundDigit, roundDigitM;
  int16_t leadZeros, trailZeros, pointMode, pointModeM, nFlag, signMode, valueMode;
};
static_assert(sizeof(PostFormat) == 13 * sizeof(int16_t));

struct LookupDirectoryEntry {
  int16_t tableNumber;  // as written in the post
  int16_t rowCount;
  int16_t firstRow;  // index into the row arrays
};

// The prefix that names a variable's previous value in formulas, items and prompts.
inline constexpr std::string_view kPreviousPrefix = "prv_";
// The longest name a prompt may show as "//name//".
inline constexpr size_t kMaxPromptReference = 26;

struct QuestionSlot {
  int16_t qItemIndex;  // variable that receives the answer
  int16_t qItemType;   // its idtyp
  Text qPrompt;        // may hold "//name//" references
};

struct StringTableEntry {
  Text text;
  Text variableName;
  int16_t variableIndex;  // numeric variable of that name
  int16_t number;
};

struct UserTableEntry {
  Text text;
  Name postblockName;
  int16_t postblockIndex;
};

struct CommentPair {
  Text startText;
  int16_t startNumber;
  Text endText;
  int16_t endNumber;
};

struct PatternAddress {
  Text pattern;  // the declared letters without their first character
  int16_t variableIndex;
  int16_t occurrences;
};

struct BufferFile {
  int16_t width;     // values per record; 80 marks a text buffer
  int16_t mode;      // on closing: 0 nothing, 1 write the records back, 2 recreate empty
  int16_t loadFlag;  // 1: fill from the named file at first use
  FILE* temporary;
  FILE* named;
  char temporaryName[kHostPathSize];
  char namedName[kHostPathSize];
  int32_t size;  // bytes in the temporary file
};

// A bracket block "[ ... ]" of a postline, recorded in pass one and compiled after pass two.
struct BracketSpan {
  int64_t startPosition;  // file position of the line holding the "["
  int16_t startColumn;
  int16_t startLine;
  int64_t endPosition;  // file position of the line holding the matching "]"
  int16_t endColumn;
  int16_t endLine;
};

// Capacities and growth of the growable tables.
inline constexpr int32_t kNumericStart = 500, kStringStart = 250, kPostblockStart = 250;
inline constexpr int32_t kTokenStart = 10000, kBracketStart = 10;
inline constexpr GrowthRule kNumericGrowth{250, 32516, kMsgTooManyNumerics};
inline constexpr GrowthRule kStringGrowth{250, 32516, kMsgTooManyStrings};
inline constexpr GrowthRule kPostblockGrowth{250, 32516, kMsgPostblockTableFull};
inline constexpr GrowthRule kBracketGrowth{10, 32516, kMsgPostblockTableFull};
inline constexpr GrowthRule kTokenGrowth{250, 2147483000, kMsgPostTooLarge};

// A hash index over the names of one table, so that a lookup does not walk thousands of
// generated constants. It only ever answers what the linear search from index 0 would: every
// hit is checked against the table itself, entries are added in index order and the first of a
// name stays, and entries the table dropped (a lowered count, a cleared name) fail the check.
struct NameIndex {
  TrackedArray<int16_t> slots;  // entry index, or -1 for an empty slot
  int32_t size = 0;             // power of two; 0 while not built
  int32_t used = 0;             // slots written since the last build
  int16_t indexed = 0;          // entries 0 .. indexed - 1 have been added
};

struct PostTables {
  // Numeric variables, parallel arrays.
  int16_t vn = 0;
  int32_t numericCapacity = 0;
  TrackedArray<Name> varName;
  TrackedArray<Letters> letters;
  TrackedArray<int16_t> fmtno;  // 1 to 30; 0: no numeric format
  TrackedArray<double> VR;      // current value
  TrackedArray<double> VP;      // previous value (prv_)
  TrackedArray<int32_t> FMLX;   // token index of the global formula; 0 none

  // String variables.
  int16_t Sn = 0;
  int32_t stringCapacity = 0;
  TrackedArray<Name> strName;
  TrackedArray<Text> strValue;
  TrackedArray<int32_t> strFormula;  // token index of the fstrsel selection; 0 none

  // Postblocks; those below kPredefinedPostblocks are predefined.
  int16_t postblockCount = 0;
  int32_t postblockCapacity = 0;
  TrackedArray<Name> postblockName;
  TrackedArray<int32_t> PXLIST;  // token index of the compiled body; 0 none

  // Bracket blocks.
  int16_t lastBracket = -1;
  int32_t bracketCapacity = 0;
  TrackedArray<BracketSpan> brackets;

  // Token stream.
  int32_t ptxin = 0;  // next free slot; starts at 1
  int32_t tokenCapacity = 0;
  TrackedArray<Token> tokens;

  TrackedArray<PostFormat> formats;         // kFormatCount records
  TrackedArray<QuestionSlot> questions;     // kQuestionSlots slots
  TrackedArray<unsigned char> translation;  // kTranslationSize bytes, filled from "rptrans.tbl"

  // Lookup tables: a directory and the rows of all tables one after another.
  int16_t lookupCount = 0;
  int32_t lookupRows = 0;
  TrackedArray<LookupDirectoryEntry> lookupDirectory;
  TrackedArray<double> lookupFirst;
  TrackedArray<double> lookupSecond;

  int16_t Strtblsiz = 0;
  StringTableEntry stringTable[kStringTableSize];
  int16_t Usertblsiz = 0;
  UserTableEntry userTable[kUserTableSize];
  CommentPair commentPairs[kCommentPairs];
  int16_t patternCount = 0;
  PatternAddress patterns[kPatternAddresses];
  BufferFile buffers[kBufferCount];

  NameIndex numericIndex, stringIndex, postblockIndex;

  // Set by every successful Find: the index found of each kind and the idtyp of the last find.
  int16_t lastNumeric = -1, lastString = -1, lastPostblock = -1, lastKeyword = -1;
  int16_t lastIdtyp = -1;
};

extern PostTables gPost;

// Allocates every table at its start capacity and installs the predefined entries and their
// initial states. Memory short: kMsgNoMemory.
void CreatePostTables();
// Comment pairs from the string table, default scales and block sizes; after pprep.
void FinishPostTables();
// Frees every table (lookup tables first) and marks it absent; harmless when repeated.
void ReleasePostTables();

void AppendToken(int16_t idtyp, int16_t index);
void AppendToken(Token token);

int16_t FindNumeric(const char* name);
int16_t FindString(const char* name);
int16_t FindPostblock(const char* name);
int16_t FindKeyword(const char* name);
int16_t FindOrAddNumeric(const char* name);
int16_t AddNumeric(const char* name);     // always a new variable, even for a known name
int16_t DeclareString(const char* name);  // kMsgStringDeclaredTwice with the name when it exists
int16_t AddPostblock(const char* name);
int16_t AddLiteralString(const char* text);  // "s__<index>"
// "s<digits>": the character of that code; a code above 255: kMsgCharacterItemRange.
int16_t AddCharacterString(const char* digits);
// Appends a bracket block record as lastBracket + 1 and returns its number; a full table:
// kMsgPostblockTableFull.
int16_t AddBracketSpan(const BracketSpan& span);

}  // namespace wirerev
