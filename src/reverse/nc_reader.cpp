// The NC block reader: line reading, comments, address matching and the look-ahead.
#include "reverse/nc_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "base/trace_hooks.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "interp/executor.h"
#include "nci/nci_writer.h"
#include "post/post_tables.h"
#include "reverse/tool_change.h"

namespace wirerev {

NcReaderState gNcReader;

namespace {

constexpr int kMaxNumberCharacters = 15;
// A number text with its implied point: 15 characters, the padding zeros of up to 9 lead or
// trail digits, the sign and the point.
constexpr int kNumberTextSize = 40;

// ---- stops ----

// The end of a stop in the NC program: the NC line it happened in, then the run ends as after
// every fatal error.
[[noreturn]] void FinishAtNcLine() {
  NoteErrorPlace(ErrorSite::kNcLine, NcLineNumber());
  ConMessage(kMsgErrorInNcLine);
  ConLong(NcLineNumber(), 4);
  ConNewline();
  FinishFatal(kMsgRunEnded);
}

// Every illegal character is a control character or a byte above 126, which shows as nothing
// useful, so its code follows it.
[[noreturn]] void StopAtIllegalCharacter(char c) {
  ConClear();
  ConMessage(kMsgIllegalCharacter);
  ConChar(c);
  ConMessage(kMsgCharacterCode);
  ConInt(static_cast<int16_t>(static_cast<unsigned char>(c)), 1);
  ConNewline();
  FinishAtNcLine();
}

[[noreturn]] void StopLineTooLong() {
  ConClear();
  ConMessageLine(kMsgNcLineTooLong);
  FinishAtNcLine();
}

// Restores the line number that stops show once a line ahead has been parsed.
struct LinesAheadScope {
  explicit LinesAheadScope(int32_t ahead) : saved(gNcReader.linesAhead) {
    gNcReader.linesAhead = ahead;
  }
  ~LinesAheadScope() { gNcReader.linesAhead = saved; }
  LinesAheadScope(const LinesAheadScope&) = delete;
  LinesAheadScope& operator=(const LinesAheadScope&) = delete;
  int32_t saved;
};

// ---- tables ----

int PatternCount() {
  return std::clamp<int>(gPost.patternCount, 0, kPatternAddresses);
}
int StringCount() {
  return std::clamp<int>(gPost.Strtblsiz, 0, kStringTableSize);
}
int UserCount() {
  return std::clamp<int>(gPost.Usertblsiz, 0, kUserTableSize);
}

bool IsNumeric(int16_t v) {
  return v >= 0 && v < gPost.vn;
}

int Length(const char* text) {
  return static_cast<int>(std::strlen(text));
}

// The class of an NC character; a tab is a blank, as in the post source.
int8_t ClassOf(char c) {
  if (c == '\t') return kClassBlank;
  return kCharClasses[static_cast<unsigned char>(c)];
}

bool IsNumberClass(int8_t cls) {
  return cls == kClassPlus || cls == kClassMinus || cls == kClassPoint || cls == kClassComma ||
         cls == kClassDigit;
}

// What a character is to the number being read, by its class, in one look: the characters of a
// number from kRoleDigit on, the others end it or are passed over before it.
enum NumberRole : uint8_t { kRoleEnd, kRoleBlank, kRoleIllegal, kRoleDigit, kRolePoint, kRoleSign };

constexpr std::array<uint8_t, 256> BuildNumberRoles() {
  std::array<uint8_t, 256> roles{};
  for (int c = 0; c < 256; ++c) {
    const int8_t cls = c == '\t' ? kClassBlank : kCharClasses[static_cast<size_t>(c)];
    roles[static_cast<size_t>(c)] = cls == kClassIllegal                       ? kRoleIllegal
                                    : cls == kClassBlank                       ? kRoleBlank
                                    : cls == kClassDigit                       ? kRoleDigit
                                    : cls == kClassPoint || cls == kClassComma ? kRolePoint
                                    : cls == kClassPlus || cls == kClassMinus  ? kRoleSign
                                                                               : kRoleEnd;
  }
  return roles;
}
constexpr std::array<uint8_t, 256> kNumberRoles = BuildNumberRoles();

const PostFormat& FormatOf(int16_t v) {
  const int16_t number = gPost.fmtno[v];
  return gPost.formats[number >= 0 && number < kFormatCount ? number : 0];
}

// ---- numbers ----

// The powers of ten that a double holds exactly.
constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a number text as a whole number and the count of digits after its point, for
// the texts whose value one division gives exactly as the general reading does: at most 15
// digits (a whole number below 2^53, held exactly) and at most 22 after the point (10^22 is the
// largest power of ten a double holds exactly), so that the quotient of two exact values is
// rounded once, as the general reading rounds. False for any other text.
bool ShortDecimal(const char* text, bool& negative, double& whole, int& fraction) {
  const char* c = text;
  negative = *c == '-';
  if (negative) ++c;
  uint64_t digits = 0;
  int count = 0;
  fraction = 0;
  bool point = false;
  for (;; ++c) {
    if (*c >= '0' && *c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<uint64_t>(*c - '0');
      if (point) ++fraction;
    } else if (*c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Anything after the number (a second point, a sign) is left to the general reading, which
  // takes the longest leading part that forms one.
  if (count == 0 || *c != '\0' || fraction > 22) return false;
  whole = static_cast<double>(digits);
  return true;
}

// The standard decimal reading of the longest leading part that forms a number, independent of
// the locale; 0 when nothing forms one.
double DecimalValue(const char* text) {
  const char* start = text;
  if (*start == '+') {
    ++start;
    if (*start == '+' || *start == '-') return 0.0;
  }
  bool negative = false;
  double whole = 0.0;
  int fraction = 0;
  if (ShortDecimal(start, negative, whole, fraction)) {
    const double magnitude = whole / kPowersOfTen[fraction];
    return negative ? -magnitude : magnitude;
  }
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(start, start + std::strlen(start), value);
  return result.ec == std::errc{} ? value : 0.0;
}

bool HasSign(const char* text) {
  return text[0] == '+' || text[0] == '-';
}

// Leading zeros written, trailing ones left out: the first `lead` digits stand before the point.
void ImplyPointAfterLead(char* text, int lead) {
  lead = std::max(lead, 0);
  if (Length(text) <= lead) AppendText(text, kNumberTextSize, "0000");
  const int at = lead + (HasSign(text) ? 1 : 0);
  // Four zeros place the point for up to five lead digits; a longer format needs more of them,
  // or "1" of a six-digit format would read as 10000 instead of 100000.
  while (Length(text) < at) AppendText(text, kNumberTextSize, "0");
  InsertAt(".", text, kNumberTextSize, at);
}

// Trailing zeros written, leading ones left out: the last `trail` digits stand after the point.
void ImplyPointBeforeTrail(char* text, int trail) {
  trail = std::max(trail, 0);
  if (HasSign(text) && Length(text) - 1 < trail) {
    while (Length(text) - 1 < trail) InsertAt("0", text, kNumberTextSize, 1);
  } else {
    while (Length(text) < trail) InsertAt("0", text, kNumberTextSize, 0);
  }
  InsertAt(".", text, kNumberTextSize, Length(text) - trail);
}

double ScaleOf(int16_t v) {
  switch (v) {
    case kX:
    case kI:
      return gPost.VR[kScalex];
    case kY:
    case kJ:
      return gPost.VR[kScaley];
    case kZ:
    case kK:
      return gPost.VR[kScalez];
    default:
      return 1.0;
  }
}

// ---- matching ----

// The texts of the matching that are longer than `text` and contain it.
MatchTextSet LongerTexts(const MatchIndex& m, const char* text) {
  MatchTextSet longer{};
  for (int t = 0; t < m.textCount; ++t) {
    if (std::strcmp(m.texts[t], text) != 0 && std::strstr(m.texts[t], text) != nullptr) {
      longer[static_cast<size_t>(t / 64)] |= uint64_t{1} << (t % 64);
    }
  }
  return longer;
}

// Appends entry e, which reads v, to the entries of v.
void AddEntry(EntriesByVariable& by, int e, int16_t v) {
  const auto entry = static_cast<int16_t>(e);
  by.next[e] = -1;
  for (int k = 0; k < by.count; ++k) {
    if (by.variable[k] != v) continue;
    int16_t last = by.first[k];
    while (by.next[last] >= 0) last = by.next[last];
    by.next[last] = entry;
    return;
  }
  by.variable[by.count] = v;
  by.first[by.count] = entry;
  by.AddFirst(v, entry);
  ++by.count;
}

const MatchIndex& Matching() {
  const MatchIndex& m = gNcReader.match;
  if (!m.prepared || m.patternCount != PatternCount() || m.stringCount != StringCount() ||
      m.userCount != UserCount()) {
    PrepareNcMatching();
  }
  return m;
}

// Where the texts of the matching first occur in one line: first[t] from one pass over the line
// (-1 where text t is not in it), or searched for text by text when there is no such pass.
struct LineTexts {
  const char* line;
  const int16_t* first = nullptr;
  // The pass over the line that `first` comes from, when it is one that keeps its answers.
  LineScan* scan = nullptr;
  // Without a pass of its own, `line` may be a part of a line that has one (`whole`): its
  // characters from `offset` on, or (offset 0) before `limit`. An occurrence in the part is one
  // in the line that lies within it, and the line's first one is the part's first one unless it
  // stands before the part.
  const int16_t* whole = nullptr;
  int offset = 0;
  int limit = kNcLineSize;
  int At(const MatchIndex& m, int t) const {
    if (first != nullptr) return first[t];
    if (whole == nullptr) return IndexOf(m.texts[t], line);
    const int k = whole[t];
    if (k < offset) return k < 0 ? -1 : IndexOf(m.texts[t], line);
    return k + m.lengths[t] <= limit ? k - offset : -1;
  }
};

// One pass over `line`: where each text first occurs, as strstr would find it; the texts found
// also as bits in `found` when it is given.
void ScanLine(const MatchIndex& m, const char* line, int16_t* first,
              MatchTextSet* found = nullptr) {
  std::fill_n(first, m.textCount, int16_t{-1});
  const auto take = [&](int t, int i) {
    first[t] = static_cast<int16_t>(i);
    if (found != nullptr) (*found)[static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
  };
  for (int i = 0; line[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (!m.opens[c]) continue;  // most characters of a line, its digits and blanks
    for (int k = m.singleStart[c]; k < m.singleStart[c + 1]; ++k) {
      const int t = m.bySingle[k];
      if (first[t] < 0) take(t, i);
    }
    const auto next = static_cast<unsigned char>(line[i + 1]);
    if (next == 0) break;
    const int slot = MatchIndex::PairSlot(c, next);
    for (int k = m.pairStart[slot]; k < m.pairStart[slot + 1]; ++k) {
      const int t = m.byPair[k];
      if (first[t] >= 0) continue;
      // The texts are a few characters long and hold no zero: compared in place, a mismatch
      // (the line's end among them) stops the comparison. The slot may hold other pairs.
      const char* a = line + i;
      const char* b = m.texts[t];
      const int length = m.lengths[t];
      int same = 0;
      while (same < length && a[same] == b[same]) ++same;
      if (same == length) take(t, i);
    }
  }
}

// Whether the occurrence of `text` at `position` in the line is its own and not part of one of
// the `longer` texts found at or before it (the first of them in table order). When a longer
// text had to be taken out to decide, `position` moves to where the answer's occurrence stands.
bool OwnMatch(const MatchIndex& m, const char* text, const MatchTextSet& longer,
              const LineTexts& in, int& position) {
  int found = -1;
  int at = -1;
  for (int w = 0; w < kMatchWords && found < 0; ++w) {
    for (uint64_t bits = longer[static_cast<size_t>(w)]; bits != 0; bits &= bits - 1) {
      const int t = w * 64 + std::countr_zero(bits);
      const int k = in.At(m, t);
      if (k >= 0 && k <= position) {
        found = t;
        at = k;
        break;
      }
    }
  }
  if (found < 0) return true;

  // Take the longer text out and look again: an occurrence of our own may follow it.
  char copy[kNcLineSize];
  CopyText(copy, in.line);
  const int length = m.lengths[found];
  DeleteAt(copy, at, length);
  int again = IndexOf(text, copy);
  if (again < 0) return false;
  const bool own = OwnMatch(m, text, longer, LineTexts{copy}, again);
  position = again + length;
  return own;
}

bool OwnMatchOf(const MatchIndex& m, int t, const LineTexts& in, int& position) {
  LineScan* scan = in.scan;
  if (scan == nullptr || position != scan->first[t]) {
    return OwnMatch(m, m.texts[t], m.longer[t], in, position);
  }
  // At the text's first occurrence the answer depends on the line alone: found once a line.
  if (scan->own[t] == 0) {
    int at = position;
    scan->own[t] = OwnMatch(m, m.texts[t], m.longer[t], in, at) ? int8_t{1} : int8_t{-1};
    scan->ownAt[t] = static_cast<int16_t>(at);
  }
  position = scan->ownAt[t];
  return scan->own[t] > 0;
}

// Makes `scan` the pass over `text` (cut to the line size), with no answers yet.
void ScanInto(const MatchIndex& m, LineScan& scan, const char* text) {
  CopyText(scan.line, text);
  scan.found = {};
  ScanLine(m, scan.line, scan.first, &scan.found);
  std::fill_n(scan.own, m.textCount, int8_t{0});
}

// The pass over `text` (cut to the line size), taken from the last one when that was of the same
// text with the same matching.
LineScan& ScanOf(const MatchIndex& m, const char* text) {
  LineScan& scan = gNcReader.scan;
  if (scan.generation == gNcReader.matchGeneration && std::strcmp(scan.line, text) == 0) {
    return scan;
  }
  ScanInto(m, scan, text);
  scan.generation = gNcReader.matchGeneration;
  return scan;
}

// The value of pattern entry `e` in the line, from its `count`-th own occurrence (count 0 or 1:
// the first); `numberAt`, when given, is where its number starts.
bool ReadPattern(const MatchIndex& m, int e, int count, const LineTexts& in, double& value,
                 int* numberAt = nullptr) {
  const int t = m.patternText[e];
  if (t < 0) return false;
  const int length = m.lengths[t];
  int at = in.At(m, t);
  if (at < 0 || !OwnMatchOf(m, t, in, at)) return false;
  if (count > 1) {
    char copy[kNcLineSize];
    CopyText(copy, in.line);
    int removed = 0;
    for (int found = 1; found < count; ++found) {
      DeleteAt(copy, at, length);
      ++removed;
      at = IndexOf(m.texts[t], copy);
      if (at < 0 || !OwnMatchOf(m, t, LineTexts{copy}, at)) return false;
    }
    at += length * removed;
  }
  if (numberAt != nullptr) *numberAt = at + length;
  return ReadAddressValue(in.line, at + length, gPost.patterns[e].variableIndex, value);
}

// v read by all its pattern entries in the line, the last value found winning; entry
// `countsAsFirst` takes the first occurrence whatever its count.
bool ReadPatternsOf(const MatchIndex& m, int16_t v, const LineTexts& in, int countsAsFirst,
                    double& value) {
  bool found = false;
  for (int e = m.patternsOf.FirstOf(v); e >= 0; e = m.patternsOf.next[e]) {
    const PatternAddress& pa = gPost.patterns[e];
    double read = 0.0;
    if (ReadPattern(m, e, e == countsAsFirst ? 1 : pa.occurrences, in, read)) {
      value = read;
      found = true;
    }
  }
  return found;
}

// The number of the last string table entry of v whose text is in the line as its own.
bool ReadStringsOf(const MatchIndex& m, int16_t v, const LineTexts& in, double& value) {
  bool found = false;
  for (int e = m.stringsOf.FirstOf(v); e >= 0; e = m.stringsOf.next[e]) {
    const StringTableEntry& se = gPost.stringTable[e];
    const int t = m.stringText[e];
    int at = in.At(m, t);
    if (at >= 0 && OwnMatchOf(m, t, in, at)) {
      value = se.number;
      found = true;
    }
  }
  return found;
}

bool FindInLine(const MatchIndex& m, int16_t v, const LineTexts& in, int countsAsFirst,
                double& value) {
  const bool byPattern = ReadPatternsOf(m, v, in, countsAsFirst, value);
  const bool byString = ReadStringsOf(m, v, in, value);
  return byPattern || byString;
}

// The first pattern entry of v that names a guide (count 1: lower, 2: upper), or -1.
int GuideEntryOf(const MatchIndex& m, int16_t v) {
  return m.guideOf.FirstOf(v);
}

int SplitGuides(const LineTexts& in, GuideParts& parts);

// The split of one line, made when the first guide word needs it.
struct LazySplit {
  explicit LazySplit(const LineTexts& whole) : in(whole) {}
  LineTexts in;  // the whole line, with its pass
  bool made = false;
  int upperStart = 0;
  GuideParts parts;  // written whole by the split, so left unset until then
  // The words of guide `count` (1 lower, 2 upper), their texts found through the line's pass.
  LineTexts Part(int count) {
    if (!made) upperStart = SplitGuides(in, parts);
    made = true;
    if (count == 1) return LineTexts{parts.lower, nullptr, nullptr, in.first, 0, upperStart};
    return LineTexts{parts.upper, nullptr, nullptr, in.first, upperStart};
  }
};

// Returns where the upper part starts.
int SplitAt(const char* line, int at, GuideParts& parts) {
  at = std::clamp(at, 0, Length(line));
  CopyText(parts.lower, std::string_view(line, static_cast<size_t>(at)));
  CopyText(parts.upper, line + at);
  return at;
}

// Cuts `text` at the first occurrence of every comment start text.
void CutComments(char* text) {
  for (const CommentPair& pair : gPost.commentPairs) {
    if (pair.startText[0] == '\0') break;
    const int at = IndexOf(pair.startText, text);
    if (at >= 0) text[at] = '\0';
  }
}

// ---- reading ----

}  // namespace

int32_t NcLineNumber() {
  const double number = std::round(gNcReader.lineCounter) + gNcReader.linesAhead;
  if (!(number > 0.0)) return 0;
  return number >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(number);
}

// ---- lines ----

void ReturnToPeekedLine() {
  NcReaderState::PeekedLine& peeked = gNcReader.peeked;
  if (!peeked.present) return;
  peeked.present = false;
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  if (in == nullptr || in != peeked.from) return;
  SeekNcInput(peeked.before);
}

void DropPeekedLine() {
  gNcReader.peeked.present = false;
}

bool NcInputAtEnd() {
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  // A line kept by the look-ahead is still to be read.
  if (in != nullptr && gNcReader.peeked.present && gNcReader.peeked.from == in) return false;
  return NcInputEnded();
}

void ReadNcLine() {
  NcReaderState& r = gNcReader;
  const bool translate = gPost.VR[kTranschr] == 1.0;
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  int32_t length = -1;
  if (r.peeked.present && r.peeked.from == in && r.peeked.translated == translate) {
    std::memcpy(r.held, r.peeked.text, std::strlen(r.peeked.text) + 1);
    length = r.peeked.length;
    r.peeked.present = false;
  } else {
    ReturnToPeekedLine();
    length = ReadNcInputLine(r.held, kNcHeldSize, translate);
  }
  r.physicalLength = std::max(length, 0);
  r.longLine = r.physicalLength > kNcLineLength;
  CopyText(gOutputLine.text, r.held);
  RemeasureOutputLine();

  FILE* nci = gFiles.byKind[kFileNciOutput].stream;
  if (gPost.VR[kBug5] != 0.0 && nci != nullptr) {
    PutRunOutput(nci, "\r\nnc line ->  ", 14);
    PutRunLine(nci, r.held, std::strlen(r.held));
  }
}

void DetectComment() {
  NcReaderState& r = gNcReader;
  PostTables& p = gPost;
  char* line = gOutputLine.text;
  p.VR[kComm] = 0.0;
  r.comment[0] = '\0';

  // A line longer than the buffer is searched in full when the buffer still holds its start.
  const bool whole =
      r.longLine && Length(line) == kNcLineLength && std::strncmp(line, r.held, kNcLineLength) == 0;
  r.longLine = false;
  const char* source = whole ? r.held : line;

  int comm = 0;
  int cut = -1;
  char comment[kNcHeldSize];
  comment[0] = '\0';
  for (const CommentPair& pair : p.commentPairs) {
    if (pair.startText[0] == '\0' || comm != 0) break;
    const int at = IndexOf(pair.startText, source);
    if (at < 0) continue;
    CopyText(comment, source + at);
    if (pair.startNumber == 3) {
      comm = 3;
      cut = 0;
    } else if (at == 0) {
      comm = 2;
      cut = 0;
    } else {
      comm = 1;
      cut = at;
    }
    if (pair.startNumber == 2) {
      DeleteAt(comment, IndexOf(pair.startText, comment), Length(pair.startText));
    }
    if (pair.endText[0] != '\0' && pair.endNumber == 2) {
      DeleteAt(comment, IndexOf(pair.endText, comment), Length(pair.endText));
    }
  }
  if (whole && (cut < 0 || cut > kNcLineLength)) StopLineTooLong();
  if (cut >= 0) {
    line[cut] = '\0';
    RemeasureOutputLine();
  }
  CopyText(r.comment, comment);
  p.VR[kComm] = comm;
  if (gTraceHooks != nullptr && comm != 0) gTraceHooks->comment(comm, r.comment);

  if (comm == 1 || comm == 2) {
    char saved[kNcLineSize];
    CopyText(saved, line);
    const double gcode = p.VR[kGcode];
    RunPostblock(kPcomment);
    p.VR[kGcode] = gToolChange.firstToolPending || comm == 2 ? kNciComment : kNciCommentAfterCode;
    WriteNciComment(r.comment);
    p.VR[kGcode] = gcode;
    CopyText(gOutputLine.text, saved);
    RemeasureOutputLine();
    r.comment[0] = '\0';
  }
}

// ---- matching ----

void PrepareNcMatching() {
  const PostTables& p = gPost;
  MatchIndex& m = gNcReader.match;
  m = MatchIndex{};
  m.patternCount = static_cast<int16_t>(PatternCount());
  m.stringCount = static_cast<int16_t>(StringCount());
  m.userCount = static_cast<int16_t>(UserCount());
  // Each distinct text once, numbered where it first stands.
  const auto number = [&](const char* text) -> int16_t {
    if (text[0] == '\0') return -1;
    for (int16_t t = 0; t < m.textCount; ++t) {
      if (std::strcmp(m.texts[t], text) == 0) return t;
    }
    m.texts[m.textCount] = text;
    m.lengths[m.textCount] = static_cast<int16_t>(Length(text));
    return m.textCount++;
  };
  for (int e = 0; e < m.patternCount; ++e) m.patternText[e] = number(p.patterns[e].pattern);
  for (int e = 0; e < m.stringCount; ++e) m.stringText[e] = number(p.stringTable[e].text);
  for (int e = 0; e < m.userCount; ++e) m.userText[e] = number(p.userTable[e].text);
  for (int t = 0; t < m.textCount; ++t) m.longer[t] = LongerTexts(m, m.texts[t]);
  for (int e = 0; e < m.patternCount; ++e) {
    if (m.patternText[e] >= 0) AddEntry(m.patternsOf, e, p.patterns[e].variableIndex);
    const PatternAddress& pa = p.patterns[e];
    const bool guide = pa.occurrences == 1 || pa.occurrences == 2;
    if (guide && m.guideOf.FirstOf(pa.variableIndex) < 0) {
      m.guideOf.AddFirst(pa.variableIndex, static_cast<int16_t>(e));
    }
  }
  for (int e = 0; e < m.stringCount; ++e) {
    if (m.stringText[e] >= 0) AddEntry(m.stringsOf, e, p.stringTable[e].variableIndex);
  }
  const auto mark = [](EntrySet* with, const int16_t* textOf, int count) {
    for (int e = 0; e < count; ++e) {
      if (textOf[e] >= 0) with[textOf[e]][static_cast<size_t>(e) / 64] |= uint64_t{1} << (e % 64);
    }
  };
  mark(m.patternsWith, m.patternText, m.patternCount);
  mark(m.stringsWith, m.stringText, m.stringCount);
  mark(m.usersWith, m.userText, m.userCount);

  // The texts by their one character or the slot of their first two, each in number order.
  const auto slotOf = [&](int t) {
    const auto* text = reinterpret_cast<const unsigned char*>(m.texts[t]);
    return m.lengths[t] == 1 ? -1 : MatchIndex::PairSlot(text[0], text[1]);
  };
  for (int t = 0; t < m.textCount; ++t) {
    m.opens[static_cast<unsigned char>(m.texts[t][0])] = true;
    const int slot = slotOf(t);
    if (slot < 0) {
      ++m.singleStart[static_cast<unsigned char>(m.texts[t][0]) + 1];
    } else {
      ++m.pairStart[slot + 1];
    }
  }
  for (int c = 0; c < 256; ++c) m.singleStart[c + 1] += m.singleStart[c];
  for (int h = 0; h < MatchIndex::kPairSlots; ++h) m.pairStart[h + 1] += m.pairStart[h];
  int16_t singles[256];
  std::copy_n(m.singleStart, 256, singles);
  int16_t pairs[MatchIndex::kPairSlots];
  std::copy_n(m.pairStart, MatchIndex::kPairSlots, pairs);
  for (int t = 0; t < m.textCount; ++t) {
    const int slot = slotOf(t);
    if (slot < 0) {
      m.bySingle[singles[static_cast<unsigned char>(m.texts[t][0])]++] = static_cast<int16_t>(t);
    } else {
      m.byPair[pairs[slot]++] = static_cast<int16_t>(t);
    }
  }
  m.prepared = true;
  ++gNcReader.matchGeneration;
}

bool IsOwnMatch(const char* text, const char* line, int& position) {
  const MatchIndex& m = Matching();
  return OwnMatch(m, text, LongerTexts(m, text), LineTexts{line}, position);
}

bool ReadAddressValue(const char* line, int position, int16_t v, double& value) {
  PostTables& p = gPost;
  if (!IsNumeric(v)) return false;
  const int length = Length(line);
  char number[kNumberTextSize];
  int taken = 0;
  bool started = false;
  bool point = false;
  for (int i = std::max(position, 0); i < length; ++i) {
    const char c = line[i];
    const uint8_t role = kNumberRoles[static_cast<unsigned char>(c)];
    if (role >= kRoleDigit) {
      started = true;
      if (taken >= kMaxNumberCharacters) continue;
      point = point || role == kRolePoint;
      number[taken++] = c == ',' ? '.' : c;
      continue;
    }
    if (role == kRoleBlank) {
      if (started) break;
      continue;
    }
    if (role == kRoleIllegal) {
      if (!gNcReader.holdIllegal) StopAtIllegalCharacter(c);
      gNcReader.illegalHeld = true;
      return false;
    }
    break;
  }
  number[taken] = '\0';

  const PostFormat& f = FormatOf(v);
  const bool second = p.VR[kMetTool] != 0.0;
  const int lead = second ? f.leadDigitsM : f.leadDigits;
  const int trail = second ? f.trailDigitsM : f.trailDigits;
  const int pointMode = second ? f.pointModeM : f.pointMode;

  if (taken == 0) {
    if (p.VR[kAddress0] != 1.0) return false;
    if (f.leadZeros != 0 && f.trailZeros != 0) return false;
    value = 0.0;
    return true;
  }
  if (!point && pointMode == 0) {
    if (f.leadZeros != 0) {
      ImplyPointAfterLead(number, lead);
    } else if (f.trailZeros != 0) {
      ImplyPointBeforeTrail(number, trail);
    }
  }
  value = DecimalValue(number) * ScaleOf(v);
  return true;
}

int SkipNumber(const char* line, int position) {
  const int length = Length(line);
  int i = std::max(position, 0);
  bool passed = false;
  while (i < length) {
    const int8_t cls = ClassOf(line[i]);
    if (cls == kClassBlank && !passed) {
      ++i;
    } else if (IsNumberClass(cls)) {
      passed = true;
      ++i;
    } else {
      break;
    }
  }
  return passed ? i : position;
}

void GuideSplit(const char* line, GuideParts& parts) {
  Matching();
  SplitGuides(LineTexts{line}, parts);
}

namespace {

int SplitGuides(const LineTexts& in, GuideParts& parts) {
  const PostTables& p = gPost;
  const MatchIndex& m = gNcReader.match;
  const char* const line = in.line;
  // The start of the upper guide's words, when the post names it.
  for (int e = 0; e < m.stringCount; ++e) {
    const int t = m.stringText[e];
    if (p.stringTable[e].variableIndex != kStartUpper || t < 0) continue;
    int at = in.At(m, t);
    if (at >= 0 && OwnMatchOf(m, t, in, at)) {
      return SplitAt(line, at, parts);
    }
  }

  // After the last end-of-lower-guide word.
  int afterEnd = -1;
  int lastEnd = -1;
  for (int e = 0; e < m.stringCount; ++e) {
    const int t = m.stringText[e];
    if (p.stringTable[e].variableIndex != kEndLower || t < 0) continue;
    int at = in.At(m, t);
    if (at >= 0 && OwnMatchOf(m, t, in, at) && at > lastEnd) {
      lastEnd = at;
      afterEnd = SkipNumber(line, at + m.lengths[t]);
    }
  }

  // After the word of the latest-starting pattern that occurs twice, once for each guide.
  int afterTwice = -1;
  int lastTwice = -1;
  for (int e = 0; e < m.patternCount; ++e) {
    const int t = m.patternText[e];
    if (p.patterns[e].occurrences == 0 || t < 0) continue;
    int at = in.At(m, t);
    if (at < 0 || !OwnMatchOf(m, t, in, at)) continue;
    char copy[kNcLineSize];
    CopyText(copy, line);
    DeleteAt(copy, at, m.lengths[t]);
    int second = IndexOf(m.texts[t], copy);
    if (second < 0 || !OwnMatchOf(m, t, LineTexts{copy}, second)) continue;
    if (at > lastTwice) {
      lastTwice = at;
      afterTwice = SkipNumber(line, at + m.lengths[t]);
    }
  }

  if (afterEnd < 0 && afterTwice < 0) return SplitAt(line, 0, parts);
  return SplitAt(line, std::max(afterEnd, afterTwice), parts);
}

// ---- blocks ----

// The first entry from `from` on in `entries`; 128 past the last.
int NextEntry(const EntrySet& entries, int from) {
  for (int w = from / 64; w < 2; ++w) {
    uint64_t bits = entries[static_cast<size_t>(w)];
    if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (bits != 0) return w * 64 + std::countr_zero(bits);
  }
  return 128;
}

}  // namespace

void ParseNcBlock(const char* text, int16_t previousMode) {
  PostTables& p = gPost;
  const MatchIndex& m = Matching();
  LineScan& scan = ScanOf(m, text != nullptr ? text : "");
  const char* const line = scan.line;
  const int16_t* const first = scan.first;
  const MatchTextSet& found = scan.found;
  const LineTexts in{line, first, &scan};
  const bool guided = p.VR[kWiredirect] == 1.0;
  LazySplit split{in};
  const TraceHooks* trace = gTraceHooks;
  if (trace != nullptr) trace->parseStart(line);
  // The entries whose text the line holds: the others have nothing to do.
  EntrySet patterns{}, strings{}, users{};
  for (size_t w = 0; w < found.size(); ++w) {
    for (uint64_t bits = found[w]; bits != 0; bits &= bits - 1) {
      const size_t t = w * 64 + static_cast<size_t>(std::countr_zero(bits));
      for (size_t k = 0; k < patterns.size(); ++k) {
        patterns[k] |= m.patternsWith[t][k];
        strings[k] |= m.stringsWith[t][k];
        users[k] |= m.usersWith[t][k];
      }
    }
  }

  for (int e = NextEntry(patterns, 0); e < m.patternCount; e = NextEntry(patterns, e + 1)) {
    const PatternAddress& pa = p.patterns[e];
    const int16_t v = pa.variableIndex;
    const int t = m.patternText[e];
    if (t < 0 || !IsNumeric(v) || first[t] < 0) continue;
    double value = 0.0;
    if (guided && (pa.occurrences == 1 || pa.occurrences == 2)) {
      // A guide word: read in its guide's part, as it stands.
      const LineTexts part = split.Part(pa.occurrences);
      const double was = p.VR[v];
      if (ReadPatternsOf(m, v, part, e, value)) {
        p.VR[v] = value;
        if (trace != nullptr) trace->guideValue(v, pa.occurrences, part.line, was, value);
      }
      continue;
    }
    int numberAt = 0;
    if (!ReadPattern(m, e, pa.occurrences, in, value, &numberAt)) {
      if (trace != nullptr) trace->patternNoValue(static_cast<int16_t>(e), line);
      continue;
    }
    const double was = p.VR[v];
    if (previousMode > 0) p.VP[v] = p.VR[v];
    const bool added = p.VR[kIncmode] != 0.0 && (v == kX || v == kY || v == kZ);
    if (added) {
      p.VR[v] += value;
    } else {
      p.VR[v] = value;
    }
    if (trace != nullptr) {
      trace->patternWord(static_cast<int16_t>(e), line, numberAt, was, p.VR[v], added);
    }
  }

  for (int e = NextEntry(strings, 0); e < m.stringCount; e = NextEntry(strings, e + 1)) {
    const StringTableEntry& se = p.stringTable[e];
    const int16_t v = se.variableIndex;
    const int t = m.stringText[e];
    if (t < 0 || !IsNumeric(v)) continue;
    int at = first[t];
    if (at < 0) continue;
    const int guide = guided ? GuideEntryOf(m, v) : -1;
    if (guide >= 0) {
      double value = 0.0;
      const int part = p.patterns[guide].occurrences;
      const LineTexts words = split.Part(part);
      const double was = p.VR[v];
      if (ReadStringsOf(m, v, words, value)) {
        p.VR[v] = value;
        if (trace != nullptr) trace->guideValue(v, part, words.line, was, value);
      }
      continue;
    }
    if (!OwnMatchOf(m, t, in, at)) {
      if (trace != nullptr) trace->stringNotOwn(static_cast<int16_t>(e), line);
      continue;
    }
    if (trace != nullptr) trace->stringText(static_cast<int16_t>(e), line, at, p.VR[v]);
    if (previousMode == 1) p.VP[v] = p.VR[v];
    p.VR[v] = se.number;
  }

  for (int e = NextEntry(users, 0); e < m.userCount; e = NextEntry(users, e + 1)) {
    const UserTableEntry& ue = p.userTable[e];
    const int t = m.userText[e];
    if (t < 0 || ue.postblockIndex < 0) continue;
    int at = first[t];
    if (at < 0) continue;
    if (OwnMatchOf(m, t, in, at)) {
      if (trace != nullptr) trace->userQueued(static_cast<int16_t>(e), line, at);
      QueueUserPostblock(ue.postblockIndex);
    } else if (trace != nullptr) {
      trace->userNotOwn(static_cast<int16_t>(e), line);
    }
  }
}

double ValueInLine(int16_t v, const char* text) {
  if (!IsNumeric(v)) return 0.0;
  const MatchIndex& m = Matching();
  char line[kNcLineSize];
  CopyText(line, text != nullptr ? text : "");
  double value = gPost.VR[v];
  FindInLine(m, v, LineTexts{line}, -1, value);
  return value;
}

bool ValueGivenInLine(int16_t v, const char* text, double& value, bool& stops) {
  stops = false;
  if (!IsNumeric(v)) return false;
  const MatchIndex& m = Matching();
  char line[kNcLineSize];
  CopyText(line, text != nullptr ? text : "");
  NcReaderState& r = gNcReader;
  r.holdIllegal = true;
  r.illegalHeld = false;
  const bool given = FindInLine(m, v, LineTexts{line}, -1, value);
  r.holdIllegal = false;
  stops = r.illegalHeld;
  return given;
}

NcTextStarts TextStartsOf(std::initializer_list<int16_t> variables) {
  const MatchIndex& m = Matching();
  NcTextStarts starts;
  const auto add = [&](int t) {
    const auto* text = reinterpret_cast<const unsigned char*>(m.texts[t]);
    if (m.lengths[t] == 1) {
      starts.opens[text[0]] |= NcTextStarts::kSingle;
      return;
    }
    starts.opens[text[0]] |= NcTextStarts::kPairFirst;
    const size_t pair = size_t{256} * text[0] + text[1];
    starts.pairs[pair / 64] |= uint64_t{1} << (pair % 64);
  };
  for (const int16_t v : variables) {
    for (int e = m.patternsOf.FirstOf(v); e >= 0; e = m.patternsOf.next[e]) add(m.patternText[e]);
    for (int e = m.stringsOf.FirstOf(v); e >= 0; e = m.stringsOf.next[e]) add(m.stringText[e]);
  }
  return starts;
}

bool LineHoldsAnyOf(const NcTextStarts& starts, const char* line) {
  const auto* c = reinterpret_cast<const unsigned char*>(line);
  for (int i = 0; i < kNcLineLength && c[i] != 0; ++i) {
    const uint8_t opens = starts.opens[c[i]];
    if (opens == 0) continue;  // most characters of a line, its digits and blanks
    if ((opens & NcTextStarts::kSingle) != 0) return true;
    // A pair ends at the line's end or at the last character ValueInLine reads.
    if (i + 1 == kNcLineLength) break;
    const size_t pair = size_t{256} * c[i] + c[i + 1];
    if ((starts.pairs[pair / 64] >> (pair % 64) & 1U) != 0) return true;
  }
  return false;
}

void LookAhead() {
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  if (in == nullptr) return;
  NcReaderState::PeekedLine& peeked = gNcReader.peeked;
  const bool translate = gPost.VR[kTranschr] == 1.0;
  if (!peeked.present || peeked.from != in || peeked.translated != translate) {
    ReturnToPeekedLine();
    const NcOffset mark = TakeNcInputPosition();
    const int32_t length = ReadNcInputLine(peeked.text, kNcHeldSize, translate);
    if (length < 0) {
      // At the end: the input stays where it was.
      SeekNcInput(mark);
      return;
    }
    peeked.present = true;
    peeked.from = in;
    peeked.translated = translate;
    peeked.before = mark;
    peeked.length = length;
  }

  // The comment is no part of the block, as for the line the loop will read.
  char held[kNcHeldSize];
  std::memcpy(held, peeked.text, std::strlen(peeked.text) + 1);
  CutComments(held);
  const MatchIndex& m = Matching();
  LineScan& scan = ScanOf(m, held);
  const char* const line = scan.line;
  LinesAheadScope ahead(gNcReader.linesAhead + 1);
  LazySplit split{LineTexts{line, scan.first, &scan}};
  PostTables& p = gPost;
  static constexpr NumericVariable kPairs[][2] = {
      {kGcode, kNextop}, {kCc, kNextccomp}, {kGcodeL, kNextGcodeL}, {kGcodeU, kNextGcodeU}};
  unsigned found = 0;
  unsigned bit = 1;
  for (const auto& pair : kPairs) {
    const int16_t source = pair[0];
    LineTexts where{line, scan.first, &scan};
    int countsAsFirst = -1;
    if (p.VR[kWiredirect] == 1.0) {
      const int guide = GuideEntryOf(m, source);
      if (guide >= 0) {
        where = split.Part(p.patterns[guide].occurrences);
        countsAsFirst = guide;
      }
    }
    double value = 0.0;
    if (FindInLine(m, source, where, countsAsFirst, value)) {
      p.VR[pair[1]] = value;
      found |= bit;
    }
    bit <<= 1;
  }
  if (gTraceHooks != nullptr) gTraceHooks->lookAhead(line, found);
}

// ---- user postblocks ----

void QueueUserPostblock(int16_t postblock) {
  if (gNcReader.userQueueCount < 0) gNcReader.userQueueCount = 0;
  if (gNcReader.userQueueCount >= kUserPostblockQueueSize) {
    gNcReader.userQueue[kUserPostblockQueueSize - 1] = postblock;
    return;
  }
  gNcReader.userQueue[gNcReader.userQueueCount++] = postblock;
}

void ClearUserPostblockQueue() {
  gNcReader.userQueueCount = 0;
}

void RunQueuedPostblocks() {
  gOutputLine.itemCount = 0;
  const int count = std::clamp<int>(gNcReader.userQueueCount, 0, kUserPostblockQueueSize);
  for (int i = 0; i < count; ++i) {
    if (gNcReader.userQueue[i] >= 0) RunPostblock(gNcReader.userQueue[i]);
  }
  gNcReader.userQueueCount = 0;
}

}  // namespace wirerev
