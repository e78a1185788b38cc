// The NCI record writer: turns the current values of the predefined variables into NCI records,
// two text lines each (the code line and the parameter line), handed to the output line and
// written to the current output channel. The layout of every record is the table below.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "base/predefined_names.h"
#include "base/tracked_memory.h"

namespace wirerev {

// ---- Record codes ----
// The code line of a record. The codes are the NCI format's own numbers: never renumber them.
enum NciCode : int16_t {
  kNciRapid = 0,
  kNciLinear = 1,
  kNciArcClockwise = 2,
  kNciArcCounterClockwise = 3,
  kNciTaper = 11,
  kNciLowerRapid = 20,
  kNciLowerLinear = 21,
  kNciLowerArcClockwise = 22,
  kNciLowerArcCounterClockwise = 23,
  kNciUpperRapid = 30,
  kNciUpperLinear = 31,
  kNciUpperArcClockwise = 32,
  kNciUpperArcCounterClockwise = 33,
  kNciCancelCanned = 80,
  kNciCanned = 81,
  kNciRepeat = 100,
  kNciNullToolChange = 1000,   // a tool change block whose pass did not change
  kNciFirstToolChange = 1001,  // the tool of the program start
  kNciToolChange = 1002,       // a tool change block with a new pass
  kNciEndOfFile = 1003,
  kNciCancelComp = 1004,
  kNciComment = 1006,           // a whole-line comment, or any comment before the first tool
  kNciCommentAfterCode = 1007,  // a comment that follows code on its line
  kNciCutLength = 1009,
  kNciMiscReals = 1011,
  kNciMiscInts = 1012,
  kNciToolData = 1013,
  kNciSubParams = 1015,
};

// ---- Fields ----
// Each field of a parameter line is followed by one blank, except literals (which carry their own
// blanks) and the line's last field (unless the record says otherwise).
enum class NciFieldKind : uint8_t {
  kInteger,       // `variable` truncated toward zero to a 32-bit integer: 2.9999 "2", -2.5 "-2"
  kReal,          // `variable` rounded to 7 decimals, trailing zeros cut, the point kept: 5 "5.",
                  // -0.25 "-0.25", 1.23456789 "1.2345679"; a value that rounds to 0 is "0."
  kLiteral,       // `literal`, exactly as it stands
  kCompensation,  // integer: NciCompField(`variable`), the compensation code (cc or wcc) where it
                  // changed, plus the canned-text code in the thousands
  kChangedCode,   // integer: `variable` where it differs from its previous value, else 0
  kFlagDigits,    // integer: NciFlagDigits()
  // Real coordinates of an arc in its plane: `variable` is the first of the three axis variables
  // (x or wx), `selector` the plane variable (plane or wplane), kNciPlaneAxes the axis each
  // takes. A plane other than 0, 1, 2 writes none of these fields.
  kPlaneFirst,
  kPlaneSecond,
  kPlaneDepth,
  kPlaneDepthMirrored,  // the depth, negated in plane 2 (the main arc's XZ plane writes -y)
  kToolName,  // the text of string variable `selector` when not empty, else `variable` as integer
  kText,      // the text handed to the writer (the comment)
};

struct NciField {
  NciFieldKind kind;
  int16_t variable = -1;  // the numeric variable the value is read from
  int16_t selector = -1;  // plane fields: the plane variable; kToolName: the string variable
  const char* literal = nullptr;
};

// Axis offsets from the first axis variable for the integer part of the plane, 0 (XY), 1 (YZ)
// and 2 (XZ): the first and second in-plane axis and the depth axis.
inline constexpr int16_t kNciPlaneAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
static_assert(kY == kX + 1 && kZ == kX + 2 && kWy == kWx + 1 && kWz == kWx + 2);

namespace nci_layout {

constexpr NciField Int(NumericVariable v) {
  return {NciFieldKind::kInteger, v};
}
constexpr NciField Real(NumericVariable v) {
  return {NciFieldKind::kReal, v};
}
constexpr NciField Lit(const char* text) {
  return {NciFieldKind::kLiteral, -1, -1, text};
}
constexpr NciField Comp(NumericVariable v) {
  return {NciFieldKind::kCompensation, v};
}
constexpr NciField Flags() {
  return {NciFieldKind::kFlagDigits};
}
constexpr NciField InPlane(NciFieldKind kind, NumericVariable firstAxis, NumericVariable plane) {
  return {kind, firstAxis, plane};
}

using enum NciFieldKind;

inline constexpr NciField kLine[] = {Comp(kCc), Real(kX), Real(kY), Real(kZ),    Real(kFr),
                                     Real(kWt), Int(kWc), Flags(),  Real(kWcRad)};
inline constexpr NciField kArc[] = {Int(kPlane),
                                    Comp(kCc),
                                    InPlane(kPlaneFirst, kX, kPlane),
                                    InPlane(kPlaneSecond, kX, kPlane),
                                    Real(kXc),
                                    Real(kYc),
                                    InPlane(kPlaneDepthMirrored, kX, kPlane),
                                    Real(kFr),
                                    Real(kWt),
                                    Int(kWc),
                                    Flags(),
                                    Real(kWcRad),
                                    Int(kWarcCtyp),
                                    Real(kWarcRad)};
inline constexpr NciField kTaper[] = {
    {kChangedCode, kCc}, Real(kX), Real(kY), Real(kZ), Real(kU), Real(kV), Real(kW),
    Real(kFr),           Flags()};
inline constexpr NciField kLowerLine[] = {Comp(kCc), Real(kX), Real(kY), Real(kZ),      Real(kFr),
                                          Real(kWt), Int(kWc), Flags(),  Real(kWcorRad)};
inline constexpr NciField kLowerArc[] = {
    Lit("0 "),  // the lower guide's record always names plane 0
    Comp(kCc),
    InPlane(kPlaneFirst, kX, kPlane),
    InPlane(kPlaneSecond, kX, kPlane),
    Real(kXc),
    Real(kYc),
    InPlane(kPlaneDepth, kX, kPlane),
    Real(kFr),
    Real(kWt),
    Int(kWc),
    Flags(),
    Real(kWcorRad),
    Int(kWarcCortyp),
    Real(kWarcRadius)};
inline constexpr NciField kUpperLine[] = {Comp(kWcc), Real(kWx),  Real(kWy),
                                          Real(kWz),  Real(kWfr), Real(kWtpr),
                                          Int(kWcor), Flags(),    Real(kWcorRad)};
inline constexpr NciField kUpperArc[] = {Int(kWplane),
                                         Comp(kWcc),
                                         InPlane(kPlaneFirst, kWx, kWplane),
                                         InPlane(kPlaneSecond, kWx, kWplane),
                                         Real(kWxc),
                                         Real(kWyc),
                                         InPlane(kPlaneDepth, kWx, kWplane),
                                         Real(kWfr),
                                         Real(kWtpr),
                                         Int(kWcor),
                                         Flags(),
                                         Real(kWcorRad),
                                         Int(kWarcCortyp),
                                         Real(kWarcRadius)};
inline constexpr NciField kNoParameters[] = {Lit(" ")};
inline constexpr NciField kCanned[] = {
    Real(kCancyc),  Real(kX),       Real(kY),       Real(kZ),       Real(kCanned1), Lit("0 "),
    Real(kCanned4), Real(kCanned5), Real(kCanned6), Real(kCanned7), Real(kCanned2), Real(kCanned3)};
inline constexpr NciField kRepeat[] = {Lit("0. "), Real(kX), Real(kY), Real(kZ), Lit("0.")};
inline constexpr NciField kToolChange[] = {
    Int(kProgno),   Int(kSeqno),     Int(kSeqinc),     Int(kPass),    Int(kCcode),
    Int(kOffset),   Int(kPlane),     Real(kInittaper), Real(kFr),     Int(kWater),
    Real(kThreadx), Real(kThready),  Real(kThreadz),   Real(kStartx), Real(kStarty),
    Real(kStartz),  Real(kXyheight), Real(kUvheight)};
inline constexpr NciField kEndOfFile[] = {Real(kThreadx), Real(kThready), Real(kThreadz)};
inline constexpr NciField kComment[] = {{kText}};
inline constexpr NciField kCutLength[] = {Real(kCutlength), Lit("0. 0.")};
inline constexpr NciField kMiscReals[] = {Real(kMr1), Real(kMr2), Real(kMr3), Real(kMr4),
                                          Real(kMr5), Real(kMr6), Real(kMr7), Real(kMr8),
                                          Real(kMr9), Real(kMr10)};
inline constexpr NciField kMiscInts[] = {Int(kMi1), Int(kMi2), Int(kMi3), Int(kMi4), Int(kMi5),
                                         Int(kMi6), Int(kMi7), Int(kMi8), Int(kMi9), Int(kMi10)};
inline constexpr NciField kToolData[] = {
    Int(kCc),    Real(kTldia), Real(kTcr), Lit("0 "),    Int(kWire),
    Int(kPower), Real(kWox),   Real(kWoy), Int(kOpcode), {kToolName, kTlname, kStrtool}};
inline constexpr NciField kSubParams[] = {
    Int(kSubtyp),   Int(kSubno), Int(kTdCtFlg), Int(kTabcut),      Int(kWtrim),
    Int(kSkimpass), Real(kCutx), Real(kCuty),   Real(kTrimplane1), Real(kTrimplane2),
    Real(kReg1),    Real(kReg2), Real(kReg3),   Real(kReg4),       Real(kReg5)};

// The variables whose previous value takes the current one after the record is written.
inline constexpr NumericVariable kLinePrevious[] = {kGcode,  kCc,   kX,      kY,       kZ,
                                                    kFr,     kWt,   kWc,     kWcRad,   kCstop,
                                                    kCgstop, kCend, kCstart, kThrdCut, kCantext};
inline constexpr NumericVariable kArcPrevious[] = {
    kGcode,    kX,       kY,     kZ,      kXc,   kYc,     kZc,      kI,
    kJ,        kK,       kPlane, kCc,     kFr,   kWt,     kWc,      kWcRad,
    kWarcCtyp, kWarcRad, kCstop, kCgstop, kCend, kCstart, kThrdCut, kCantext};
inline constexpr NumericVariable kTaperPrevious[] = {
    kGcode, kX, kY, kZ, kU, kV, kW, kFr, kCc, kCstop, kCgstop, kCend, kCstart, kThrdCut};
inline constexpr NumericVariable kLowerLinePrevious[] = {
    kGcodeL,  kCc,    kX,      kY,    kZ,      kFr,      kWt,     kWc,
    kWcorRad, kCstop, kCgstop, kCend, kCstart, kThrdCut, kCantext};
inline constexpr NumericVariable kLowerArcPrevious[] = {
    kGcodeL, kX,    kY,      kZ,       kXc,      kYc,         kZc,         kI,
    kJ,      kK,    kPlane,  kCc,      kFr,      kWt,         kWc,         kCstop,
    kCgstop, kCend, kCstart, kThrdCut, kWcorRad, kWarcCortyp, kWarcRadius, kCantext};
inline constexpr NumericVariable kUpperLinePrevious[] = {
    kGcodeU,  kWcc,   kWx,     kWy,   kWz,     kWfr,     kWtpr,   kWcor,
    kWcorRad, kCstop, kCgstop, kCend, kCstart, kThrdCut, kCantext};
inline constexpr NumericVariable kUpperArcPrevious[] = {
    kGcodeU, kWplane,  kWcc,     kWx,         kWy,         kWz,     kWxc,
    kWyc,    kWfr,     kWtpr,    kWcor,       kCstop,      kCgstop, kCend,
    kCstart, kThrdCut, kWcorRad, kWarcCortyp, kWarcRadius, kCantext};
inline constexpr NumericVariable kCodeOnlyPrevious[] = {kGcode};
inline constexpr NumericVariable kCannedPrevious[] = {kGcode,   kCancyc,  kX,       kY,
                                                      kZ,       kCanned1, kCanned2, kCanned3,
                                                      kCanned4, kCanned5, kCanned6, kCanned7};
inline constexpr NumericVariable kRepeatPrevious[] = {kGcode, kX, kY, kZ};
inline constexpr NumericVariable kToolChangePrevious[] = {
    kGcode, kProgno,  kSeqno,   kSeqinc,  kPass,   kCcode,  kOffset, kPlane,    kInittaper, kFr,
    kWater, kThreadx, kThready, kThreadz, kStartx, kStarty, kStartz, kXyheight, kUvheight};
inline constexpr NumericVariable kEndOfFilePrevious[] = {kGcode, kThreadx, kThready, kThreadz};
inline constexpr NumericVariable kCutLengthPrevious[] = {kGcode, kCutlength};
inline constexpr NumericVariable kMiscRealsPrevious[] = {kGcode, kMr1, kMr2, kMr3, kMr4, kMr5,
                                                         kMr6,   kMr7, kMr8, kMr9, kMr10};
inline constexpr NumericVariable kMiscIntsPrevious[] = {kGcode, kMi1, kMi2, kMi3, kMi4, kMi5,
                                                        kMi6,   kMi7, kMi8, kMi9, kMi10};
inline constexpr NumericVariable kToolDataPrevious[] = {kGcode, kCc,    kTldia, kTcr, kOpcode,
                                                        kWire,  kPower, kWox,   kWoy};
inline constexpr NumericVariable kSubParamsPrevious[] = {
    kGcode,      kSubtyp,     kSubno, kWtrim, kSkimpass, kCutx, kCuty,
    kTrimplane1, kTrimplane2, kReg1,  kReg2,  kReg3,     kReg4, kReg5};

}  // namespace nci_layout

// ---- Records ----
enum class NciRecordKind : uint8_t {
  kLine,          // WriteNciLine: rapid and linear moves
  kArc,           // WriteNciArc
  kTaper,         // WriteNciTaper
  kLowerLine,     // WriteNciLowerLine
  kLowerArc,      // WriteNciLowerArc
  kUpperLine,     // WriteNciUpperLine
  kUpperArc,      // WriteNciUpperArc
  kCancelCanned,  // WriteNciCancelCanned
  kCanned,        // WriteNciCanned
  kRepeat,        // WriteNciRepeat
  kToolChange,    // WriteNciToolChange
  kEndOfFile,     // WriteNciEndOfFile
  kCancelComp,    // WriteNciCancelComp
  kComment,       // WriteNciComment
  kCutLength,     // WriteNciCutLength
  kMiscReals,     // WriteNciMiscReals
  kMiscInts,      // WriteNciMiscInts
  kToolData,      // WriteNciToolData
  kSubParams,     // WriteNciSubParams
  kCount
};

struct NciRecordLayout {
  NciRecordKind kind;
  int16_t firstCode, lastCode;  // the codes the record is written with
  // The code line is this variable as an integer field (the caller leaves the code there);
  // -1: the writer writes its own code (fixed, or the tool change's argument).
  int16_t codeVariable = -1;
  std::span<const NciField> fields = {};
  std::span<const NumericVariable> previous = {};  // previous := current after the record
  bool trailingBlank = false;                      // the last field is followed by a blank as well
  bool resetsCantext = false;  // the canned-text code went out with this record: cantext := 0
  bool suppressible = true;    // nothing is written while skiptotool1 is 1
};

namespace nci_layout {
using K = NciRecordKind;
// clang-format off
inline constexpr NciRecordLayout kRecords[] = {
    {.kind = K::kLine, .firstCode = kNciRapid, .lastCode = kNciLinear, .codeVariable = kGcode,
     .fields = kLine, .previous = kLinePrevious, .resetsCantext = true},
    {.kind = K::kArc, .firstCode = kNciArcClockwise, .lastCode = kNciArcCounterClockwise,
     .codeVariable = kGcode, .fields = kArc, .previous = kArcPrevious, .resetsCantext = true},
    {.kind = K::kTaper, .firstCode = kNciTaper, .lastCode = kNciTaper,
     .fields = kTaper, .previous = kTaperPrevious},
    {.kind = K::kLowerLine, .firstCode = kNciLowerRapid, .lastCode = kNciLowerLinear,
     .codeVariable = kGcodeL, .fields = kLowerLine, .previous = kLowerLinePrevious,
     .resetsCantext = true},
    {.kind = K::kLowerArc, .firstCode = kNciLowerArcClockwise,
     .lastCode = kNciLowerArcCounterClockwise, .codeVariable = kGcodeL,
     .fields = kLowerArc, .previous = kLowerArcPrevious, .resetsCantext = true},
    {.kind = K::kUpperLine, .firstCode = kNciUpperRapid, .lastCode = kNciUpperLinear,
     .codeVariable = kGcodeU, .fields = kUpperLine, .previous = kUpperLinePrevious,
     .resetsCantext = true},
    {.kind = K::kUpperArc, .firstCode = kNciUpperArcClockwise,
     .lastCode = kNciUpperArcCounterClockwise, .codeVariable = kGcodeU,
     .fields = kUpperArc, .previous = kUpperArcPrevious, .resetsCantext = true},
    {.kind = K::kCancelCanned, .firstCode = kNciCancelCanned, .lastCode = kNciCancelCanned,
     .fields = kNoParameters, .previous = kCodeOnlyPrevious},
    {.kind = K::kCanned, .firstCode = kNciCanned, .lastCode = kNciCanned,
     .fields = kCanned, .previous = kCannedPrevious, .trailingBlank = true},
    {.kind = K::kRepeat, .firstCode = kNciRepeat, .lastCode = kNciRepeat,
     .fields = kRepeat, .previous = kRepeatPrevious},
    {.kind = K::kToolChange, .firstCode = kNciNullToolChange, .lastCode = kNciToolChange,
     .fields = kToolChange, .previous = kToolChangePrevious},
    {.kind = K::kEndOfFile, .firstCode = kNciEndOfFile, .lastCode = kNciEndOfFile,
     .fields = kEndOfFile, .previous = kEndOfFilePrevious},
    {.kind = K::kCancelComp, .firstCode = kNciCancelComp, .lastCode = kNciCancelComp,
     .fields = kNoParameters, .previous = kCodeOnlyPrevious},
    {.kind = K::kComment, .firstCode = kNciComment, .lastCode = kNciCommentAfterCode,
     .codeVariable = kGcode, .fields = kComment, .suppressible = false},
    {.kind = K::kCutLength, .firstCode = kNciCutLength, .lastCode = kNciCutLength,
     .fields = kCutLength, .previous = kCutLengthPrevious},
    {.kind = K::kMiscReals, .firstCode = kNciMiscReals, .lastCode = kNciMiscReals,
     .fields = kMiscReals, .previous = kMiscRealsPrevious},
    {.kind = K::kMiscInts, .firstCode = kNciMiscInts, .lastCode = kNciMiscInts,
     .fields = kMiscInts, .previous = kMiscIntsPrevious},
    {.kind = K::kToolData, .firstCode = kNciToolData, .lastCode = kNciToolData,
     .fields = kToolData, .previous = kToolDataPrevious},
    {.kind = K::kSubParams, .firstCode = kNciSubParams, .lastCode = kNciSubParams,
     .fields = kSubParams, .previous = kSubParamsPrevious},
};
// clang-format on

// Every kind has its row, in kind order, and no code belongs to two rows.
constexpr bool RecordsAreInKindOrder() {
  for (size_t i = 0; i < std::size(kRecords); ++i) {
    if (static_cast<size_t>(kRecords[i].kind) != i) return false;
    if (kRecords[i].firstCode > kRecords[i].lastCode) return false;
    if (i > 0 && kRecords[i].firstCode <= kRecords[i - 1].lastCode) return false;
  }
  return true;
}
static_assert(std::size(kRecords) == static_cast<size_t>(NciRecordKind::kCount));
static_assert(RecordsAreInKindOrder());
}  // namespace nci_layout

// The layout of a record kind.
constexpr const NciRecordLayout& NciLayout(NciRecordKind kind) {
  return nci_layout::kRecords[static_cast<size_t>(kind)];
}

// ---- Where records go ----
// The writer reads the post's variables and fills a line that someone else writes out; the run
// connects both here before the first record (the output line does, so that records go to the
// channel that subout names, as every output line does).
struct NciRecordSink {
  TrackedArray<double>* current = nullptr;   // current values, by variable index
  TrackedArray<double>* previous = nullptr;  // previous values
  const char* (*variableName)(int16_t v) = nullptr;
  const char* (*stringValue)(int16_t s) = nullptr;
  // Puts the first `length` characters of `text` (at most kNciLineLength) in the line, in place
  // of what it held. The writer assembles each line whole and hands it over once.
  void (*setLine)(const char* text, size_t length) = nullptr;
  void (*writeLine)() = nullptr;  // writes the line whatever it holds
};

// The longest line the sink takes: a parameter line that would be longer stops the run.
inline constexpr size_t kNciLineLength = 255;

extern NciRecordSink gNciSink;

// ---- Writers ----
// Each writer reads the current values of the predefined variables, writes the record's code
// line and parameter line through the record sink, then
// copies the listed current values to the previous values. While skiptotool1 is exactly 1 every
// writer but the comment's writes nothing and changes nothing.
//
// Stops (the code line has already been written, the parameter line is not):
//   kMsgCstopRange, kMsgCgstopRange, kMsgCendRange, kMsgCstartRange, kMsgThrdCutRange: cstop,
//     cgstop, cend, cstart or thrd_cut not a whole number from 0 to its maximum (9; 2 for
//     thrd_cut);
//   kMsgNciIntegerRange and the variable's name: an integer field whose value has no 32-bit
//     integer;
//   kMsgNotANumber and the name: a field that is not a number;
//   kMsgNumberTooLarge and the name: an infinite real;
//   kMsgNciLineTooLong and the code: a parameter line longer than the 255 characters of the
//     output line.

// Rapid or linear move, code gcode (0, 1). Written only when x, y or z differs from its previous
// value, skipmotest is not 0 or force is not 0.
void WriteNciLine(int16_t force);
// Arc, code gcode (2, 3), its centre in xc, yc. Written only when NciArcChanged(), skipmotest is
// not 0 or force is not 0.
void WriteNciArc(int16_t force);
void WriteNciTaper();
void WriteNciLowerLine();  // code gcode_l (20, 21)
void WriteNciLowerArc();   // code gcode_l (22, 23)
void WriteNciUpperLine();  // code gcode_u (30, 31)
void WriteNciUpperArc();   // code gcode_u (32, 33)
void WriteNciCancelCanned();
void WriteNciCanned();
void WriteNciRepeat();
// Code 1000, 1001 or 1002. The current seqno is first set back to its previous value, which is
// the one written.
void WriteNciToolChange(int16_t code);
void WriteNciEndOfFile();
void WriteNciCancelComp();
// Code gcode (1006, 1007); the parameter line is `text` (at most 255 characters), one blank for
// an empty text so that the record keeps its two lines. Never suppressed.
void WriteNciComment(const char* text);
void WriteNciCutLength();
// Opens the tool-change group: sets skiptotool1 to 0 first, so the group is always written whole.
void WriteNciMiscReals();
void WriteNciMiscInts();
void WriteNciToolData();
void WriteNciSubParams();

// ---- Fields ----
// A field's text: any finite double in fixed notation with 7 decimals, its sign and the zero.
inline constexpr int kNciFieldTextSize = 330;
using NciFieldText = char[kNciFieldTextSize];

// The integer field's text of `value`; false (and an empty text) when its truncation lies outside
// the 32-bit signed range or it is not a number.
bool NciIntegerText(double value, NciFieldText& text);
// The real field's text of `value`; false (and an empty text) when it is not finite.
bool NciRealText(double value, NciFieldText& text);

// The compensation field of compensation variable c (cc or wcc): 1000 x cantext, plus c where c
// differs from its previous value. The integer field truncates it.
double NciCompField(int16_t c);
// cstop + 10 cgstop + 100 cend + 1000 cstart + 10^4 thrd_cut, after checking each in that order
// (stops kMsgCstopRange, kMsgCgstopRange, kMsgCendRange, kMsgCstartRange, kMsgThrdCutRange).
int32_t NciFlagDigits();
// Whether the arc block moved, by the integer part of arctype: 1 to 4 any of i, j, k, x, y, z;
// 5 any of x, y, z, xc, yc, zc, arcrad; 6 any of x, y, z, xc, yc, zc differs from its previous
// value (exact comparisons); any other arctype always counts as changed.
bool NciArcChanged();

}  // namespace wirerev
