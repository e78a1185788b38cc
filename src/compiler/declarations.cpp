// The declarations of a post, in the order a post usually writes them: formats, variable formats,
// strings, global formulas and initial values, lookup tables, buffers, string selections,
// questions, string tables and user tables.
#include "compiler/declarations.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "compiler/postblock_compiler.h"
#include "interp/formula_evaluator.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

// Messages of the declarations that the tables' limits call for.

constexpr int kLastFormat = kFormatCount - 1;
constexpr int kLastQuestion = kQuestionSlots - 1;
constexpr int kLastBuffer = kBufferCount;
constexpr int kTextBufferWidth = 80;
constexpr int kMaxNumericBufferWidth = 20;
constexpr int kLookupRowLimit = INT16_MAX;  // first rows are 16-bit indices
// The digit states of a format: 1 to 3 for the first set, 11 to 13 for the second.
constexpr int kSecondSetState = 11;

// Initial values may repeat an earlier value within this much.
constexpr double kInitialValueTolerance = 0.000001;
constexpr double kVtolInitial = 0.0005;

// The name buffer as a table name: table names hold 25 characters, so a longer name is looked up
// by the same 25 characters under which it is stored.
const char* NameAsStored() {
  gLexer.nameBuffer[kNameSize - 1] = '\0';
  return gLexer.nameBuffer;
}

// What is left of the current line from the position.
const char* RestOfLine() {
  const int16_t at = gLexer.position < gLexer.length ? gLexer.position : gLexer.length;
  return gLexer.line + at;
}

// The integer part of `value`, saturated to the int range (NaN reads as 0).
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(value);
}

int16_t SaturateToInt16(int value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// A number that is stored in a 16-bit field; one that does not fit stops with kMsgNot16Bit.
int16_t RequireInt16(int value) {
  if (value > INT16_MAX || value < INT16_MIN) StopAtPostLine(kMsgNot16Bit);
  return static_cast<int16_t>(value);
}

[[noreturn]] void StopWithNumber(int message, int number, int16_t width) {
  ConClear();
  ConMessage(message);
  ConInt(SaturateToInt16(number), width);
  ConNewline();
  FatalAtPostLine();
}

int16_t RequireNumeric(const char* name) {
  const int16_t index = FindNumeric(name);
  if (index < 0) StopAtPostLineNaming(kMsgUnknownName, name);
  return index;
}

int16_t RequireString(const char* name) {
  const int16_t index = FindString(name);
  if (index < 0) StopAtPostLineNaming(kMsgUnknownName, name);
  return index;
}

// ---- formats

// The digits of each set, in the order they are written.
using FormatField = int16_t PostFormat::*;
constexpr FormatField kFirstSet[] = {&PostFormat::leadDigits, &PostFormat::trailDigits,
                                     &PostFormat::roundDigit};
constexpr FormatField kSecondSet[] = {&PostFormat::leadDigitsM, &PostFormat::trailDigitsM,
                                      &PostFormat::roundDigitM};

void SetDigit(PostFormat& f, int& state, int16_t digit) {
  const bool second = state >= kSecondSetState;
  const int at = second ? state - kSecondSetState : state - 1;
  if (at >= 3) StopAtPostLine(kMsgFormatTooManyDigits);
  f.*(second ? kSecondSet : kFirstSet)[at] = digit;
  ++state;
}

// 1, 2, 3 for the point marks ". , ^" and 1 to 4 for the value letters "i d b v"; 0 otherwise.
int16_t CodeOf(char c, const char* marks) {
  const char* found = c == '\0' ? nullptr : std::strchr(marks, c);
  return found == nullptr ? int16_t{0} : static_cast<int16_t>(found - marks + 1);
}

// ---- fq prompts

bool IsReferenceDeclared(const char* name) {
  if (std::string_view(name).starts_with(kPreviousPrefix)) {
    return FindNumeric(name + kPreviousPrefix.size()) >= 0;
  }
  if (name[0] == 's' && FindString(name) >= 0) return true;
  return FindNumeric(name) >= 0;
}

// Every "//name//" of a prompt must name a declared variable.
void CheckPromptReferences(const char* prompt, int question) {
  const std::string_view text(prompt);
  size_t at = 0;
  for (;;) {
    const size_t open = text.find("//", at);
    if (open == std::string_view::npos) return;
    const size_t close = text.find("//", open + 2);
    if (close == std::string_view::npos) StopWithNumber(kMsgBadPromptReference, question, 2);
    const size_t length = close - open - 2;
    if (length == 0 || length > kMaxPromptReference)
      StopWithNumber(kMsgBadPromptReference, question, 2);
    char name[kMaxPromptReference + 1];
    CopyText(name, text.substr(open + 2, length));
    if (!IsReferenceDeclared(name)) StopWithNumber(kMsgBadPromptReference, question, 2);
    at = close + 2;
  }
}

// ---- lookup tables

template <typename T>
void GrowLookupArray(TrackedArray<T>& array, int32_t oldCount, int32_t newCount) {
  const bool grown = array.present() ? array.Resize(kLookupTag, oldCount, newCount)
                                     : array.Allocate(kLookupTag, newCount);
  if (!grown) StopSilent(kMsgNoMemoryForTable);
}

// One row: both numbers on one line of their own, which is how pass two skips the rows.
void ReadLookupRow(int32_t row) {
  PostTables& p = gPost;
  const int16_t before = gLexer.lineNumber;
  p.lookupFirst[row] = ReadRealParam();
  if (gLexer.lineNumber == before) StopAtPostLine(kMsgLookupRowNotOnItsLine);
  const int16_t rowLine = gLexer.lineNumber;
  p.lookupSecond[row] = ReadRealParam();
  if (gLexer.lineNumber != rowLine) StopAtPostLine(kMsgLookupRowNotOnItsLine);
}

// The count of a table declaration (fstrtbl, fusertbl): 0 to `limit`.
int ReadEntryCount(int limit, int tooMany) {
  const int count = ReadIntParam();
  if (count > limit) StopAtPostLine(tooMany);
  if (count < 0) StopAtPostLine(kMsgNegativeEntryCount);
  return count;
}

}  // namespace

// fs -> "fs" number set    fs2 -> "fs2" number set " " set    set -> digits . , ^ + s l t n i d b v
void CompileFs(bool twoSets) {
  ReadWord();
  const long number = std::strtol(gLexer.nameBuffer, nullptr, 10);
  if (number < 1 || number > kLastFormat) StopWithNumber(kMsgFsFormatNumberRange, kLastFormat, 3);
  PostFormat& f = gPost.formats[static_cast<int32_t>(number)];
  f = PostFormat{};

  int state = 1;
  while (gLexer.position < gLexer.length) {
    const char written = gLexer.line[gLexer.position];
    SetCharLower(written);
    ++gLexer.position;
    const bool secondSet = state >= kSecondSetState;
    if (gLexer.currentClass == kClassDigit) {
      SetDigit(f, state, static_cast<int16_t>(gLexer.current - '0'));
      continue;
    }
    if (gLexer.currentClass == kClassBlank) {
      if (twoSets && state >= 3 && state < kSecondSetState) state = kSecondSetState;
      continue;
    }
    const char c = gLexer.current;
    if (const int16_t point = CodeOf(c, ".,^"); point != 0) {
      (secondSet ? f.pointModeM : f.pointMode) = point;
    } else if (const int16_t value = CodeOf(c, "idbv"); value != 0) {
      if (f.valueMode != 0) StopAtPostLine(kMsgFormatLetterTwice);
      f.valueMode = value;
    } else if (c == '+' || c == 's') {
      f.signMode = c == '+' ? 1 : 2;
    } else if (c == 'l') {
      f.leadZeros = 1;
    } else if (c == 't') {
      f.trailZeros = 1;
    } else if (c == 'n') {
      f.nFlag = 1;
    } else {
      ConClear();
      ConMessage(kMsgIllegalCharacter);
      ConChar(written);
      ConMessageLine(kMsgNotAllowedInFormat);
      FatalAtPostLine();
    }
  }
  if (state < kSecondSetState) {
    f.leadDigitsM = f.leadDigits;
    f.trailDigitsM = f.trailDigits;
    f.roundDigitM = f.roundDigit;
    f.pointModeM = f.pointMode;
  }
}

// fmt -> "fmt" [letters] number[.occurrences] name
void CompileFmt(Pass pass) {
  Text letters = "";
  const QuoteSeen seen = ReadQuoted();
  const char first = gLexer.nameBuffer[0];
  if (seen != QuoteSeen::kNone || first < '0' || first > '9') {
    CopyText(letters, gLexer.nameBuffer);
    ReadWord();
  }
  // The number is format.occurrences; the occurrence count is the first decimal as double
  // arithmetic gives it, so 2.5 has 5 and 2.3 has 2.
  const double x = std::strtod(gLexer.nameBuffer, nullptr);
  const double whole = std::floor(x);
  if (!(whole >= 1.0 && whole <= kLastFormat))
    StopWithNumber(kMsgFmtFormatNumberRange, kLastFormat, 4);
  const auto format = static_cast<int16_t>(whole);
  const auto occurrences = static_cast<int16_t>((x - whole) * 10.0);

  if (pass == Pass::kOne) {
    ReadWord();
    if (gLexer.nameBuffer[0] != '\0') FindOrAddNumeric(NameAsStored());
    return;
  }

  const PostFormat& f = gPost.formats[format];
  if ((f.leadDigits == 0 && f.trailDigits == 0) || (f.leadDigitsM == 0 && f.trailDigitsM == 0)) {
    ConClear();
    ConMessage(kMsgFmtUsesFormat);
    ConInt(format, 3);
    ConMessageLine(kMsgFormatNotDeclared);
    FatalAtPostLine();
  }
  ReadWord();
  const int16_t variable = RequireNumeric(NameAsStored());
  gPost.fmtno[variable] = format;
  CopyText(gPost.letters[variable], letters);

  if (std::strchr(letters, '@') == nullptr) return;
  if (gPost.patternCount >= kPatternAddresses) StopAtPostLine(kMsgTooManyPatternAddresses);
  PatternAddress& entry = gPost.patterns[gPost.patternCount++];
  CopyText(entry.pattern, letters + 1);
  entry.variableIndex = variable;
  entry.occurrences = occurrences;
}

// string -> sname [text | newline blank text]
void CompileStringVariable(Pass pass) {
  Text value = "";
  if (pass == Pass::kTwo) {
    ReadStringValue(value);
    return;
  }
  const char* name = NameAsStored();
  int16_t index = FindString(name);
  if (index < 0 || index >= kPredefinedStrings) index = DeclareString(name);
  gPost.strValue[index][0] = '\0';
  ReadStringValue(value);
  if (value[0] != '\0') CopyText(gPost.strValue[index], value);
}

// formulaline -> name ("=" | ":") formula
void CompileGlobalFormula(Pass pass) {
  PostTables& p = gPost;
  gLexer.position = 0;
  const bool initialValue = ReadTargetName();
  const char* name = NameAsStored();
  SetErrorContext(name);
  if (pass == Pass::kOne) {
    FindOrAddNumeric(name);
    return;
  }

  const int16_t variable = RequireNumeric(name);
  if (p.FMLX[variable] != 0) StopAtPostLineNaming(kMsgGlobalFormulaTwice, name);
  const int16_t numericsBefore = p.vn;
  const int32_t tokensBefore = p.ptxin;
  p.FMLX[variable] = p.ptxin;
  CompileFormula(RestOfLine(), kIdNumeric);
  if (!initialValue) return;

  const double old = p.VR[variable];
  int32_t cursor = 0;
  EvaluateFormula(variable, variable, kIdNumeric, cursor);
  const double value = p.VR[variable];
  if (variable == kVtol) {
    // vtol starts at its own tolerance, so it can be given an initial value once.
    if (std::fabs(old) != kVtolInitial)
      StopAtPostLineNaming(kMsgInitialValueContradicts, p.varName[variable]);
  } else if (std::fabs(old) > kInitialValueTolerance &&
             std::fabs(value - old) > kInitialValueTolerance) {
    StopAtPostLineNaming(kMsgInitialValueContradicts, p.varName[variable]);
  }

  // The value stays; the formula and its constants go.
  while (p.vn > numericsBefore) {
    const int16_t last = --p.vn;
    p.varName[last][0] = '\0';
    p.letters[last][0] = '\0';
    p.fmtno[last] = 1;
    p.VR[last] = 0.0;
    p.VP[last] = 0.0;
    p.FMLX[last] = 0;
  }
  p.VP[variable] = value;
  p.FMLX[variable] = 0;
  p.ptxin = tokensBefore;
  // The NCI position starts where the post says the machine starts.
  if (variable == kX) p.VP[kXnci] = value;
  if (variable == kY) p.VP[kYnci] = value;
  if (variable == kZ) p.VP[kZnci] = value;
}

// flktbl -> "flktbl" number rows {newline first second}
void CompileFlktbl(Pass pass) {
  PostTables& p = gPost;
  const int16_t table = RequireInt16(ReadIntParam());
  const int rows = ReadIntParam();
  if (pass == Pass::kTwo) {
    for (int i = 0; i <= rows; ++i) ReadLine();
    return;
  }
  if (rows < 0 || rows > kLookupRowLimit - p.lookupRows) StopAtPostLine(kMsgLookupRowCount);

  GrowLookupArray(p.lookupDirectory, p.lookupCount, p.lookupCount + 1);
  const int32_t firstRow = p.lookupRows;
  if (rows > 0) {
    GrowLookupArray(p.lookupFirst, firstRow, firstRow + rows);
    GrowLookupArray(p.lookupSecond, firstRow, firstRow + rows);
  }
  p.lookupDirectory[p.lookupCount] = {table, static_cast<int16_t>(rows),
                                      static_cast<int16_t>(firstRow)};
  ++p.lookupCount;
  p.lookupRows = firstRow + rows;
  for (int32_t row = firstRow; row < firstRow + rows; ++row) ReadLookupRow(row);
}

// fbuf -> "fbuf" buffer mode width [loadflag]
void CompileFbuf() {
  constexpr int kMaxValues = 8;
  double values[kMaxValues];
  const int count = ReadRealList(RestOfLine(), values, kMaxValues);
  if (count < 1) StopAtPostLine(kMsgFbufArgumentsMissing);
  const int buffer = TruncateToInt(values[0]);
  if (buffer < 1 || buffer > kLastBuffer) {
    ConClear();
    ConMessage(kMsgBufferNumber);
    ConInt(SaturateToInt16(buffer), 3);
    ConMessageLine(kMsgBufferNumberOutOfRange);
    FatalAtPostLine();
  }
  if (count < 3) StopAtPostLine(kMsgFbufArgumentsMissing);
  const int width = TruncateToInt(values[2]);
  if (width != kTextBufferWidth && (width < 1 || width > kMaxNumericBufferWidth)) {
    StopAtPostLine(kMsgFbufWidthRange);
  }
  BufferFile& b = gPost.buffers[buffer - 1];
  b.mode = SaturateToInt16(TruncateToInt(values[1]));
  b.width = static_cast<int16_t>(width);
  b.loadFlag = count == 4 ? SaturateToInt16(TruncateToInt(values[3])) : int16_t{1};
}

// fstrsel -> "fstrsel" firststring selector targetstring
void CompileFstrsel() {
  ReadWord();
  const int16_t first = RequireString(NameAsStored());
  ReadWord();
  const int16_t selector = RequireNumeric(NameAsStored());
  ReadWord();
  const int16_t target = RequireString(NameAsStored());
  gPost.strFormula[target] = gPost.ptxin;
  AppendToken(kIdStringSelect, 2);
  AppendToken(kIdString, first);
  AppendToken(kIdNumeric, selector);
}

// fq -> "fq" number item [prompt]
void CompileFq() {
  const int question = ReadIntParam();
  if (question < 1 || question > kLastQuestion)
    StopWithNumber(kMsgFqQuestionNumberRange, kLastQuestion, 4);
  ReadWord();
  char item[kNameBufferSize];
  CopyText(item, gLexer.nameBuffer);
  if (item[0] == '\0') StopAtPostLineNaming(kMsgUnknownName, item);
  gLexer.literalMode = 0;
  const Token token = ClassifyItem(item);

  // The prompt is the rest of the line from the blank that ended the item.
  const int16_t from = gLexer.position - 1 < gLexer.length
                           ? static_cast<int16_t>(gLexer.position - 1)
                           : gLexer.length;
  const char* prompt = gLexer.line + from;
  if (std::strlen(prompt) > kTextSize - 1) StopWithNumber(kMsgPromptTooLong, question, 2);
  CheckPromptReferences(prompt, question);

  QuestionSlot& slot = gPost.questions[question];
  slot.qItemIndex = token.index;
  slot.qItemType = token.idtyp;
  CopyText(slot.qPrompt, prompt);
}

// answer -> number ["." text] "?" answer
void CompileQuestionAnswer() {
  constexpr size_t kMaxNumberLength = 5;
  const std::string_view line(gLexer.line, static_cast<size_t>(gLexer.length));
  const size_t dot = line.find('.');
  const std::string_view number = line.substr(0, dot);
  if (number.empty() || number.size() > kMaxNumberLength) return;
  char digits[kMaxNumberLength + 1];
  CopyText(digits, number);

  const size_t mark = line.find('?');
  if (mark == std::string_view::npos) return;
  std::string_view answer = line.substr(mark + 1);
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!answer.empty() && isBlank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && isBlank(answer.back())) answer.remove_suffix(1);
  if (answer.empty()) return;

  char name[kNameSize];
  std::snprintf(name, sizeof name, "sq%d", std::atoi(digits));
  const int16_t target = FindString(name);
  if (target >= 0) CopyText(gPost.strValue[target], answer);
}

// fstrtbl -> "fstrtbl" count {text name number}
void CompileFstrtbl() {
  PostTables& p = gPost;
  const int count = ReadEntryCount(kStringTableSize, kMsgFstrtblTooLong);
  p.Strtblsiz = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    StringTableEntry& e = p.stringTable[i];
    ReadStringValue(e.text);
    ReadStringValue(e.variableName);
    e.variableIndex = RequireNumeric(e.variableName);
    e.number = RequireInt16(ReadIntParam());
  }
  for (int i = count; i < kStringTableSize; ++i) {
    StringTableEntry& e = p.stringTable[i];
    e.text[0] = '\0';
    e.variableName[0] = '\0';
    e.variableIndex = -1;
    e.number = -1;
  }
}

// fusertbl -> "fusertbl" count {text postblock}
void CompileFusertbl() {
  PostTables& p = gPost;
  const int count = ReadEntryCount(kUserTableSize, kMsgFusertblTooLong);
  p.Usertblsiz = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    UserTableEntry& e = p.userTable[i];
    ReadStringValue(e.text);
    Text name;
    ReadStringValue(name);
    const int16_t postblock = FindPostblock(name);
    if (postblock < 0) StopAtPostLineNaming(kMsgFusertblNoPostblock, name);
    if (postblock < kPredefinedPostblocks) StopAtPostLine(kMsgFusertblPredefined);
    CopyText(e.postblockName, name);
    e.postblockIndex = postblock;
  }
  for (int i = count; i < kUserTableSize; ++i) {
    UserTableEntry& e = p.userTable[i];
    e.text[0] = '\0';
    e.postblockName[0] = '\0';
    e.postblockIndex = -1;
  }
}

}  // namespace wirerev
