// The post tables: creation with the predefined names and their initial states, growth of the
// growable tables, name lookups, the appends the compiler makes, finishing after pprep, release.
#include "post/post_tables.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/string_utils.h"

namespace wirerev {

// The one set of tables that every function here works on. CreatePostTables must run before any
// lookup or append, and again before each new run.
PostTables gPost;

namespace {

// Each list holds pairs of an id and a name; this picks the name, so the arrays below follow the
// order of the lists.
#define WIREREV_NAME_ENTRY(id, name) name,
constexpr const char* kNumericNames[] = {WIREREV_NUMERIC_VARIABLES(WIREREV_NAME_ENTRY)};
constexpr const char* kStringNames[] = {WIREREV_STRING_VARIABLES(WIREREV_NAME_ENTRY)};
constexpr const char* kPostblockNames[] = {WIREREV_POSTBLOCKS(WIREREV_NAME_ENTRY)};
#undef WIREREV_NAME_ENTRY
// InstallPredefinedNames loops up to these constants while reading the arrays, so a mismatch would
// read past an array or leave entries without a name.
static_assert(std::size(kNumericNames) == kPredefinedNumerics);
static_assert(std::size(kStringNames) == kPredefinedStrings);
static_assert(std::size(kPostblockNames) == kPredefinedPostblocks);

// The test is >= because a name also needs room for its terminating null: the longest that fits
// has kNameSize - 1 characters.
template <size_t N>
constexpr bool AllFitNameField(const char* const (&names)[N]) {
  for (const char* name : names) {
    if (std::string_view(name).size() >= kNameSize) return false;
  }
  return true;
}
static_assert(AllFitNameField(kNumericNames) && AllFitNameField(kStringNames) &&
              AllFitNameField(kPostblockNames));

// Variables whose value prints as special text rather than through a numeric format.
constexpr NumericVariable kNoFormat[] = {
    kProgname, kTime,     kDate,     kDay,      kMonth,    kMon,      kYear,
    kEx,       kMergesub, kMergeaux, kMergeext, kClearsub, kClearaux, kClearext,
    kNewsub,   kNewaux,   kNewext,   kTlname,   kExitpost, kCMsng,    kCMmlt,
};

struct InitialLetters {
  NumericVariable variable;
  const char* letters;
};
constexpr InitialLetters kInitialLetters[] = {
    {kX, "X"},  {kY, "Y"},  {kZ, "Z"},  {kXh, "X"}, {kYh, "Y"}, {kZh, "Z"},
    {kXr, "X"}, {kYr, "Y"}, {kZr, "Z"}, {kI, "I"},  {kJ, "J"},  {kK, "K"},
};

struct InitialValue {
  NumericVariable variable;
  double value;
};
constexpr InitialValue kInitialValues[] = {
    {kPi, 3.141592653589793},
    {kDeg2rad, 0.01745329251994329},
    {kRad2deg, 57.29577951308233},
    {kYes, 1.0},
    {kXtol, 0.0001},
    {kVtol, 0.0005},
    {kChordTol, 0.0005},
};

// Stored as the value of a character string with code 0. A real null character would end the text
// at once and look the same as an empty string.
constexpr const char* kNullCharacterText = "THIS_IS_THE_TOKEN_FOR_A_NULL_CHARACTER";
constexpr int kMaxCharacterCode = 255;

template <typename T>
void AllocateTable(TrackedArray<T>& array, int32_t count) {
  RequireMemory(array.Allocate(kTablesTag, count));
}

template <typename T>
void ResizeTable(TrackedArray<T>& array, int32_t oldCount, int32_t newCount) {
  RequireMemory(array.Resize(kTablesTag, oldCount, newCount));
}

// Numeric entries past the count are kept in the new-entry state; only fmtno differs from zero.
void InitNumericEntries(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) gPost.fmtno[i] = 1;
}

// The numeric tables are parallel arrays under one index, so they grow together and share
// numericCapacity. A numeric table added later must be resized here too, as well as allocated and
// released with the others. The new tail then gets its fmtno of 1, as the first entries did at
// creation.
void GrowNumerics() {
  PostTables& p = gPost;
  const int32_t oldCapacity = p.numericCapacity;
  const int32_t newCapacity = NextCapacity(oldCapacity, kNumericGrowth);
  ResizeTable(p.varName, oldCapacity, newCapacity);
  ResizeTable(p.letters, oldCapacity, newCapacity);
  ResizeTable(p.fmtno, oldCapacity, newCapacity);
  ResizeTable(p.VR, oldCapacity, newCapacity);
  ResizeTable(p.VP, oldCapacity, newCapacity);
  ResizeTable(p.FMLX, oldCapacity, newCapacity);
  p.numericCapacity = newCapacity;
  InitNumericEntries(oldCapacity, newCapacity);
}

void GrowStrings() {
  PostTables& p = gPost;
  const int32_t oldCapacity = p.stringCapacity;
  const int32_t newCapacity = NextCapacity(oldCapacity, kStringGrowth);
  ResizeTable(p.strName, oldCapacity, newCapacity);
  ResizeTable(p.strFormula, oldCapacity, newCapacity);
  ResizeTable(p.strValue, oldCapacity, newCapacity);
  p.stringCapacity = newCapacity;
}

void GrowPostblocks() {
  PostTables& p = gPost;
  const int32_t oldCapacity = p.postblockCapacity;
  const int32_t newCapacity = NextCapacity(oldCapacity, kPostblockGrowth);
  ResizeTable(p.postblockName, oldCapacity, newCapacity);
  ResizeTable(p.PXLIST, oldCapacity, newCapacity);
  p.postblockCapacity = newCapacity;
}

void GrowTokens() {
  PostTables& p = gPost;
  const int32_t oldCapacity = p.tokenCapacity;
  const int32_t newCapacity = NextCapacity(oldCapacity, kTokenGrowth);
  ResizeTable(p.tokens, oldCapacity, newCapacity);
  p.tokenCapacity = newCapacity;
}

// Writes first and grows afterwards, so it relies on the slot at vn being free already; the growth
// check at the end keeps that true for the next call. It does not look for an existing entry of
// the same name. Every field is set again, since the table can drop its newest entries and leave
// their values in the slot.
int16_t AppendNumeric(std::string_view name) {
  PostTables& p = gPost;
  const int16_t index = p.vn;
  CopyText(p.varName[index], name);
  p.letters[index][0] = '\0';
  p.fmtno[index] = 1;
  p.VR[index] = 0.0;
  p.VP[index] = 0.0;
  p.FMLX[index] = 0;
  ++p.vn;
  if (MustGrow(p.vn, p.numericCapacity)) GrowNumerics();
  return index;
}

// Follows the same order as AppendNumeric: fill the slot at Sn, count it, then make room for the
// next one. The returned index stays valid when the tables grow, but a pointer into them may not.
int16_t AppendString(std::string_view name, std::string_view value) {
  PostTables& p = gPost;
  const int16_t index = p.Sn;
  CopyText(p.strName[index], name);
  CopyText(p.strValue[index], value);
  p.strFormula[index] = 0;
  ++p.Sn;
  if (MustGrow(p.Sn, p.stringCapacity)) GrowStrings();
  return index;
}

// 32-bit FNV-1a over the bytes of the name, case included. The cast to unsigned char gives bytes
// above 127 the same hash whether char is signed or not, and the multiplication wraps as unsigned
// arithmetic does.
uint32_t HashName(const char* name) {
  uint32_t hash = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  return hash;
}

// A size of 0 makes the next RefreshIndex build the index again from the first entry.
void ReleaseIndex(NameIndex& index) {
  index.slots.Release(kTablesTag);
  index.size = 0;
  index.used = 0;
  index.indexed = 0;
}

// Adds entry `i` unless an earlier entry of the same name is already there.
template <typename Entry>
void IndexEntry(NameIndex& index, const TrackedArray<Entry>& names, int16_t count, int16_t i) {
  // Sizes start at 1024 and only double, so size - 1 is a mask of ones: the & keeps a position in
  // range and wraps the probe from the last slot to the first.
  const uint32_t mask = static_cast<uint32_t>(index.size - 1);
  for (uint32_t at = HashName(names[i]) & mask;; at = (at + 1) & mask) {
    const int16_t held = index.slots[static_cast<int32_t>(at)];
    if (held < 0) {
      index.slots[static_cast<int32_t>(at)] = i;
      ++index.used;
      return;
    }
    // Slots are not cleared when the table drops entries, so a slot can hold an index at or past
    // count. The bounds are tested before the names are compared.
    if (held < count && held <= i && std::strcmp(names[held], names[i]) == 0) return;
  }
}

// Brings the index up to the table's `count` entries, building it afresh when it is getting full.
template <typename Entry>
void RefreshIndex(NameIndex& index, const TrackedArray<Entry>& names, int16_t count) {
  if (index.indexed > count) index.indexed = count;  // the table dropped its newest entries
  // Keeps the index at most half full, so that each probe loop meets a free slot and ends. With
  // 1024 slots and 500 used, 12 new entries still fit (2 * 512 = 1024), while a 13th forces a
  // rebuild.
  if (index.size == 0 || 2 * (index.used + count - index.indexed) > index.size) {
    // At least four slots per entry, so a new index starts no more than a quarter full: 256
    // entries get 1024 slots, 300 entries get 2048.
    int32_t size = 1024;
    while (size < 4 * count) size *= 2;
    // Also sets indexed back to 0, so the loop at the end adds every entry again, and slots left
    // by dropped entries disappear.
    ReleaseIndex(index);
    RequireMemory(index.slots.Allocate(kTablesTag, size));
    // A free slot is -1, because 0 is the index of a real entry.
    for (int32_t at = 0; at < size; ++at) index.slots[at] = -1;
    index.size = size;
  }
  while (index.indexed < count) IndexEntry(index, names, count, index.indexed++);
}

// Lowest index whose stored name equals `name` byte for byte, or -1.
template <typename Entry>
int16_t FindName(NameIndex& index, const TrackedArray<Entry>& names, int16_t count,
                 const char* name) {
  // Appends do not touch the index; entries added since the last lookup are taken in here, so the
  // first lookup after many appends does the work for all of them.
  RefreshIndex(index, names, count);
  const uint32_t mask = static_cast<uint32_t>(index.size - 1);
  for (uint32_t at = HashName(name) & mask;; at = (at + 1) & mask) {
    const int16_t held = index.slots[static_cast<int32_t>(at)];
    // Slots are never freed one by one, so a free slot means that no indexed entry of this name
    // lies further along.
    if (held < 0) return -1;
    if (held < count && std::strcmp(names[held], name) == 0) return held;
  }
}

void ResetFixedTables() {
  PostTables& p = gPost;
  p.Strtblsiz = 0;
  for (StringTableEntry& e : p.stringTable) {
    e.text[0] = '\0';
    e.variableName[0] = '\0';
    // Links and last-found indices use -1 for none, since 0 is a valid index.
    e.variableIndex = -1;
    e.number = -1;
  }
  p.Usertblsiz = 0;
  for (UserTableEntry& e : p.userTable) {
    e.text[0] = '\0';
    e.postblockName[0] = '\0';
    e.postblockIndex = -1;
  }
  std::memset(static_cast<void*>(p.commentPairs), 0, sizeof p.commentPairs);
  p.patternCount = 0;
  for (PatternAddress& e : p.patterns) {
    e.pattern[0] = '\0';
    e.variableIndex = -1;
    e.occurrences = 0;
  }
  // The run files close any buffer file; what is left here is only a stale handle.
  std::memset(static_cast<void*>(p.buffers), 0, sizeof p.buffers);
  p.lookupCount = 0;
  p.lookupRows = 0;
  p.lastBracket = -1;
  p.lastNumeric = p.lastString = p.lastPostblock = p.lastKeyword = -1;
  p.lastIdtyp = -1;
}

void InstallPredefinedNames() {
  PostTables& p = gPost;
  for (int16_t i = 0; i < kPredefinedNumerics; ++i) CopyText(p.varName[i], kNumericNames[i]);
  for (int16_t i = 0; i < kPredefinedStrings; ++i) CopyText(p.strName[i], kStringNames[i]);
  for (int16_t i = 0; i < kPredefinedPostblocks; ++i) {
    CopyText(p.postblockName[i], kPostblockNames[i]);
  }
  // The counts are set directly, as the names were copied without the append functions. The next
  // append then lands just after the predefined entries.
  p.vn = kPredefinedNumerics;
  p.Sn = kPredefinedStrings;
  p.postblockCount = kPredefinedPostblocks;
  p.ptxin = 1;  // token 0 stays unused, so that 0 means "none"

  // Covers the whole capacity, not only the predefined names, and must come before the kNoFormat
  // loop, whose zeros it would otherwise overwrite with 1.
  InitNumericEntries(0, p.numericCapacity);
  for (NumericVariable v : kNoFormat) p.fmtno[v] = 0;
  for (const InitialLetters& l : kInitialLetters) CopyText(p.letters[l.variable], l.letters);
  for (const InitialValue& v : kInitialValues) p.VR[v.variable] = v.value;
}

bool IsNamed(const StringTableEntry& entry, const char* name) {
  return std::strcmp(entry.variableName, name) == 0;
}

}  // namespace

void CreatePostTables() {
  // The module stays loaded between runs: drop whatever an earlier run left behind.
  ReleasePostTables();
  PostTables& p = gPost;

  AllocateTable(p.postblockName, kPostblockStart);
  AllocateTable(p.PXLIST, kPostblockStart);
  p.postblockCapacity = kPostblockStart;

  AllocateTable(p.varName, kNumericStart);
  AllocateTable(p.letters, kNumericStart);
  AllocateTable(p.fmtno, kNumericStart);
  AllocateTable(p.VR, kNumericStart);
  AllocateTable(p.VP, kNumericStart);
  AllocateTable(p.FMLX, kNumericStart);
  p.numericCapacity = kNumericStart;

  AllocateTable(p.strName, kStringStart);
  AllocateTable(p.strFormula, kStringStart);
  AllocateTable(p.strValue, kStringStart);
  p.stringCapacity = kStringStart;

  AllocateTable(p.questions, kQuestionSlots);
  AllocateTable(p.formats, kFormatCount);
  AllocateTable(p.translation, kTranslationSize);

  AllocateTable(p.tokens, kTokenStart);
  p.tokenCapacity = kTokenStart;

  AllocateTable(p.brackets, kBracketStart);
  p.bracketCapacity = kBracketStart;

  // Needs the tables allocated and numericCapacity set, since it writes names, letters and values
  // into them and fills fmtno up to that capacity.
  InstallPredefinedNames();
  ResetFixedTables();
}

// Run once the post's own settings are in the tables: it derives the comment pairs from the string
// table and replaces zero scales and sizes with 1.
void FinishPostTables() {
  PostTables& p = gPost;

  std::memset(static_cast<void*>(p.commentPairs), 0, sizeof p.commentPairs);
  int pair = 0;
  // A "comm" entry takes its end from the very next entry, and only if that is named "end_comm".
  // Entries comm, end_comm, comm give two pairs, the second with its end fields still zero from
  // the memset. Entries beyond kCommentPairs pairs are ignored.
  for (int16_t i = 0; i < p.Strtblsiz && pair < kCommentPairs; ++i) {
    const StringTableEntry& start = p.stringTable[i];
    if (!IsNamed(start, "comm")) continue;
    CommentPair& c = p.commentPairs[pair++];
    CopyText(c.startText, start.text);
    c.startNumber = start.number;
    if (i + 1 < p.Strtblsiz && IsNamed(p.stringTable[i + 1], "end_comm")) {
      CopyText(c.endText, p.stringTable[i + 1].text);
      c.endNumber = p.stringTable[i + 1].number;
    }
  }

  // The scales are defaulted only as a group: if one of them is set, a zero in another is kept.
  // The sizes below are defaulted one by one.
  if (p.VR[kScalex] == 0.0 && p.VR[kScaley] == 0.0 && p.VR[kScalez] == 0.0) {
    p.VR[kScalex] = p.VR[kScaley] = p.VR[kScalez] = 1.0;
  }
  for (NumericVariable v : {kSizLin, kSizRap, kSizCir}) {
    if (p.VR[v] == 0.0) p.VR[v] = 1.0;
  }
}

// Also called at the start of CreatePostTables, so it has to work when nothing has been allocated
// yet. Counts and capacities go to 0 together with their storage. The fixed tables keep their
// contents until ResetFixedTables.
void ReleasePostTables() {
  PostTables& p = gPost;
  p.lookupDirectory.Release(kLookupTag);
  p.lookupFirst.Release(kLookupTag);
  p.lookupSecond.Release(kLookupTag);
  p.lookupCount = 0;
  p.lookupRows = 0;

  p.postblockName.Release(kTablesTag);
  p.PXLIST.Release(kTablesTag);
  p.postblockCount = 0;
  p.postblockCapacity = 0;

  p.varName.Release(kTablesTag);
  p.letters.Release(kTablesTag);
  p.fmtno.Release(kTablesTag);
  p.VR.Release(kTablesTag);
  p.VP.Release(kTablesTag);
  p.FMLX.Release(kTablesTag);
  p.vn = 0;
  p.numericCapacity = 0;

  p.strName.Release(kTablesTag);
  p.strFormula.Release(kTablesTag);
  p.strValue.Release(kTablesTag);
  p.Sn = 0;
  p.stringCapacity = 0;

  p.questions.Release(kTablesTag);
  p.formats.Release(kTablesTag);
  p.translation.Release(kTablesTag);

  p.tokens.Release(kTablesTag);
  p.ptxin = 0;
  p.tokenCapacity = 0;

  p.brackets.Release(kTablesTag);
  p.lastBracket = -1;
  p.bracketCapacity = 0;

  // The indexes must go with the names. A later run with as many entries would otherwise count as
  // already indexed and be searched through the slots of the earlier names.
  ReleaseIndex(p.numericIndex);
  ReleaseIndex(p.stringIndex);
  ReleaseIndex(p.postblockIndex);
}

void AppendToken(int16_t idtyp, int16_t index) {
  AppendToken(Token{idtyp, index});
}

void AppendToken(Token token) {
  PostTables& p = gPost;
  // Unlike the name tables, the tokens grow before the write, so the slot at ptxin is made sure of
  // here and not by the previous call.
  if (MustGrow(p.ptxin, p.tokenCapacity)) GrowTokens();
  p.tokens[p.ptxin] = token;
  ++p.ptxin;
}

// Only a hit updates lastNumeric and lastIdtyp; after a miss they still describe the last
// successful lookup. FindString, FindPostblock and FindKeyword keep the same rule, each with its
// own last index and the shared lastIdtyp.
int16_t FindNumeric(const char* name) {
  const int16_t index = FindName(gPost.numericIndex, gPost.varName, gPost.vn, name);
  if (index >= 0) {
    gPost.lastNumeric = index;
    gPost.lastIdtyp = kIdNumeric;
  }
  return index;
}

int16_t FindString(const char* name) {
  const int16_t index = FindName(gPost.stringIndex, gPost.strName, gPost.Sn, name);
  if (index >= 0) {
    gPost.lastString = index;
    gPost.lastIdtyp = kIdString;
  }
  return index;
}

int16_t FindPostblock(const char* name) {
  const int16_t index =
      FindName(gPost.postblockIndex, gPost.postblockName, gPost.postblockCount, name);
  if (index >= 0) {
    gPost.lastPostblock = index;
    gPost.lastIdtyp = kIdPostblock;
  }
  return index;
}

int16_t FindKeyword(const char* name) {
  // The keyword table is fixed, so it is scanned in order and needs no index of its own.
  for (int16_t i = 0; i < kKeywordCount; ++i) {
    if (std::strcmp(kKeywordTable[i], name) == 0) {
      gPost.lastKeyword = i;
      gPost.lastIdtyp = kIdKeyword;
      return i;
    }
  }
  return -1;
}

int16_t AddNumeric(const char* name) {
  return AppendNumeric(name);
}

// An appended name does not change lastNumeric or lastIdtyp, so callers should use the returned
// index.
int16_t FindOrAddNumeric(const char* name) {
  const int16_t found = FindNumeric(name);
  return found >= 0 ? found : AppendNumeric(name);
}

int16_t DeclareString(const char* name) {
  if (FindString(name) >= 0) {
    // The message and the name are printed first, because FatalAtPostLine takes no argument that
    // could carry them.
    ConClear();
    ConMessage(kMsgStringDeclaredTwice);
    ConText(name);
    ConNewline();
    FatalAtPostLine();
  }
  return AppendString(name, "");
}

// Like AppendNumeric, it fills the free slot first and grows afterwards, and does not check
// whether the name exists.
int16_t AddPostblock(const char* name) {
  PostTables& p = gPost;
  const int16_t index = p.postblockCount;
  CopyText(p.postblockName[index], name);
  p.PXLIST[index] = 0;
  ++p.postblockCount;
  if (MustGrow(p.postblockCount, p.postblockCapacity)) GrowPostblocks();
  return index;
}

int16_t AddLiteralString(const char* text) {
  char name[kNameSize];
  // The number is the index the entry is about to get: with Sn at 120 the literal is named s__120
  // and stored at 120.
  std::snprintf(name, sizeof name, "s__%d", static_cast<int>(gPost.Sn));
  return AppendString(name, text);
}

int16_t AddCharacterString(const char* digits) {
  // Read the code with saturation, so that a long run of digits cannot wrap into 0 to 255.
  int code = 0;
  // Reading stops at the first character that is not a digit. "65" gives code 65, the name s65 and
  // the one-character value "A"; "300" goes 3, 30, 300, leaves the loop and is refused as out of
  // range.
  for (const char* d = digits; *d >= '0' && *d <= '9'; ++d) {
    code = code * 10 + (*d - '0');
    if (code > kMaxCharacterCode) break;
  }
  if (code > kMaxCharacterCode) StopAtPostLine(kMsgCharacterItemRange);

  char name[kNameSize] = "s";
  AppendText(name, digits);
  const char character[2] = {static_cast<char>(code), '\0'};
  return AppendString(
      name, code == 0 ? std::string_view(kNullCharacterText) : std::string_view(character, 1));
}

int16_t AddBracketSpan(const BracketSpan& span) {
  PostTables& p = gPost;
  // lastBracket is the index of the last span, not a count: it starts at -1, so the first span
  // goes to 0. That is why the growth check below passes index + 1.
  const int16_t index = static_cast<int16_t>(p.lastBracket + 1);
  p.brackets[index] = span;
  p.lastBracket = index;
  if (MustGrow(index + 1, p.bracketCapacity)) {
    const int32_t newCapacity = NextCapacity(p.bracketCapacity, kBracketGrowth);
    ResizeTable(p.brackets, p.bracketCapacity, newCapacity);
    p.bracketCapacity = newCapacity;
  }
  return index;
}

}  // namespace wirerev
