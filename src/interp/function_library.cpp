// The function library: what each function of the post language computes, where its result goes
// and what else it changes. Called only by the evaluator, after the operand kinds were checked.
#include "interp/function_library.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/command_words.h"
#include "base/console.h"
#include "base/fatal.h"
#include "base/string_utils.h"
#include "files/buffer_files.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "geom/vectors.h"
#include "interp/function_table.h"
#include "interp/number_format.h"
#include "interp/output_line.h"

namespace wirerev {

namespace {

using Outcome = FunctionOutcome;
constexpr Outcome kGoOn = FunctionOutcome::kContinue;

constexpr double kRadiansToDegrees = 57.29577951308233;
constexpr double kHalfTurn = 3.141592653589793;
constexpr double kQuarterTurn = 1.570796326794896;
constexpr double kThreeQuarterTurn = 4.712388980384688;

constexpr double kNudge = 1e-12;        // whole-number conversions and near-zero tests
constexpr double kLogSmallest = 1e-12;  // log and log10 of anything below stop
constexpr double kNoDigit = 9999.0;     // plcval: no digit at that place
constexpr double kNoNumber = -9999.0;   // scan: no label, or no number after it
constexpr int kLettersMax = kLettersSize - 1;
constexpr int kFormatMax = kFormatCount - 1;

[[nodiscard]] double Truth(bool value) {
  return value ? 1.0 : 0.0;
}

// ---- Operands ----

// Stops the run with `message` followed by the function's name.
[[noreturn]] void StopNamingFunction(int message, const FunctionCall& call) {
  ConClear();
  ConMessage(message);
  ConText(FunctionWord(call.function));
  ConNewline();
  FatalWithContext();
}

// The numeric variable an operand names (its current or its previous value). A computed value
// has no variable to read a format from or to count positions from: the run stops.
int16_t NumericVariableOf(const FunctionCall& call, const Operand& o) {
  if (o.token.idtyp != kIdNumeric && o.token.idtyp != kIdPrevious) {
    StopNamingFunction(kMsgOperandNotVariable, call);
  }
  return o.token.index;
}

int16_t StringVariableOf(const FunctionCall& call, const Operand& o) {
  if (o.token.idtyp != kIdString) StopNamingFunction(kMsgOperandNotVariable, call);
  return o.token.index;
}

[[nodiscard]] bool NamedWithPrevious(const Operand& o) {
  return o.token.idtyp == kIdPrevious;
}

Outcome SetNumber(const FunctionCall& call, double value) {
  *call.number = value;
  return kGoOn;
}

Outcome SetText(const FunctionCall& call, ResultShape& shape, std::string_view text) {
  CopyText(call.text, kTextSize, text);
  shape.kind = ShapeKind::kText;
  return kGoOn;
}

// ---- Number reading ----

void ToUpperAscii(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
}

void ToLowerAscii(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  }
}

[[nodiscard]] bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
[[nodiscard]] bool IsSpace(char c) {
  return IsBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ---- Trigonometry and elementary functions ----

double Arctangent2(double a, double b) {
  double angle;
  if (std::fabs(b) < kNudge) {
    angle = a >= 0.0 ? kQuarterTurn : kThreeQuarterTurn;
  } else if (std::fabs(a) < kNudge) {
    angle = b >= 0.0 ? 0.0 : kHalfTurn;
  } else {
    angle = std::atan2(a, b);
    if (angle < 0.0) angle += kFullTurn;
  }
  return angle * kRadiansToDegrees;
}

double WholePart(double a) {
  return a >= 0.0 ? std::floor(a + kNudge) : std::ceil(a - kNudge);
}

// ---- Lookup tables ----

enum class Lookup : int8_t { kNearest, kRange, kIncrement };

double LookupValue(Lookup how, double table, double x) {
  PostTables& p = gPost;
  const LookupDirectoryEntry* entry = nullptr;
  for (int16_t t = 0; t < p.lookupCount; ++t) {
    if (p.lookupDirectory[t].tableNumber == table) {
      entry = &p.lookupDirectory[t];
      break;
    }
  }
  if (entry == nullptr) {
    ConClear();
    ConMessage(kMsgLookupTableNotDeclared);
    FatalSilent();
  }

  double result = 0.0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int32_t row = entry->firstRow; row < entry->firstRow + entry->rowCount; ++row) {
    const double key = p.lookupFirst[row];
    double& value = p.lookupSecond[row];
    switch (how) {
      case Lookup::kNearest:
        if (std::fabs(x - key) < nearest) {
          nearest = std::fabs(x - key);
          result = value;
        }
        break;
      case Lookup::kRange:
        if (key > x && row > entry->firstRow) return result;
        result = value;
        break;
      case Lookup::kIncrement:
        if (key == x) {
          value += 1.0;
          result = value;
        }
        break;
    }
  }
  return result;
}

// ---- Texts ----

// The digit at `place` of the number written in `text`: 1 the units, 2 the tens, -1 the first
// decimal. 9999 when the number has no digit there.
double DigitAtPlace(std::string_view text, double place) {
  const int length = static_cast<int>(text.size());
  int last = length - 1;
  if (!text.empty() && text.back() == '.') --last;
  const size_t firstPoint = text.find('.');
  const int point = firstPoint == std::string_view::npos ? last + 1 : static_cast<int>(firstPoint);
  const bool negative = !text.empty() && text[0] == '-';
  int first = negative ? 1 : 0;
  if (first < length && text[static_cast<size_t>(first)] == '.') ++first;

  if (place == 0.0 || place > point - first || place < -(last - point)) return kNoDigit;
  const int at = point - TruncateToInt(place);
  // A place below one in magnitude lands on the point itself, or past the end of a number
  // without one; a character that is no digit has no value either.
  if (at < 0 || at >= length || !IsDigit(text[static_cast<size_t>(at)])) return kNoDigit;
  const double digit = text[static_cast<size_t>(at)] - '0';
  return negative && at == first ? -digit : digit;
}

void SetStringIndices(double start, double end) {
  gPost.VR[kStStrIx] = start;
  gPost.VR[kEndStrIx] = end;
}

// ---- Variables by position ----

// The variable `offset` places after `index` in a table of `count`, or -1 outside it.
int16_t PositionAfter(int16_t index, double offset, int32_t count) {
  const double i = std::trunc(static_cast<double>(index) + offset);
  if (!(i >= 0.0 && i < static_cast<double>(count))) return -1;
  return static_cast<int16_t>(i);
}

// ---- Files ----

// Closes the output run file whose full name, in upper case, holds the name and extension of
// `name` in upper case: 0 when closed, 1 when none is chosen or it is not open. A failure to write
// what it holds stops the run (kMsgCannotWriteFile).
double CloseRunFileNamed(const char* name) {
  PathParts parts;
  SplitPath(name, parts);
  char wanted[kHostPathSize];
  CopyText(wanted, parts.name);
  AppendText(wanted, parts.ext);
  ToUpperAscii(wanted);
  // An empty name would be found in every file name: it names none.
  if (wanted[0] == '\0') return 1.0;

  for (FileKind kind : {kFileNciOutput, kFileSub, kFileAux, kFileExt}) {
    RunFile& file = gFiles.byKind[kind];
    char full[kHostPathSize];
    CopyText(full, file.name);
    ToUpperAscii(full);
    if (std::strstr(full, wanted) == nullptr) continue;
    if (file.stream == nullptr) return 1.0;
    CloseRunOutput(file.stream);
    return 0.0;
  }
  return 1.0;
}

// Starts `program`, searched along PATH, directly with the arguments `argv` and waits for it:
// never through a shell, so a file that is no program is refused (-1) rather than run by sh.
double RunProgram(const char* program, char* const argv[]) {
  std::string path;
  int status = 0;
  if (!FindProgram(program, path) || !SpawnAndWait(path.c_str(), argv, status)) return -1.0;
  return status;
}

}  // namespace

// ---- Whole numbers ----

int32_t RoundHalfAway(double x) {
  return TruncateToInt(x >= 0.0 ? std::floor(x + 0.500000000001) : std::ceil(x - 0.5 - kNudge));
}

int32_t TruncateToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(x);
}

// ---- Trigonometry and elementary functions ----

Outcome FnSin(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, std::sin(*call.a.number * kDegreesToRadians));
}

Outcome FnCos(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, std::cos(*call.a.number * kDegreesToRadians));
}

Outcome FnTan(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (a == 90.0 || a == -90.0) StopWithContext(kMsgTanOfRightAngle);
  return SetNumber(call, std::tan(a * kDegreesToRadians));
}

Outcome FnAsin(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (std::fabs(a) > 1.0) StopWithContext(kMsgAsinOutOfRange);
  return SetNumber(call, std::asin(a) * kRadiansToDegrees);
}

Outcome FnAcos(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (std::fabs(a) > 1.0) StopWithContext(kMsgAcosOutOfRange);
  return SetNumber(call, std::acos(a) * kRadiansToDegrees);
}

Outcome FnAtan(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, std::atan(*call.a.number) * kRadiansToDegrees);
}

Outcome FnAtan2(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Arctangent2(*call.a.number, *call.b.number));
}

Outcome FnAbs(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, std::fabs(*call.a.number));
}

Outcome FnSqrt(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (a < 0.0) StopWithContext(kMsgSqrtOfNegative);
  return SetNumber(call, std::sqrt(a));
}

Outcome FnLog(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (!(a >= kLogSmallest)) StopWithContext(kMsgLogNotPositive);
  return SetNumber(call, std::log(a));
}

Outcome FnLog10(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (!(a >= kLogSmallest)) StopWithContext(kMsgLog10NotPositive);
  return SetNumber(call, std::log10(a));
}

// ---- Whole numbers, sign tests, bits and logic ----

Outcome FnRound(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, RoundHalfAway(*call.a.number));
}

Outcome FnInt(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, WholePart(*call.a.number));
}

Outcome FnFrac(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  return SetNumber(call, a - WholePart(a));
}

Outcome FnFsg1(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Truth(*call.a.number >= -std::fabs(gPost.VR[kVtol])));
}

Outcome FnFsg2(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Truth(std::fabs(*call.a.number) >= gPost.VR[kVtol]));
}

Outcome FnFsg3(const FunctionCall& call, ResultShape&) {
  const double a = *call.a.number;
  if (std::fabs(a) < gPost.VR[kVtol]) return SetNumber(call, 1.0);
  return SetNumber(call, a >= 0.0 ? 2.0 : 0.0);
}

Outcome FnXor(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, RoundHalfAway(*call.a.number) ^ RoundHalfAway(*call.b.number));
}

Outcome FnAnd(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, RoundHalfAway(*call.a.number) & RoundHalfAway(*call.b.number));
}

Outcome FnIor(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, RoundHalfAway(*call.a.number) | RoundHalfAway(*call.b.number));
}

Outcome FnNot(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Truth(*call.a.number == 0.0));
}

Outcome FnGood(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, *call.a.number);
}

// ---- Lookup tables ----

Outcome FnFlook(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, LookupValue(Lookup::kNearest, *call.a.number, *call.b.number));
}

Outcome FnFrange(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, LookupValue(Lookup::kRange, *call.a.number, *call.b.number));
}

Outcome FnFinc(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, LookupValue(Lookup::kIncrement, *call.a.number, *call.b.number));
}

// ---- Formats ----

Outcome FnFmtrnd(const FunctionCall& call, ResultShape&) {
  const int16_t v = NumericVariableOf(call, call.a);
  char printed[kFormatTextSize];
  return SetNumber(call, RoundToFormat(v, *call.a.number, printed));
}

Outcome FnNo2str(const FunctionCall& call, ResultShape& shape) {
  const int16_t v = NumericVariableOf(call, call.a);
  char rendered[kFormatTextSize] = "";
  int16_t count = 0;
  int16_t nflag = 0;
  double diff = 0.0;
  FormatVariable(kIdNumeric, v, rendered, count, diff, nflag);
  return SetText(call, shape, rendered);
}

Outcome FnNewfs(const FunctionCall& call, ResultShape&) {
  const int16_t v = NumericVariableOf(call, call.b);
  const double n = std::trunc(*call.a.number);
  if (!(n >= 1.0 && n <= kFormatMax)) return SetNumber(call, 0.0);
  const int16_t format = static_cast<int16_t>(n);
  const PostFormat& f = gPost.formats[format];
  const bool firstSet = f.leadDigits != 0 || f.trailDigits != 0;
  const bool secondSet = f.leadDigitsM != 0 || f.trailDigitsM != 0;
  if (!firstSet || !secondSet) return SetNumber(call, 0.0);
  gPost.fmtno[v] = format;
  return SetNumber(call, 1.0);
}

Outcome FnNwadrs(const FunctionCall& call, ResultShape&) {
  const int16_t v = NumericVariableOf(call, call.b);
  if (std::strlen(call.a.text) > kLettersMax) call.a.text[kLettersMax] = '\0';
  CopyText(gPost.letters[v], call.a.text);
  return SetNumber(call, 1.0);
}

// ---- Texts ----

Outcome FnNo2asc(const FunctionCall& call, ResultShape& shape) {
  const char code[2] = {
      static_cast<char>(static_cast<uint32_t>(TruncateToInt(*call.a.number)) & 0xFFu), '\0'};
  return SetText(call, shape, code);
}

Outcome FnPlcval(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, DigitAtPlace(call.a.text, *call.b.number));
}

// The string selections are refreshed by the output line, which is not there yet.
Outcome FnUpdstr(const FunctionCall& call, ResultShape&) {
  const StringSelection selection = StringSelect(StringVariableOf(call, call.a));
  return SetNumber(call, selection.changed ? 1.0 : 0.0);
}

Outcome FnUcase(const FunctionCall& call, ResultShape& shape) {
  SetText(call, shape, call.a.text);
  ToUpperAscii(call.text);
  return kGoOn;
}

Outcome FnLcase(const FunctionCall& call, ResultShape& shape) {
  SetText(call, shape, call.a.text);
  ToLowerAscii(call.text);
  return kGoOn;
}

Outcome FnStrstr(const FunctionCall& call, ResultShape&) {
  const std::string_view pattern(call.a.text);
  const size_t at = std::string_view(call.b.text).find(pattern);
  if (at == std::string_view::npos) {
    SetStringIndices(0.0, 0.0);
    return SetNumber(call, 0.0);
  }
  const double start = static_cast<double>(at) + 1.0;
  SetStringIndices(start, start + static_cast<double>(pattern.size()));
  return SetNumber(call, start);
}

Outcome FnStrlen(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, static_cast<double>(std::strlen(call.a.text)));
}

// Position p counts from 1: the result is b from its p-th character on and b keeps the p - 1
// characters before it. A position past the last character or before the first (0, negative, or
// a fraction below 1) breaks nothing off: the result is empty and b stays whole, so that a
// position from a search that found nothing leaves the text where it was.
Outcome FnBrksps(const FunctionCall& call, ResultShape& shape) {
  const double p = std::trunc(*call.a.number);
  const size_t length = std::strlen(call.b.text);
  if (!(p >= 1.0 && p <= static_cast<double>(length))) return SetText(call, shape, "");
  const size_t cut = static_cast<size_t>(p) - 1;
  SetText(call, shape, call.b.text + cut);
  call.b.text[cut] = '\0';
  return kGoOn;
}

Outcome FnScan(const FunctionCall& call, ResultShape&) {
  const std::string_view label(call.a.text);
  const std::string_view text(call.b.text);
  const size_t at = text.find(label);
  if (at == std::string_view::npos) {
    SetStringIndices(0.0, 0.0);
    return SetNumber(call, kNoNumber);
  }
  const size_t e = at + label.size();
  gPost.VR[kStStrIx] = static_cast<double>(at) + 1.0;

  size_t start = e;
  while (start < text.size() && IsSpace(text[start])) ++start;
  double value = 0.0;
  size_t end = 0;
  if (!ReadDecimal(text, start, value, end)) {
    gPost.VR[kEndStrIx] = static_cast<double>(e) + 1.0;
    return SetNumber(call, kNoNumber);
  }
  // The end is where the characters a number is written with stop, which for a number with an
  // exponent is its exponent letter.
  size_t stop = e + 1;
  while (stop < text.size() && (IsDigit(text[stop]) || text[stop] == '+' || text[stop] == '-' ||
                                text[stop] == '.' || IsBlank(text[stop]))) {
    ++stop;
  }
  gPost.VR[kEndStrIx] = static_cast<double>(stop) + 1.0;
  return SetNumber(call, value);
}

// ---- Variables by position ----

Outcome FnVlout(const FunctionCall& call, ResultShape& shape) {
  const int16_t i = PositionAfter(NumericVariableOf(call, call.b), *call.a.number, gPost.vn);
  if (i < 0) {
    shape.kind = ShapeKind::kNone;
    return kGoOn;
  }
  return SetNumber(call, NamedWithPrevious(call.b) ? gPost.VP[i] : gPost.VR[i]);
}

Outcome FnVlin(const FunctionCall& call, ResultShape& shape) {
  const int16_t i = PositionAfter(NumericVariableOf(call, call.b), *call.a.number, gPost.vn);
  if (i < 0) {
    shape.kind = ShapeKind::kNone;
    return kGoOn;
  }
  shape.kind = ShapeKind::kIndirectNumber;
  shape.indirectIndex = i;
  shape.indirectPrevious = NamedWithPrevious(call.b);
  return kGoOn;
}

Outcome FnSlout(const FunctionCall& call, ResultShape& shape) {
  const int16_t i = PositionAfter(StringVariableOf(call, call.b), *call.a.number, gPost.Sn);
  if (i < 0) {
    shape.kind = ShapeKind::kNone;
    return kGoOn;
  }
  return SetText(call, shape, gPost.strValue[i]);
}

Outcome FnSlin(const FunctionCall& call, ResultShape& shape) {
  const int16_t i = PositionAfter(StringVariableOf(call, call.b), *call.a.number, gPost.Sn);
  if (i < 0) {
    shape.kind = ShapeKind::kNone;
    return kGoOn;
  }
  shape.kind = ShapeKind::kIndirectText;
  shape.indirectIndex = i;
  return kGoOn;
}

// The words go to the target and the variables after it, never past the last variable.
Outcome FnRpar(const FunctionCall& call, ResultShape& shape) {
  shape.kind = ShapeKind::kNone;
  if (call.target < 0 || call.target >= gPost.vn) return kGoOn;
  double* values = (call.targetType == kIdPrevious ? gPost.VP.data : gPost.VR.data);
  const std::string_view text(call.a.text);
  const double wanted = *call.b.number;
  int32_t into = call.target;
  size_t at = 0;
  for (int taken = 0; taken < wanted && into < gPost.vn; ++taken, ++into) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size()) break;
    size_t wordEnd = at;
    while (wordEnd < text.size() && !IsBlank(text[wordEnd])) ++wordEnd;
    double value = 0.0;
    size_t unused = 0;
    if (!ReadDecimal(text.substr(0, wordEnd), at, value, unused)) value = 0.0;
    values[into] = value;
    at = wordEnd;
  }
  return kGoOn;
}

// ---- Files and programs ----

// The files of the run may be looked at or changed from here on: what was written goes out first.
Outcome FnRename(const FunctionCall& call, ResultShape&) {
  FlushRunOutput();
  return SetNumber(call, std::rename(call.a.text, call.b.text) == 0 ? 0.0 : -1.0);
}

Outcome FnRemove(const FunctionCall& call, ResultShape&) {
  FlushRunOutput();
  return SetNumber(call, std::remove(call.a.text) == 0 ? 0.0 : -1.0);
}

Outcome FnFexist(const FunctionCall& call, ResultShape&) {
  FlushRunOutput();
  FILE* file = std::fopen(call.a.text, "r");
  if (file == nullptr) return SetNumber(call, 0.0);
  std::fclose(file);
  return SetNumber(call, 1.0);
}

// A number names a buffer: 0 when its temporary file was closed (saved first by its mode), 1 for
// a buffer that is not open or a number outside 1 to 10.
Outcome FnFclose(const FunctionCall& call, ResultShape&) {
  if (call.a.IsText()) return SetNumber(call, CloseRunFileNamed(call.a.text));
  const int32_t buffer = TruncateToInt(*call.a.number);
  const bool open =
      buffer >= 1 && buffer <= kBufferCount && gPost.buffers[buffer - 1].temporary != nullptr;
  return SetNumber(call, open && CloseBuffer(buffer - 1) ? 0.0 : 1.0);
}

// The program's name and its one argument are both b.
Outcome FnLaunch(const FunctionCall& call, ResultShape&) {
  Text program;
  Text argument;
  CopyText(program, call.a.text);
  CopyText(argument, call.b.text);
  char* const argv[] = {argument, argument, nullptr};
  FlushRunOutput();
  return SetNumber(call, RunProgram(program, argv));
}

// ---- Console ----

Outcome FnMprint(const FunctionCall& call, ResultShape&) {
  ConClear();
  if (call.a.IsText()) {
    ConHostText(call.a.text);
    ConNewline();
    ConWaitKey();
    return SetNumber(call, 1.0);
  }
  double whole = std::trunc(*call.a.number);
  if (whole == 0.0) whole = 0.0;  // no "-0"
  char digits[kFormatTextSize] = "";
  const auto printed =
      std::to_chars(digits, digits + sizeof digits - 1, whole, std::chars_format::fixed, 0);
  *printed.ptr = '\0';
  // The digits go through the operation's text slot where it has one.
  char* shown = digits;
  if (call.text != nullptr) {
    CopyText(call.text, kTextSize, digits);
    shown = call.text;
  }
  ConHostText(shown);
  ConNewline();
  ConWaitKey();
  return SetNumber(call, 0.0);
}

Outcome FnReserved(const FunctionCall&, ResultShape&) {
  return kGoOn;
}

FunctionOutcome FnWbuf(const FunctionCall& call, ResultShape& shape) {
  shape.kind = ShapeKind::kNone;
  WriteBufferRecord(*call.a.number, *call.b.number, call.targetType, call.target);
  return FunctionOutcome::kContinue;
}

FunctionOutcome FnRbuf(const FunctionCall& call, ResultShape& shape) {
  shape.kind = ShapeKind::kNone;
  ReadBufferRecord(*call.a.number, *call.b.number, call.targetType, call.target);
  return FunctionOutcome::kContinue;
}

}  // namespace wirerev
