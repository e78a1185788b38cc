// The NC block reader: reads the lines of the NC program into the line buffer, cuts comments off
// and reports them as comment records, and turns the address words of a block into values of
// post variables by the post's pattern addresses, string table and user table. It also peeks at
// the next line for the values the post wants to know in advance, and keeps the queue of user
// postblocks that the user table asks for. It knows nothing about motions.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "interp/output_line.h"
#include "post/post_tables.h"
#include "reverse/nc_input.h"

namespace wirerev {

inline constexpr int kNcLineSize = kOutputLineSize;  // an NC line: 255 characters and the zero
inline constexpr int kNcLineLength = kNcLineSize - 1;
// How much of one physical line is held: enough for a code part of 255 characters followed by a
// comment of 255 characters. Characters past it are read and dropped.
inline constexpr int kNcHeldSize = 2 * kNcLineLength + 2;
inline constexpr int kCommentTextSize = 256;  // the comment of one line: 255 characters

// The queue of user postblocks that the user table asks for while one block is parsed.
inline constexpr int kUserPostblockQueueSize = 41;
using UserPostblockQueue = std::array<int16_t, kUserPostblockQueueSize>;
constexpr UserPostblockQueue EmptyUserPostblockQueue() {
  UserPostblockQueue queue{};
  queue.fill(-1);
  return queue;
}

// The texts of the pattern addresses, the string table and the user table as the matching of
// one line needs them, prepared once per post: each distinct text once, numbered in table order
// (patterns, strings, users; an empty text gets no number), the longer texts that contain each
// one, and the texts by their first character, so that one pass over a line finds them all.
inline constexpr int kMatchTexts = kPatternAddresses + kStringTableSize + kUserTableSize;
inline constexpr int kMatchWords = (kMatchTexts + 63) / 64;
using MatchTextSet = std::array<uint64_t, kMatchWords>;  // bit t: text t
using EntrySet = std::array<uint64_t, 2>;                // bit e: entry e of one table
static_assert(kPatternAddresses <= 128 && kStringTableSize <= 128 && kUserTableSize <= 128);

// The entries of a table (patterns or strings) with a text, by the variable they read: the
// distinct variables, the first entry of each, and each entry's next one of the same variable
// (-1 after the last), in entry order. The first entries are also kept in a small table hashed by
// the variable, since a line asks for the entries of several variables.
struct EntriesByVariable {
  static constexpr int kSlots = 256;  // a power of two, more than twice the distinct variables
  int16_t count = 0;
  int16_t variable[kStringTableSize] = {};
  int16_t first[kStringTableSize] = {};
  int16_t next[kStringTableSize] = {};
  int16_t slotVariable[kSlots] = {};
  int16_t slotEntry[kSlots] = {};  // the first entry plus one; 0 in an empty slot

  static constexpr int Slot(int16_t v) {
    return static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(v)) * 0x9E3779B1U) >> 24);
  }
  // Hashes v's first entry; once for each distinct variable.
  void AddFirst(int16_t v, int16_t entry) {
    int s = Slot(v);
    while (slotEntry[s] != 0) s = (s + 1) & (kSlots - 1);
    slotVariable[s] = v;
    slotEntry[s] = static_cast<int16_t>(entry + 1);
  }
  // The first entry of v, or -1.
  [[nodiscard]] int16_t FirstOf(int16_t v) const {
    for (int s = Slot(v); slotEntry[s] != 0; s = (s + 1) & (kSlots - 1)) {
      if (slotVariable[s] == v) return static_cast<int16_t>(slotEntry[s] - 1);
    }
    return -1;
  }
};
static_assert(EntriesByVariable::kSlots > 2 * kStringTableSize);
static_assert(kStringTableSize == kPatternAddresses);

struct MatchIndex {
  bool prepared = false;
  // The table sizes it was prepared for; other sizes prepare it again.
  int16_t patternCount = 0, stringCount = 0, userCount = 0;
  int16_t textCount = 0;
  const char* texts[kMatchTexts] = {};  // into the post's tables
  int16_t lengths[kMatchTexts] = {};
  // The number of each entry's text, -1 for an empty one.
  int16_t patternText[kPatternAddresses] = {};
  int16_t stringText[kStringTableSize] = {};
  int16_t userText[kUserTableSize] = {};
  EntriesByVariable patternsOf{}, stringsOf{};
  // The first pattern entry of each variable that names a guide (occurrence count 1: lower, 2:
  // upper), with a text or not; only its hashed first entries are used.
  EntriesByVariable guideOf{};
  // The entries of each table whose text is text t (bit e: entry e), so that a block visits only
  // the entries whose text the line holds.
  EntrySet patternsWith[kMatchTexts] = {}, stringsWith[kMatchTexts] = {},
           usersWith[kMatchTexts] = {};
  // The other texts that contain text t.
  MatchTextSet longer[kMatchTexts] = {};
  // The texts of one character c: bySingle[singleStart[c] .. singleStart[c + 1] - 1]; the longer
  // ones by a hash of their first two characters h: byPair[pairStart[h] .. pairStart[h + 1] - 1]
  // (texts of other pairs that share the hash among them), so that a place of a line is compared
  // with the few texts that can start there.
  static constexpr int kPairSlots = 4096;
  static constexpr int PairSlot(unsigned char first, unsigned char second) {
    return static_cast<int>((first * 67U) ^ second) & (kPairSlots - 1);
  }
  bool opens[256] = {};  // some text starts with character c
  int16_t singleStart[257] = {};
  int16_t bySingle[kMatchTexts] = {};
  int16_t pairStart[kPairSlots + 1] = {};
  int16_t byPair[kMatchTexts] = {};
};

// One line as the matching sees it: where each text first occurs (-1: not in it), which texts
// occur, and the answers of the own-match test found so far for a text at its first occurrence
// (own[t]: 0 not asked yet, 1 its own, -1 part of a longer text; ownAt[t] where the answer
// stands). The look-ahead's pass over a line is kept so, and serves the parse of that line in the
// next block; a line of other text, or a matching prepared again, is passed over anew.
struct LineScan {
  uint32_t generation = 0;  // the preparation of the matching it was made with; 0 for none
  char line[kNcLineSize] = "";
  int16_t first[kMatchTexts] = {};
  MatchTextSet found = {};
  int8_t own[kMatchTexts] = {};
  int16_t ownAt[kMatchTexts] = {};
};

struct NcReaderState {
  // The count of NC lines read so far: the reverse-post loop counts them, the tool-change scans
  // count ahead and back, stops and the bug4 annotation show it.
  double lineCounter = 0.0;
  // Queued user postblocks: userQueue[0 .. userQueueCount - 1], in the order their user table
  // texts were found. Emptied at the start of every block and after the queue has run.
  UserPostblockQueue userQueue = EmptyUserPostblockQueue();
  int16_t userQueueCount = 0;
  // The comment cut off the current line; emptied once its record is written.
  char comment[kCommentTextSize] = "";
  // The physical line that ReadNcLine read last, as far as it is held (translated, line end
  // removed), with its full length. When it is longer than the line buffer, the buffer holds its
  // first 255 characters and DetectComment decides whether the rest is a comment (fine) or code
  // that does not fit (a stop).
  char held[kNcHeldSize] = "";
  int32_t physicalLength = 0;
  bool longLine = false;
  // How many lines after the counted one the line being parsed lies, so that a stop names the
  // right NC line: 1 while LookAhead reads its line. A scan that parses lines ahead may set it.
  int32_t linesAhead = 0;
  // The line LookAhead read, kept for the next ReadNcLine: the input it came from, whether it
  // was translated, the position before it, its text as far as held and its full length. The
  // input stands after it meanwhile; NcPosition and the scans go back to the position first.
  struct PeekedLine {
    bool present = false;
    FILE* from = nullptr;
    bool translated = false;
    NcOffset before = 0;
    int32_t length = 0;
    char text[kNcHeldSize] = "";
  } peeked;
  MatchIndex match;
  uint32_t matchGeneration = 0;  // counts the preparations of `match`
  LineScan scan;
  // While set, an illegal character where a number is read does not stop the run: the number is
  // not read and illegalHeld tells of it (ValueGivenInLine).
  bool holdIllegal = false;
  bool illegalHeld = false;
};

extern NcReaderState gNcReader;

// Puts the NC input back where the line LookAhead keeps starts, and forgets the line; nothing
// when there is none (kMsgNcFilePosition when the position cannot be restored). Whatever takes
// the input's position or reads it other than by ReadNcLine does this first.
void ReturnToPeekedLine();
// Forgets the line LookAhead keeps, for a caller that repositions the input itself.
void DropPeekedLine();

// True when the NC input has nothing more to read (or is not open). Unlike feof this also holds
// right after the input was repositioned to its end.
bool NcInputAtEnd();

// The NC line that a stop names: the counted line, or the line read after it that is being
// worked on (linesAhead); 0 before the first line.
int32_t NcLineNumber();

// Reads the next line of the NC input into the line buffer (gOutputLine.text), translated when
// transchr is 1; with bug5 not 0 the line is echoed into the NCI output. Must be followed by
// DetectComment before the line is parsed.
void ReadNcLine();

// Prepares gNcReader.match from the post's tables; the reverse post does it at its start, and
// the matching does it itself when the tables have other sizes than it was prepared for.
void PrepareNcMatching();

// Sets comm from the comment pairs (0 none, 1 a comment after code, 2 a whole-line comment, 3 an
// ignored line), cuts the comment off the line buffer and, for comm 1 and 2, runs pcomment and
// writes the comment record (1006 while the first tool is pending or for a whole-line comment,
// else 1007); gcode and the line survive. A line whose code part is longer than 255 characters
// stops the run (kMsgNcLineTooLong).
void DetectComment();

// Reads the values of `line` into the post's variables: pattern addresses, then the string
// table, then the user table (which queues postblocks). previousMode 1 or 2 sets the previous
// value of a pattern-address variable before its new value is stored, 1 also that of a
// string-table variable. With wiredirect 1 the lower and upper guide words are told apart by
// GuideSplit. An illegal character where a number is read stops the run (kMsgIllegalCharacter).
void ParseNcBlock(const char* line, int16_t previousMode);

// The value variable v would take from `line` by its pattern addresses and string table
// entries (the last one found), or its current value when the line gives none. Stores nothing.
double ValueInLine(int16_t v, const char* line);

// Whether `line` gives variable v a value by its pattern addresses and string table entries,
// and the value (the last one found); stores nothing. Instead of stopping at an illegal
// character, sets `stops`: ValueInLine would have stopped the run there.
bool ValueGivenInLine(int16_t v, const char* line, double& value, bool& stops);

// How the texts by which variables are read (their pattern address and string table texts)
// start: the texts of one character and the first two characters of the longer ones (bit 256 *
// first + second). A line in which none of them starts gives none of those variables a
// value, so that a scan over the whole program can pass over most lines at a glance.
struct NcTextStarts {
  static constexpr uint8_t kSingle = 1, kPairFirst = 2;
  std::array<uint8_t, 256> opens{};  // kSingle: a text of c alone; kPairFirst: a pair starts c
  std::array<uint64_t, 1024> pairs{};
};
NcTextStarts TextStartsOf(std::initializer_list<int16_t> variables);
// Whether one of the starts stands in `line`, as far as ValueInLine reads it.
bool LineHoldsAnyOf(const NcTextStarts& starts, const char* line);

// Peeks at the next line of the NC input (translated like ReadNcLine, its comment cut off) and
// sets nextop, nextccomp, next_gcode_l and next_gcode_u from the values it gives to gcode, cc,
// gcode_l and gcode_u; a destination the line says nothing about keeps its value. The line is
// kept for the next ReadNcLine, which reads it from there; the position before it stands for
// the input's position (kMsgNcFilePosition when it cannot be taken).
void LookAhead();

// Appends postblock `postblock` to the queue; once the queue is full the newest entry replaces
// the last one.
void QueueUserPostblock(int16_t postblock);
void ClearUserPostblockQueue();
// Runs the queued postblocks in queue order (the output line's item count set to 0 first), then
// empties the queue.
void RunQueuedPostblocks();

// Whether the occurrence of `text` at `position` in `line` is its own and not part of a longer
// declared text (pattern, string table or user table text) found at or before it. When a longer
// text had to be taken out to decide, `position` moves to where the answer's occurrence stands.
bool IsOwnMatch(const char* text, const char* line, int& position);

// Reads the number that starts at `position` of `line` for variable v, by v's format: blanks
// before it skipped, "," as the decimal point, at most 15 number characters, the implied decimal
// point of the format, the scales of x, y, z and i, j, k. False when there is no value (no number
// and address0 not 1, or a format with both leading and trailing zeros). An illegal character
// stops the run (kMsgIllegalCharacter).
bool ReadAddressValue(const char* line, int position, int16_t v, double& value);

// The position after the number at `position` (blanks before it skipped); `position` itself when
// no number stands there.
int SkipNumber(const char* line, int position);

// A four-axis line cut in two: the lower guide's words and the upper guide's words.
struct GuideParts {
  char lower[kNcLineSize];
  char upper[kNcLineSize];
};

// Splits `line` at the start_upper text, else after the last end_lower word or the first word of
// a pattern that occurs twice, whichever lies later; without either, all of it is the upper part.
void GuideSplit(const char* line, GuideParts& parts);

}  // namespace wirerev
