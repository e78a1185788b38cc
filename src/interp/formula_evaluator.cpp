// Formula evaluator: the operation walk over the token stream, operand places, the operators of
// the post language, the dispatch and kind checks of every operation (built from the operator rows
// here and the function table), and the assignment of the result by its shape.
#include "interp/formula_evaluator.h"

#include <array>
#include <cmath>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/string_utils.h"
#include "interp/function_table.h"

namespace wirerev {

FormulaEvaluator gEvaluator;
DecodedFormulas gDecodedFormulas;

namespace {

constexpr double kCompareMargin = 1e-12;  // ">=", "<=", "=", "<>", "&", "|"
constexpr double kRoundStep = 2e-12;      // the grid R() rounds ">" and "<" operands to
constexpr double kSmallestDivisor = 1e-8;
constexpr double kPowerZeroBase = 1e-5;  // bases below this give 0, whatever the exponent

// ---- Operand kinds ----

using enum OperandKind;

[[nodiscard]] bool Fits(OperandKind wanted, bool text, bool firstText) {
  switch (wanted) {
    case kNumber:
      return !text;
    case kText:
      return text;
    case kAny:
      return true;
    case kSame:
      return text == firstText;
  }
  return false;
}

// ---- Reporting ----

[[noreturn]] void Damaged() {
  StopWithContext(kMsgDamagedFormulaOperation);
}

// The target's name, for the messages that name it.
const char* TargetName(int16_t target, int16_t targetType) {
  if (targetType == kIdString) return target >= 0 && target < gPost.Sn ? gPost.strName[target] : "";
  return target >= 0 && target < gPost.vn ? gPost.varName[target] : "";
}

[[noreturn]] void StopNamingTarget(int message, int16_t target, int16_t targetType) {
  ConClear();
  ConMessage(message);
  ConText(TargetName(target, targetType));
  ConNewline();
  FatalWithContext();
}

// ---- Places ----

double* NumericValues(int16_t index, int16_t type) {
  return (type == kIdPrevious ? gPost.VP.data : gPost.VR.data) + index;
}

// The place of an operand token; anything but a variable or an earlier result of the formula is
// a damaged formula.
inline Operand Resolve(Token t, int16_t ordinal) {
  Operand o{t, nullptr, nullptr};
  switch (t.idtyp) {
    case kIdNumeric:
    case kIdPrevious:
      if (t.index < 0 || t.index >= gPost.vn) Damaged();
      o.number = NumericValues(t.index, t.idtyp);
      return o;
    case kIdRealResult:
      if (t.index < 0 || t.index >= ordinal) Damaged();
      o.number = &gEvaluator.slots.number[t.index];
      return o;
    case kIdString:
      if (t.index < 0 || t.index >= gPost.Sn) Damaged();
      o.text = gPost.strValue[t.index];
      return o;
    case kIdStringResult:
      if (t.index < 0 || t.index >= ordinal || t.index >= kTextSlots) Damaged();
      o.text = gEvaluator.slots.text[t.index];
      return o;
    default:
      Damaged();
  }
}

// ---- Operators ----

}  // namespace

double RoundToGrid(double v) {
  if (v >= 0.0) return std::floor(v / kRoundStep + 0.500000000001) * kRoundStep;
  return std::ceil(v / kRoundStep - 0.5 - 1e-12) * kRoundStep;
}

double Power(double a, double b) {
  if (std::fabs(a) < kPowerZeroBase) return 0.0;
  if (b == 0.0) return 1.0;
  if (a > 0.0) return std::pow(a, b);
  if (std::floor(b) == b) return std::pow(a, b);  // a whole exponent keeps the sign: -2 ^ 3 = -8
  return std::pow(-a, b);
}

void StopDividingByZero() {
  StopWithContext(kMsgDivisionByZero);
}

namespace {

[[nodiscard]] double Truth(bool value) {
  return value ? 1.0 : 0.0;
}

using Outcome = FunctionOutcome;
constexpr Outcome kGoOn = FunctionOutcome::kContinue;

Outcome Copy(const FunctionCall& call, ResultShape& shape) {
  if (call.a.IsText()) {
    CopyText(call.text, kTextSize, call.a.text);
    shape.kind = ShapeKind::kText;
  } else {
    *call.number = *call.a.number;
  }
  return kGoOn;
}

Outcome Add(const FunctionCall& call, ResultShape& shape) {
  if (call.a.IsText()) {
    Text joined;  // either operand may be the slot being written
    CopyText(joined, call.a.text);
    AppendText(joined, call.b.text);
    CopyText(call.text, kTextSize, joined);
    shape.kind = ShapeKind::kText;
  } else {
    *call.number = *call.a.number + *call.b.number;
  }
  return kGoOn;
}

double DivideNumbers(double a, double b) {
  if (std::fabs(b) < kSmallestDivisor) StopDividingByZero();
  return a / b;
}
double EqualNumbers(double a, double b) {
  return Truth(std::fabs(a - b) < kCompareMargin);
}
double NotEqualNumbers(double a, double b) {
  return Truth(std::fabs(a - b) >= kCompareMargin);
}

Outcome Divide(const FunctionCall& call, ResultShape&) {
  *call.number = DivideNumbers(*call.a.number, *call.b.number);
  return kGoOn;
}

Outcome Equal(const FunctionCall& call, ResultShape&) {
  *call.number = call.a.IsText() ? Truth(std::strcmp(call.a.text, call.b.text) == 0)
                                 : EqualNumbers(*call.a.number, *call.b.number);
  return kGoOn;
}

Outcome NotEqual(const FunctionCall& call, ResultShape&) {
  *call.number = call.a.IsText() ? Truth(std::strcmp(call.a.text, call.b.text) != 0)
                                 : NotEqualNumbers(*call.a.number, *call.b.number);
  return kGoOn;
}

// The numeric operators without a text form or a stop: one expression of a and b each.
template <double (*kCompute)(double, double)>
Outcome Numeric(const FunctionCall& call, ResultShape&) {
  *call.number = kCompute(*call.a.number, *call.b.number);
  return kGoOn;
}

double Subtract(double a, double b) {
  return a - b;
}
double Multiply(double a, double b) {
  return a * b;
}
double Negate(double a, double) {
  return -a;
}
double Greater(double a, double b) {
  return Truth(RoundToGrid(a) > RoundToGrid(b));
}
double Less(double a, double b) {
  return Truth(RoundToGrid(a) < RoundToGrid(b));
}
double GreaterEqual(double a, double b) {
  return Truth(a >= b - kCompareMargin);
}
double LessEqual(double a, double b) {
  return Truth(a <= b + kCompareMargin);
}
double And(double a, double b) {
  return Truth(std::fabs(a) > kCompareMargin && std::fabs(b) > kCompareMargin);
}
double Or(double a, double b) {
  return Truth(std::fabs(a) > kCompareMargin || std::fabs(b) > kCompareMargin);
}

// The punctuation and marker entries, and the unused one, leave the slot as it is.
Outcome Nothing(const FunctionCall&, ResultShape&) {
  return kGoOn;
}

// A function that the function library does not provide yet: never a silent zero.
Outcome NotAvailable(const FunctionCall& call, ResultShape&) {
  ConClear();
  ConMessage(kMsgFunctionUnavailable);
  ConText(FunctionWord(call.function));
  ConNewline();
  FatalWithContext();
}

// ---- Dispatch ----

// The operators of a formula, a row each: {number, {first operand, second operand, result},
// routine}. Copy and "+" work on numbers and on texts, "=" and "<>" compare either.
struct OperatorRow {
  int16_t op;
  KindRule kinds;
  FormulaFunction run;
};
// clang-format off
constexpr OperatorRow kOperatorRows[] = {
    {kOpCopy,         {kAny,    kSame,   kSame},   Copy},
    {kOpAdd,          {kAny,    kSame,   kSame},   Add},
    {kOpSubtract,     {kNumber, kNumber, kNumber}, Numeric<Subtract>},
    {kOpMultiply,     {kNumber, kNumber, kNumber}, Numeric<Multiply>},
    {kOpDivide,       {kNumber, kNumber, kNumber}, Divide},
    {kOpPower,        {kNumber, kNumber, kNumber}, Numeric<Power>},
    {kOpUnaryMinus,   {kNumber, kNumber, kNumber}, Numeric<Negate>},
    {kOpGreater,      {kNumber, kNumber, kNumber}, Numeric<Greater>},
    {kOpLess,         {kNumber, kNumber, kNumber}, Numeric<Less>},
    {kOpGreaterEqual, {kNumber, kNumber, kNumber}, Numeric<GreaterEqual>},
    {kOpLessEqual,    {kNumber, kNumber, kNumber}, Numeric<LessEqual>},
    {kOpEqual,        {kAny,    kSame,   kNumber}, Equal},
    {kOpNotEqual,     {kAny,    kSame,   kNumber}, NotEqual},
    {kOpAnd,          {kNumber, kNumber, kNumber}, Numeric<And>},
    {kOpOr,           {kNumber, kNumber, kNumber}, Numeric<Or>},
};
// clang-format on
constexpr bool OperatorRowsInOrder() {
  for (size_t i = 0; i < std::size(kOperatorRows); ++i) {
    if (kOperatorRows[i].op != static_cast<int16_t>(i)) return false;
  }
  return std::size(kOperatorRows) == kOpFirstFunction;
}
static_assert(OperatorRowsInOrder());

// What the walk needs of an operation: the kinds it accepts and the routine that runs it.
struct Operation {
  KindRule kinds;
  FormulaFunction run;
  // The kinds rule as a bit set, so that the walk checks it with one test: bit
  // KindBit(first is text, second is text, result is text) is set when the rule accepts them.
  uint8_t accepted = 0;
};

constexpr unsigned KindBit(bool first, bool second, bool result) {
  return (first ? 4U : 0U) | (second ? 2U : 0U) | (result ? 1U : 0U);
}

uint8_t AcceptedKinds(const KindRule& rule) {
  unsigned bits = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const bool first = (k & 4U) != 0, second = (k & 2U) != 0, result = (k & 1U) != 0;
    if (Fits(rule.first, first, first) && Fits(rule.second, second, first) &&
        Fits(rule.result, result, first)) {
      bits |= 1U << k;
    }
  }
  return static_cast<uint8_t>(bits);
}

// Indexed by OperatorTable index, from the operator rows and the function table. The punctuation,
// the marker and the unused number accept numbers and leave the slot as it is.
std::array<Operation, kOperatorCount> MakeOperations() {
  std::array<Operation, kOperatorCount> operations{};
  operations.fill({{kNumber, kNumber, kNumber}, Nothing, 0});
  for (const OperatorRow& row : kOperatorRows) {
    operations[static_cast<size_t>(row.op)] = {row.kinds, row.run};
  }
  for (const FunctionRow& row : kFunctionTable) {
    if (row.word[0] == '\0') continue;  // a number no function has
    operations[static_cast<size_t>(row.op)] = {row.kinds,
                                               row.run != nullptr ? row.run : NotAvailable};
  }
  for (Operation& operation : operations) operation.accepted = AcceptedKinds(operation.kinds);
  return operations;
}
// Built when the module loads: the sanitizer builds cannot compare routine addresses in a
// constant expression.
const std::array<Operation, kOperatorCount> kOperations = MakeOperations();

// ---- The walk ----

// The token at `cursor`, which must lie inside the stream written so far.
Token TokenAt(int32_t cursor) {
  if (cursor <= 0 || cursor >= gPost.ptxin) StopWithContext(kMsgDamagedFormulaNoEnd);
  return gPost.tokens[cursor];
}

void SkipPastEndMarker(int32_t& cursor) {
  while (TokenAt(cursor).idtyp != kIdEndOfLine) ++cursor;
  ++cursor;
}

// Runs one operation whose operator token has been read; false when the formula is to end now.
bool RunOperation(int16_t op, int16_t ordinal, int32_t& cursor, int16_t target, int16_t targetType,
                  Token& lastResult) {
  // The operator token before them was in the stream, so only the end needs a test.
  if (cursor <= 0 || cursor + 2 >= gPost.ptxin) StopWithContext(kMsgDamagedFormulaNoEnd);
  const Token a = gPost.tokens[cursor];
  const Token b = gPost.tokens[cursor + 1];
  const Token result = gPost.tokens[cursor + 2];
  cursor += 3;
  if (op < 0 || op >= kOperatorCount || ordinal >= kNumericSlots) Damaged();
  const bool textResult = result.idtyp == kIdStringResult;
  if ((result.idtyp != kIdRealResult && !textResult) || result.index != ordinal ||
      (textResult && ordinal >= kTextSlots)) {
    Damaged();
  }

  FunctionCall call{op,
                    Resolve(a, ordinal),
                    Resolve(b, ordinal),
                    &gEvaluator.slots.number[ordinal],
                    ordinal < kTextSlots ? gEvaluator.slots.text[ordinal] : nullptr,
                    target,
                    targetType};
  const Operation& operation = kOperations[static_cast<size_t>(op)];
  if ((operation.accepted >> KindBit(call.a.IsText(), call.b.IsText(), textResult) & 1U) == 0) {
    StopNamingTarget(kMsgTextAndNumberMixed, target, targetType);
  }

  gEvaluator.shape.kind = ShapeKind::kNumber;
  lastResult = result;
  return operation.run(call, gEvaluator.shape) == FunctionOutcome::kContinue;
}

// The place of a numeric operand that is sound for operation `ordinal`, or null for anything else
// (a text, a damaged token), which the full walk then handles with its checks and stops.
inline double* NumericPlace(Token t, int16_t ordinal) {
  switch (t.idtyp) {
    case kIdNumeric:
      return t.index >= 0 && t.index < gPost.vn ? gPost.VR.data + t.index : nullptr;
    case kIdPrevious:
      return t.index >= 0 && t.index < gPost.vn ? gPost.VP.data + t.index : nullptr;
    case kIdRealResult:
      return t.index >= 0 && t.index < ordinal ? &gEvaluator.slots.number[t.index] : nullptr;
    default:
      return nullptr;
  }
}

// Nearly every operation of a post is an operator on numbers; this runs one of them in place,
// without the general call, when its tokens are sound: the same value the operator rows give.
// False, with nothing done, for a function, a text operand or anything the full walk must check.
inline bool RunNumericOperator(int16_t op, int16_t ordinal, int32_t& cursor, Token& lastResult) {
  if (op < 0 || op >= kOpFirstFunction || ordinal >= kNumericSlots) return false;
  if (cursor <= 0 || cursor + 2 >= gPost.ptxin) return false;
  const Token* at = gPost.tokens.data + cursor;
  const Token result = at[2];
  if (result.idtyp != kIdRealResult || result.index != ordinal) return false;
  const double* pa = NumericPlace(at[0], ordinal);
  const double* pb = NumericPlace(at[1], ordinal);
  if (pa == nullptr || pb == nullptr) return false;
  const double a = *pa, b = *pb;
  double value = 0.0;
  if (!NumericResult(op, a, b, value)) return false;
  cursor += 3;
  gEvaluator.slots.number[ordinal] = value;
  gEvaluator.shape.kind = ShapeKind::kNumber;
  lastResult = result;
  return true;
}

// The place of an operand token as the decoded form keeps it: what NumericPlace accepts.
bool DecodeOperand(Token t, int16_t ordinal, OperandPlace& place, int16_t& index) {
  if (NumericPlace(t, ordinal) == nullptr) return false;
  place = t.idtyp == kIdNumeric    ? OperandPlace::kCurrent
          : t.idtyp == kIdPrevious ? OperandPlace::kPrevious
                                   : OperandPlace::kSlot;
  index = t.index;
  return true;
}

// Decodes the formula that starts at `start` into `d`: every operation one that RunNumericOperator
// runs, up to the end marker; otherwise d.count is -1 and the formula runs from the stream.
[[gnu::noinline]] void DecodeFormula(int32_t start, DecodedFormula& d) {
  const uint64_t key = DecodedKey(gDecodedFormulas.generation, start);
  d.key = key;
  d.assignmentKey = 0;
  d.count = -1;
  d.target = Token{-1, 0};
  d.divides = false;
  d.skipTo = 0;
  if (start - 1 > 0 && start - 1 < gPost.ptxin) {
    const Token before = gPost.tokens[start - 1];
    if ((before.idtyp == kIdNumeric || before.idtyp == kIdPrevious) && before.index >= 0 &&
        before.index < gPost.vn) {
      d.target = before;
      d.targetPlace =
          before.idtyp == kIdPrevious ? OperandPlace::kPrevious : OperandPlace::kCurrent;
    }
  }
  int16_t ordinal = 0;
  for (int32_t at = start;;) {
    if (at <= 0 || at >= gPost.ptxin) return;
    const Token op = gPost.tokens[at];
    if (op.idtyp == kIdEndOfLine) {
      if (ordinal == 0) return;
      d.end = at + 1;
      d.count = ordinal;
      // The settings the walk looks at for its error context and trace change only through
      // assignments it runs in full.
      const bool watched =
          d.target.idtyp == kIdNumeric &&
          (d.target.index == kFastmode || d.target.index == kBug2 || d.target.index == kNewglobal);
      if (d.target.idtyp >= 0 && !watched) d.assignmentKey = key;
      return;
    }
    if (op.idtyp != kIdOperator || op.index < 0 || op.index >= kOpFirstFunction ||
        ordinal >= kNumericSlots || ordinal >= kDecodedOperations || at + 3 >= gPost.ptxin) {
      return;
    }
    const Token* operands = gPost.tokens.data + at + 1;
    if (operands[2].idtyp != kIdRealResult || operands[2].index != ordinal) return;
    DecodedOperation& o = d.operations[ordinal];
    o.op = op.index;
    if (!DecodeOperand(operands[0], ordinal, o.placeA, o.indexA) ||
        !DecodeOperand(operands[1], ordinal, o.placeB, o.indexB)) {
      return;
    }
    d.divides = d.divides || o.op == kOpDivide;
    ++ordinal;
    at += 4;
  }
}

// The decoded form of the formula that starts at `cursor`, decoded now when the table does not
// hold it; null for a formula that cannot be decoded.
[[gnu::always_inline]] inline const DecodedFormula* DecodedAt(int32_t cursor) {
  DecodedFormula& d =
      gDecodedFormulas.entries[static_cast<uint32_t>(cursor) % kDecodedFormulaEntries];
  if (d.key != DecodedKey(gDecodedFormulas.generation, cursor)) DecodeFormula(cursor, d);
  return d.count > 0 ? &d : nullptr;
}

// Runs the formula that starts at `cursor` from its decoded form: the same slots, shape and last
// result as the walk over its tokens, and `cursor` after its end marker. False, with nothing done,
// for a formula that cannot be decoded.
bool RunDecoded(int32_t& cursor, Token& lastResult, int16_t& ordinal) {
  const DecodedFormula* d = DecodedAt(cursor);
  if (d == nullptr) return false;
  RunDecodedOperations(*d);
  lastResult = Token{kIdRealResult, static_cast<int16_t>(d->count - 1)};
  ordinal = d->count;
  cursor = d->end;
  return true;
}

// Checks that variables [target, target + count) of a table with `size` entries exist.
void RequireTargets(int16_t target, int count, int32_t size, int16_t targetType) {
  if (target < 0 || target + count > size)
    StopNamingTarget(kMsgResultPastVariables, target, targetType);
}

void AssignGroup(int16_t target, int16_t targetType, std::initializer_list<int> offsets) {
  int last = 0;
  for (int k : offsets) last = k;
  RequireTargets(target, last + 1, gPost.vn, targetType);
  double* values = NumericValues(target, targetType);
  for (int k : offsets) values[k] = gEvaluator.shape.group[k];
}

}  // namespace

void AssignFormulaResult(int16_t target, int16_t targetType, Token last) {
  const ResultShape& shape = gEvaluator.shape;
  switch (shape.kind) {
    case ShapeKind::kNumber:
      if (target < 0 || target >= gPost.vn || last.index < 0 || last.index >= kNumericSlots) {
        Damaged();
      }
      *NumericValues(target, targetType) = gEvaluator.slots.number[last.index];
      break;
    case ShapeKind::kText:
      if (target < 0 || target >= gPost.Sn || last.index < 0 || last.index >= kTextSlots) {
        Damaged();
      }
      CopyText(gPost.strValue[target], gEvaluator.slots.text[last.index]);
      break;
    case ShapeKind::kVector2:
      AssignGroup(target, targetType, {0, 1});
      break;
    case ShapeKind::kVector3:
      AssignGroup(target, targetType, {0, 1, 2});
      break;
    case ShapeKind::kPointPair:
      AssignGroup(target, targetType, {0, 1, 3, 4});
      break;
    case ShapeKind::kMatrix:
      AssignGroup(target, targetType, {0, 1, 2, 3, 4, 5, 6, 7, 8});
      break;
    case ShapeKind::kIndirectNumber: {
      const int16_t into = shape.indirectIndex;
      if (into < 0 || into >= gPost.vn || target < 0 || target >= gPost.vn) Damaged();
      *NumericValues(into, shape.indirectPrevious ? kIdPrevious : kIdNumeric) =
          *NumericValues(target, targetType);
      break;
    }
    case ShapeKind::kIndirectText: {
      const int16_t into = shape.indirectIndex;
      if (into < 0 || into >= gPost.Sn || target < 0 || target >= gPost.Sn) Damaged();
      if (into != target) CopyText(gPost.strValue[into], gPost.strValue[target]);
      break;
    }
    case ShapeKind::kNone:
      break;
  }
}

bool FunctionAvailable(int16_t op) {
  return op >= 0 && op < kOperatorCount && kOperations[static_cast<size_t>(op)].run != NotAvailable;
}

void EvaluateFormula(int16_t owner, int16_t target, int16_t targetType, int32_t& cursor) {
  if (gPost.FMLX[owner] == 0) return;
  cursor = gPost.FMLX[owner];
  Token lastResult{};
  int16_t ordinal = 0;
  const bool decoded = gEvaluator.decodedKeys != 0 && RunDecoded(cursor, lastResult, ordinal);
  while (!decoded) {
    const Token op = TokenAt(cursor++);
    if (op.idtyp == kIdEndOfLine) break;
    if (op.idtyp != kIdOperator) Damaged();
    if (RunNumericOperator(op.index, ordinal, cursor, lastResult)) {
      ++ordinal;
      continue;
    }
    if (!RunOperation(op.index, ordinal, cursor, target, targetType, lastResult)) {
      SkipPastEndMarker(cursor);
      return;
    }
    ++ordinal;
  }
  if (ordinal == 0) return;
  // The common shape, a number into a numeric variable, without the call.
  if (gEvaluator.shape.kind == ShapeKind::kNumber && target >= 0 && target < gPost.vn &&
      lastResult.index >= 0 && lastResult.index < kNumericSlots) {
    *NumericValues(target, targetType) = gEvaluator.slots.number[lastResult.index];
    return;
  }
  AssignFormulaResult(target, targetType, lastResult);
}

void StartFormulaDecoding() {
  ++gDecodedFormulas.generation;
  gEvaluator.decodedKeys = DecodedKey(gDecodedFormulas.generation, 0);
}

namespace {

// The assignment through the general evaluation: global formulas first when newglobal asks for
// them, any operation, any shape of result. The cursor stands after the target token.
[[gnu::noinline]] void RunLocalFormulaInFull(int32_t& cursor, Token target) {
  if (gPost.VR[kNewglobal] == 1.0) {
    for (int32_t at = cursor; TokenAt(at).idtyp != kIdEndOfLine; ++at) {
      const Token t = gPost.tokens[at];
      if (t.idtyp != kIdNumeric || t.index < 0 || t.index >= gPost.vn) continue;
      if (gPost.FMLX[t.index] == 0) continue;
      int32_t scratch = 0;
      EvaluateFormula(t.index, t.index, kIdNumeric, scratch);
    }
  }

  // The table always keeps one entry past the last variable: it grows as soon as the count
  // exceeds its capacity minus 2.
  const int16_t lent = gPost.vn;
  gPost.FMLX[lent] = cursor;
  EvaluateFormula(lent, target.index, target.idtyp, cursor);
  gPost.FMLX[lent] = 0;
  --cursor;
}

}  // namespace

void RunLocalFormula(int32_t& cursor) {
  if (RunDecodedAssignment(cursor) != nullptr) return;
  const Token target = TokenAt(cursor++);
  if (target.idtyp != kIdNumeric && target.idtyp != kIdPrevious && target.idtyp != kIdString) {
    Damaged();
  }
  // Nearly every formula of a post: numbers only, into a numeric variable, with no global
  // formulas to run first. Run from its decoded form here, without the general evaluation and
  // its checks of the result's shape: the same slots, shape, value, cursor and formula table.
  if (gEvaluator.decodedKeys != 0 && target.idtyp != kIdString && gPost.VR[kNewglobal] != 1.0 &&
      target.index >= 0 && target.index < gPost.vn) {
    if (const DecodedFormula* d = DecodedAt(cursor)) {
      const int16_t lent = gPost.vn;
      gPost.FMLX[lent] = cursor;
      *NumericValues(target.index, target.idtyp) = RunDecodedOperations(*d);
      gPost.FMLX[lent] = 0;
      cursor = d->end - 1;
      return;
    }
  }
  RunLocalFormulaInFull(cursor, target);
}

}  // namespace wirerev
