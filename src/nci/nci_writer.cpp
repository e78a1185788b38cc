// The NCI record writer: one routine writes every record from its row of the layout table; the
// writers add what is particular to their record (motion tests, the tool change's sequence
// number, the tool-change group's reset of skiptotool1).
#include "nci/nci_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/trace_hooks.h"

namespace wirerev {

NciRecordSink gNciSink;

namespace {

double& VR(int16_t v) {
  return (*gNciSink.current)[v];
}
double& VP(int16_t v) {
  return (*gNciSink.previous)[v];
}

constexpr int kRealDecimals = 7;

struct FlagDigit {
  NumericVariable variable;
  double maximum;
  int32_t weight;
  int message;
};
constexpr FlagDigit kFlagDigitChecks[] = {
    {kCstop, 9.0, 1, kMsgCstopRange},         {kCgstop, 9.0, 10, kMsgCgstopRange},
    {kCend, 9.0, 100, kMsgCendRange},         {kCstart, 9.0, 1000, kMsgCstartRange},
    {kThrdCut, 2.0, 10000, kMsgThrdCutRange},
};

constexpr NumericVariable kArcWordsMoved[] = {kI, kJ, kK, kX, kY, kZ};
constexpr NumericVariable kArcRadiusMoved[] = {kX, kY, kZ, kXc, kYc, kZc, kArcrad};
constexpr NumericVariable kArcCentreMoved[] = {kX, kY, kZ, kXc, kYc, kZc};
constexpr NumericVariable kPointMoved[] = {kX, kY, kZ};

bool AnyChanged(std::span<const NumericVariable> variables) {
  for (const NumericVariable v : variables) {
    if (VR(v) != VP(v)) return true;
  }
  return false;
}

// The line a record is assembled in before it goes to the sink whole. Past the sink's limit it
// has room for one more numeric field and its blank, so a numeric field is written straight into
// it and the length is checked once per field.
struct RecordLine {
  char text[kNciLineLength + kNciFieldTextSize + 2];
  size_t length = 0;

  char* end() { return text + length; }
  // Counts the `length` characters just written at the end, and a blank after them when `blank`
  // is set; false when the line went past the limit (the sink keeps the part that fits).
  bool commit(size_t added, bool blank) {
    length += added;
    if (blank) text[length++] = ' ';
    return length <= kNciLineLength;
  }
  // Appends a text of any length: as much as shows that the line is too long.
  bool appendText(const char* from, bool blank) {
    const size_t room = kNciLineLength + 1 - length;
    const size_t added = strnlen(from, room);
    std::memcpy(end(), from, added);
    return commit(added, blank);
  }
  // Hands the line to the sink as far as it fits.
  void hand() const { gNciSink.setLine(text, length < kNciLineLength ? length : kNciLineLength); }
};

// The stops within a record leave the sink's line holding what the record had written.
[[noreturn]] void StopNamingVariable(const RecordLine& line, int message, int16_t v) {
  line.hand();
  ConClear();
  ConMessage(message);
  ConText(gNciSink.variableName(v));
  ConNewline();
  FatalWithContext();
}

[[noreturn]] void StopLineTooLong(const RecordLine& line, int32_t code) {
  line.hand();
  ConClear();
  ConMessage(kMsgNciLineTooLong);
  ConLong(code, 1);
  ConNewline();
  FatalWithContext();
}

bool OutputSuppressed() {
  return VR(kSkiptotool1) == 1.0;
}

// The texts of the integer and real fields, as NciIntegerText and NciRealText write them, into
// `text` (room for kNciFieldTextSize characters), with their length; 0 for a value that has none.
size_t IntegerText(double value, char* text);
size_t RealText(double value, char* text);

// The digits of the flags field, or the message of the first flag out of its range (digits 0).
struct FlagDigitsResult {
  int32_t digits = 0;
  int message = 0;
};
FlagDigitsResult CheckedFlagDigits();

// Appends an integer or real field; a value the field cannot hold stops the run, naming `source`.
bool AppendInt(RecordLine& line, double value, bool blank, int16_t source) {
  const size_t length = IntegerText(value, line.end());
  if (length == 0) {
    StopNamingVariable(line, std::isnan(value) ? kMsgNotANumber : kMsgNciIntegerRange, source);
  }
  return line.commit(length, blank);
}

bool AppendReal(RecordLine& line, double value, bool blank, int16_t source) {
  const size_t length = RealText(value, line.end());
  if (length == 0) {
    StopNamingVariable(line, std::isnan(value) ? kMsgNotANumber : kMsgNumberTooLarge, source);
  }
  return line.commit(length, blank);
}

// The variable a plane field reads, or -1 where the plane writes no such field.
int16_t PlaneFieldVariable(const NciField& field) {
  const double plane = std::trunc(VR(field.selector));
  if (!(plane == 0.0 || plane == 1.0 || plane == 2.0)) return -1;
  const auto role = field.kind == NciFieldKind::kPlaneFirst    ? 0
                    : field.kind == NciFieldKind::kPlaneSecond ? 1
                                                               : 2;
  return static_cast<int16_t>(field.variable + kNciPlaneAxes[static_cast<int>(plane)][role]);
}

// Appends one field of a parameter line; false when the line is too long.
bool AppendParameter(RecordLine& line, const NciField& field, bool blank, const char* text) {
  const int16_t v = field.variable;
  switch (field.kind) {
    case NciFieldKind::kInteger:
      return AppendInt(line, VR(v), blank, v);
    case NciFieldKind::kReal:
      return AppendReal(line, VR(v), blank, v);
    case NciFieldKind::kLiteral:
      return line.appendText(field.literal, false);
    case NciFieldKind::kCompensation:
      return AppendInt(line, NciCompField(v), blank, v);
    case NciFieldKind::kChangedCode:
      return AppendInt(line, VR(v) == VP(v) ? 0.0 : VR(v), blank, v);
    case NciFieldKind::kFlagDigits: {
      const FlagDigitsResult flags = CheckedFlagDigits();
      if (flags.message != 0) {
        line.hand();
        StopWithContext(flags.message);
      }
      return AppendInt(line, flags.digits, blank, kCstop);
    }
    case NciFieldKind::kPlaneFirst:
    case NciFieldKind::kPlaneSecond:
    case NciFieldKind::kPlaneDepth:
    case NciFieldKind::kPlaneDepthMirrored: {
      const int16_t axis = PlaneFieldVariable(field);
      if (axis < 0) return true;
      const bool mirrored =
          field.kind == NciFieldKind::kPlaneDepthMirrored && std::trunc(VR(field.selector)) == 2.0;
      return AppendReal(line, mirrored ? -VR(axis) : VR(axis), blank, axis);
    }
    case NciFieldKind::kToolName: {
      const char* name = gNciSink.stringValue(field.selector);
      if (name[0] != '\0') return line.appendText(name, blank);
      return AppendInt(line, VR(v), blank, v);
    }
    case NciFieldKind::kText:
      return line.appendText(text, blank);
  }
  return true;
}

// Writes the record of `kind`: its code line (`code` unless the layout takes the code from a
// variable), its parameter line (`text` is the comment), then the previous-value updates.
void WriteRecord(NciRecordKind kind, int32_t code, const char* text = "") {
  const NciRecordLayout& layout = NciLayout(kind);
  if (layout.suppressible && OutputSuppressed()) return;

  RecordLine line;
  if (layout.codeVariable >= 0) {
    AppendInt(line, VR(layout.codeVariable), false, layout.codeVariable);
    code = static_cast<int32_t>(std::trunc(VR(layout.codeVariable)));
  } else {
    AppendInt(line, code, false, kGcode);
  }
  line.hand();
  gNciSink.writeLine();

  line.length = 0;
  const size_t count = layout.fields.size();
  for (size_t i = 0; i < count; ++i) {
    const NciField& field = layout.fields[i];
    const bool blank = i + 1 < count || layout.trailingBlank;  // literals bring their own
    if (!AppendParameter(line, field, blank, text)) StopLineTooLong(line, code);
  }
  // An empty line would not be written at all, and the record would lose its second line.
  if (line.length == 0) line.text[line.length++] = ' ';
  line.hand();
  if (gTraceHooks != nullptr) gTraceHooks->record(static_cast<int>(kind), code);
  gNciSink.writeLine();

  for (const NumericVariable v : layout.previous) VP(v) = VR(v);
  if (layout.resetsCantext) VR(kCantext) = 0.0;
}

}  // namespace

// ---- Fields ----

bool NciIntegerText(double value, NciFieldText& text) {
  return IntegerText(value, text) != 0;
}

bool NciRealText(double value, NciFieldText& text) {
  return RealText(value, text) != 0;
}

namespace {

size_t IntegerText(double value, char* text) {
  text[0] = '\0';
  const double whole = std::trunc(value);
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  if (!(whole >= kLowest && whole <= kHighest)) return 0;
  const std::to_chars_result result =
      std::to_chars(text, text + kNciFieldTextSize - 1, static_cast<int32_t>(whole));
  *result.ptr = '\0';
  return static_cast<size_t>(result.ptr - text);
}

// The fixed form of `value` with kRealDecimals decimals, trailing zeros dropped, from the value
// scaled to whole units of the last decimal: what the general conversion writes, for the values
// where rounding the scaled product cannot differ from rounding the exact one. False, with
// nothing written, for the others (large values, and those within a hair of a rounding tie),
// which take the general conversion. Returns the length of the text, 0 for those.
size_t ScaledRealText(double value, char* text) {
  constexpr double kScale = 1e7;  // 10 to the kRealDecimals
  static_assert(kRealDecimals == 7);
  // Below 2^40 the product is off by at most 2^-13 of a unit; a fraction 2^-10 away from one
  // half therefore rounds the same as the exact product does.
  constexpr double kLargestScaled = 1099511627776.0;  // 2^40
  constexpr double kTieMargin = 1.0 / 1024.0;
  const double scaled = value * kScale;
  if (!(std::fabs(scaled) < kLargestScaled)) return 0;
  // The distance to the nearest whole unit is exact, and near a tie it is near one half.
  const double nearest = std::nearbyint(scaled);
  if (std::fabs(std::fabs(scaled - nearest) - 0.5) < kTieMargin) return 0;
  const auto units = static_cast<int64_t>(nearest);
  char* out = text;
  if (units < 0) *out++ = '-';  // a value that rounds to zero has no sign
  const uint64_t magnitude =
      units < 0 ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
  const uint64_t whole = magnitude / 10000000U;
  auto decimals = static_cast<uint32_t>(magnitude % 10000000U);
  out = std::to_chars(out, text + kNciFieldTextSize - 1, whole).ptr;
  *out++ = '.';
  if (decimals != 0) {
    // The trailing zeros go before the digits are written, which are then written in place.
    int kept = kRealDecimals;
    while (decimals % 10U == 0) {
      decimals /= 10U;
      --kept;
    }
    for (int k = kept - 1; k >= 0; --k) {
      out[k] = static_cast<char>('0' + decimals % 10U);
      decimals /= 10U;
    }
    out += kept;
  }
  *out = '\0';
  return static_cast<size_t>(out - text);
}

size_t RealText(double value, char* text) {
  text[0] = '\0';
  if (!std::isfinite(value)) return 0;
  if (const size_t length = ScaledRealText(value, text); length != 0) return length;
  const std::to_chars_result result = std::to_chars(text, text + kNciFieldTextSize - 1, value,
                                                    std::chars_format::fixed, kRealDecimals);
  // Trailing zeros go; the point, which fixed notation with decimals always has, stays.
  char* end = result.ptr;
  while (end[-1] == '0') --end;
  *end = '\0';
  // A value that rounds to zero is written without a sign: "-0." names the same position, and a
  // negated zero (the depth -y of an XZ arc at y 0) is not negative.
  if (std::strcmp(text, "-0.") == 0) {
    std::memmove(text, text + 1, sizeof "0.");
    return sizeof "0." - 1;
  }
  return static_cast<size_t>(end - text);
}

}  // namespace

double NciCompField(int16_t c) {
  const double cannedText = 1000.0 * VR(kCantext);
  return VR(c) == VP(c) ? cannedText : VR(c) + cannedText;
}

namespace {

FlagDigitsResult CheckedFlagDigits() {
  FlagDigitsResult result;
  for (const FlagDigit& flag : kFlagDigitChecks) {
    const double value = VR(flag.variable);
    const bool whole = std::floor(value + 0.000001) == value;
    if (value < 0.0 || value > flag.maximum || !whole) return {.message = flag.message};
    result.digits += static_cast<int32_t>(value) * flag.weight;
  }
  return result;
}

}  // namespace

int32_t NciFlagDigits() {
  const FlagDigitsResult flags = CheckedFlagDigits();
  if (flags.message != 0) StopWithContext(flags.message);
  return flags.digits;
}

bool NciArcChanged() {
  const double arctype = std::trunc(VR(kArctype));
  if (arctype >= 1.0 && arctype <= 4.0) return AnyChanged(kArcWordsMoved);
  if (arctype == 5.0) return AnyChanged(kArcRadiusMoved);
  if (arctype == 6.0) return AnyChanged(kArcCentreMoved);
  return true;
}

// ---- Writers ----

void WriteNciLine(int16_t force) {
  if (!AnyChanged(kPointMoved) && VR(kSkipmotest) == 0.0 && force == 0) return;
  WriteRecord(NciRecordKind::kLine, 0);
}

void WriteNciArc(int16_t force) {
  if (!NciArcChanged() && VR(kSkipmotest) == 0.0 && force == 0) return;
  WriteRecord(NciRecordKind::kArc, 0);
}

void WriteNciTaper() {
  WriteRecord(NciRecordKind::kTaper, kNciTaper);
}

void WriteNciLowerLine() {
  WriteRecord(NciRecordKind::kLowerLine, 0);
}

void WriteNciLowerArc() {
  WriteRecord(NciRecordKind::kLowerArc, 0);
}

void WriteNciUpperLine() {
  WriteRecord(NciRecordKind::kUpperLine, 0);
}

void WriteNciUpperArc() {
  WriteRecord(NciRecordKind::kUpperArc, 0);
}

void WriteNciCancelCanned() {
  WriteRecord(NciRecordKind::kCancelCanned, kNciCancelCanned);
}

void WriteNciCanned() {
  WriteRecord(NciRecordKind::kCanned, kNciCanned);
}

void WriteNciRepeat() {
  WriteRecord(NciRecordKind::kRepeat, kNciRepeat);
}

void WriteNciToolChange(int16_t code) {
  if (OutputSuppressed()) return;
  VR(kSeqno) = VP(kSeqno);
  WriteRecord(NciRecordKind::kToolChange, code);
}

void WriteNciEndOfFile() {
  WriteRecord(NciRecordKind::kEndOfFile, kNciEndOfFile);
}

void WriteNciCancelComp() {
  WriteRecord(NciRecordKind::kCancelComp, kNciCancelComp);
}

void WriteNciComment(const char* text) {
  WriteRecord(NciRecordKind::kComment, 0, text != nullptr ? text : "");
}

void WriteNciCutLength() {
  WriteRecord(NciRecordKind::kCutLength, kNciCutLength);
}

void WriteNciMiscReals() {
  VR(kSkiptotool1) = 0.0;
  WriteRecord(NciRecordKind::kMiscReals, kNciMiscReals);
}

void WriteNciMiscInts() {
  WriteRecord(NciRecordKind::kMiscInts, kNciMiscInts);
}

void WriteNciToolData() {
  WriteRecord(NciRecordKind::kToolData, kNciToolData);
}

void WriteNciSubParams() {
  WriteRecord(NciRecordKind::kSubParams, kNciSubParams);
}

}  // namespace wirerev
