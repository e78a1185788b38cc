// The formula evaluator: runs the operations that the formula compiler left in the token stream,
// straight from the stream and without allocating, keeps every intermediate result in a numbered
// slot, and assigns the formula's value (a number, a text or a group of variables) to its target.
#pragma once

#include <cmath>
#include <cstdint>

#include "post/post_tables.h"
#include "post/tokens.h"

namespace wirerev {

inline constexpr int kNumericSlots = kFormulaOperations;
inline constexpr int kTextSlots = kFormulaTextOperations;
inline constexpr int kGroupSize = 9;  // the largest group result: a 3 by 3 matrix

// Results of the operations of the formula being run: operation k writes numeric slot k (or text
// slot k). One store for all formulas, never cleared: a slot keeps what the last formula that
// wrote it left there.
struct ResultSlotStore {
  double number[kNumericSlots];
  Text text[kTextSlots];
};

// What the formula's last operation left to be assigned when the end marker is reached.
enum class ShapeKind : int8_t {
  kNumber,     // target := numeric slot of the last operation
  kText,       // string target := text slot of the last operation
  kVector2,    // target, target+1 := group[0], group[1]
  kVector3,    // target .. target+2 := group[0..2]
  kPointPair,  // target, target+1 := group[0], group[1]; target+3, target+4 := group[3], group[4]
  kMatrix,     // target .. target+8 := group[0..8]
  kIndirectNumber,  // numeric variable indirectIndex := the target's value
  kIndirectText,    // string variable indirectIndex := the target string's text
  kNone,            // nothing is assigned
};

// The result register. Set to number before every operation; an operation may change it. Group
// results are not kept in a slot: a function with a group result writes the components here, by
// their offset from the target, so they survive only when it is the formula's last operation.
// Numeric group targets are the target's previous values when the target type is 6.
struct ResultShape {
  ShapeKind kind = ShapeKind::kNumber;
  double group[kGroupSize] = {};
  int16_t indirectIndex = -1;     // kIndirectNumber, kIndirectText: the variable that receives
  bool indirectPrevious = false;  // kIndirectNumber: it receives into its previous value
};

struct FormulaEvaluator {
  ResultSlotStore slots{};
  ResultShape shape{};
  // While formulas are run from their decoded form (DecodedFormulas), from the start of the
  // reverse post on, when the token stream no longer changes: DecodedKey(generation, 0) of that
  // decoding, so that a formula's key is this plus its start. 0 while they are not.
  uint64_t decodedKeys = 0;
};

extern FormulaEvaluator gEvaluator;

// Formulas of operators on numbers only (nearly all of a post's), each decoded once into its
// operations and the places of their operands, so that running one again reads no token. A small
// table by the position of the formula's first token; a formula that collides with another is
// decoded again. Memory only, not run state: an entry counts only for the decoding started last
// (generation), so another run or another post never sees an entry of an earlier one.
inline constexpr int kDecodedOperations = 12;  // a formula with more runs from the stream
inline constexpr int kDecodedFormulaEntries = 2048;
enum class OperandPlace : uint8_t { kCurrent, kPrevious, kSlot };
struct DecodedOperation {
  int16_t op;
  OperandPlace placeA, placeB;
  int16_t indexA, indexB;
};
// The key of a decoded formula: the generation of its decoding and its first token.
[[nodiscard]] constexpr uint64_t DecodedKey(uint32_t generation, int32_t start) {
  return uint64_t{generation} << 32 | static_cast<uint32_t>(start);
}
struct DecodedFormula {
  uint64_t key = 0;  // DecodedKey of the decoding that made it; 0 none
  // The key again when the formula is the whole of an assignment the walk can run at once: the
  // token before it a numeric target that is none of fastmode, bug2 and newglobal (so that the
  // walk's settled state holds across it, ExecutorState::settled), every operation decoded; 0
  // otherwise.
  uint64_t assignmentKey = 0;
  int32_t end = 0;    // the token after its end marker
  int16_t count = 0;  // its operations; -1 when it cannot be decoded
  // The token before the formula when it is a numeric variable, the target of an assignment
  // (kIdNumeric or kIdPrevious, index in range); idtyp -1 otherwise.
  Token target{-1, 0};
  OperandPlace targetPlace = OperandPlace::kCurrent;  // target's values: kCurrent or kPrevious
  bool divides = false;  // a division, which can stop the run: the lent owner entry names it
  // For the executor, of a condition's formula: where the walk goes on when the condition does
  // not hold (its postline skipped, and an "else" after an "if"); 0 until it is first known.
  int32_t skipTo = 0;
  DecodedOperation operations[kDecodedOperations];
};
struct DecodedFormulas {
  uint32_t generation = 0;
  DecodedFormula entries[kDecodedFormulaEntries];
};
extern DecodedFormulas gDecodedFormulas;

// From now on formulas run from their decoded form; decodings made before are forgotten. Once the
// post is compiled and its tables finished, before the reverse post starts.
void StartFormulaDecoding();

// An operand resolved to its place: the start of a run of consecutive values. A number names the
// variable's current value (VR, idtyp 0), its previous value (VP, idtyp 6) or a numeric slot
// (idtyp 10), and the values after it are the following variables' (or slots'); a text names a
// string variable's value (idtyp 1) or a text slot (idtyp 16), kTextSize bytes, writable.
struct Operand {
  Token token;     // as compiled: tells which variable or slot the place is
  double* number;  // null for a text
  char* text;      // null for a number
  [[nodiscard]] bool IsText() const { return text != nullptr; }
};

// What one operation hands to a function of the post language (OperatorTable 15 to 98), after the
// kinds of its operands have been checked against the function's rule.
struct FunctionCall {
  int16_t function;  // OperatorTable index
  Operand a;         // first operand
  Operand b;         // second operand; a one-argument function finds its argument repeated here
  double* number;    // the operation's numeric slot
  char* text;        // the operation's text slot (kTextSize bytes); null from the 11th operation on
  int16_t target;    // the formula's target: a numeric or string variable index
  int16_t targetType;  // 6: the target's values are its previous values (VP); otherwise VR
};

enum class FunctionOutcome : int8_t {
  kContinue,      // go on with the next operation
  kLeaveFormula,  // end the formula now: the rest is skipped and nothing is assigned
};

// The signature of the routine of every operation: the operators' (formula_evaluator.cpp) and the
// functions' (function_table.h). A function writes its number to *call.number or its text to
// call.text and leaves `shape` at number or sets kText; a function with a group or indirect
// result, or none, sets `shape` accordingly. Functions report their own errors as fatal errors.
// A function row without a routine stops the run with message kMsgFunctionUnavailable and the
// function's name.
using FormulaFunction = FunctionOutcome (*)(const FunctionCall& call, ResultShape& shape);

// False for a function of the post language whose row has no routine, so that calling it stops.
bool FunctionAvailable(int16_t op);

// Runs the formula that FMLX of `owner` points at and assigns its value to `target`, a numeric
// variable or (for a text result) a string variable; `targetType` 6 means the target's previous
// value. `cursor` is set to the formula's start and left just past its end marker. With no formula
// (FMLX 0) it returns at once and nothing changes. Fatal errors: kMsgDamagedFormulaOperation (an
// operator token is missing or an operand or slot is damaged), kMsgTextAndNumberMixed (operand
// kinds do not fit; names the target), kMsgDamagedFormulaNoEnd (no end marker before the end of the
// stream), kMsgDivisionByZero (division by nearly zero), kMsgResultPastVariables (a group result
// would run past the last numeric variable), and those of the functions.
void EvaluateFormula(int16_t owner, int16_t target, int16_t targetType, int32_t& cursor);

// Runs a postblock formula; `cursor` is on the token after the LOCAL marker (the target token).
// While newglobal is 1 the global formulas of the numeric variables the formula reads are run
// first, in the order of their references. The formula borrows the owner entry vn (one past the
// last variable, which the table's growth rule always keeps), whose FMLX is 0 again afterwards.
// Leaves `cursor` on the formula's end marker, for the executor to end the postline.
void RunLocalFormula(int32_t& cursor);

// The assignment at the end of a formula, by gEvaluator.shape: `last` is the result token of the
// formula's last operation. Used by EvaluateFormula; open to tests of the group shapes.
void AssignFormulaResult(int16_t target, int16_t targetType, Token last);

// ---- The operators on numbers, in place ----

// R(): rounds to the 2e-12 grid, halves away from zero, so that ">" and "<" ignore differences
// below the grid.
double RoundToGrid(double v);
double Power(double a, double b);
[[noreturn]] void StopDividingByZero();

// R(a) > R(b) as 1 or 0. Every step of R keeps the order of its argument, so a <= b is never
// greater; and below a magnitude of 1e6 R(v) lies within 2.5e-10 of v, so a gap over 1e-8 always
// is. Only the pairs in between are rounded.
[[gnu::always_inline]] inline double GridGreater(double a, double b) {
  if (a <= b) return 0.0;
  constexpr double kSureGap = 1e-8, kSureRange = 1e6;
  if (a - b > kSureGap && std::fabs(a) < kSureRange && std::fabs(b) < kSureRange) return 1.0;
  return RoundToGrid(a) > RoundToGrid(b) ? 1.0 : 0.0;
}

// The value of operator `op` (below kOpFirstFunction) on two numbers, as the operator rows of
// the evaluator give it; false for an operator that is no operation on numbers.
[[gnu::always_inline]] inline bool NumericResult(int16_t op, double a, double b, double& result) {
  static_assert(kOpOr + 1 == kOpFirstFunction, "every operator below the functions has a case");
  constexpr double kCompareMargin = 1e-12;  // ">=", "<=", "=", "<>", "&", "|"
  constexpr double kSmallestDivisor = 1e-8;
  switch (op) {
    case kOpCopy:
      result = a;
      return true;
    case kOpAdd:
      result = a + b;
      return true;
    case kOpSubtract:
      result = a - b;
      return true;
    case kOpMultiply:
      result = a * b;
      return true;
    case kOpDivide:
      if (std::fabs(b) < kSmallestDivisor) StopDividingByZero();
      result = a / b;
      return true;
    case kOpPower:
      result = Power(a, b);
      return true;
    case kOpUnaryMinus:
      result = -a;
      return true;
    case kOpGreater:
      result = GridGreater(a, b);
      return true;
    case kOpLess:
      result = GridGreater(b, a);
      return true;
    case kOpGreaterEqual:
      result = a >= b - kCompareMargin ? 1.0 : 0.0;
      return true;
    case kOpLessEqual:
      result = a <= b + kCompareMargin ? 1.0 : 0.0;
      return true;
    case kOpEqual:
      result = std::fabs(a - b) < kCompareMargin ? 1.0 : 0.0;
      return true;
    case kOpNotEqual:
      result = std::fabs(a - b) >= kCompareMargin ? 1.0 : 0.0;
      return true;
    case kOpAnd:
      result = std::fabs(a) > kCompareMargin && std::fabs(b) > kCompareMargin ? 1.0 : 0.0;
      return true;
    case kOpOr:
      result = std::fabs(a) > kCompareMargin || std::fabs(b) > kCompareMargin ? 1.0 : 0.0;
      return true;
    default:
      return false;
  }
}

// Runs the operations of a decoded formula into the numeric slots and returns the last one's
// value. The operand places index one table of the three value arrays, in the order of
// OperandPlace, so that an operand is read without a branch on its place; a formula of one
// operation (most of them: a constant, a copy, a comparison) reads no slot.
[[gnu::always_inline]] inline double RunDecodedOperations(const DecodedFormula& d) {
  static_assert(static_cast<int>(OperandPlace::kCurrent) == 0 &&
                static_cast<int>(OperandPlace::kPrevious) == 1 &&
                static_cast<int>(OperandPlace::kSlot) == 2);
  double* const slots = gEvaluator.slots.number;
  double value = 0.0;
  if (d.count == 1) {
    const double* const values[2] = {gPost.VR.data, gPost.VP.data};
    const DecodedOperation& o = d.operations[0];
    const double a = values[static_cast<uint8_t>(o.placeA)][o.indexA];
    if (o.op == kOpCopy) {
      value = a;  // a constant or a variable: the most common formula of all
    } else {
      NumericResult(o.op, a, values[static_cast<uint8_t>(o.placeB)][o.indexB], value);
    }
    slots[0] = value;
  } else {
    const double* const bases[3] = {gPost.VR.data, gPost.VP.data, slots};
    for (int16_t k = 0; k < d.count; ++k) {
      const DecodedOperation& o = d.operations[k];
      value = 0.0;
      NumericResult(o.op, bases[static_cast<uint8_t>(o.placeA)][o.indexA],
                    bases[static_cast<uint8_t>(o.placeB)][o.indexB], value);
      slots[k] = value;
    }
  }
  gEvaluator.shape.kind = ShapeKind::kNumber;
  return value;
}

// The assignment of a postblock as the walk meets it, the LOCAL marker read and `cursor` on the
// target token, when newglobal is known not to be 1: run at once from its decoded form when it
// has one with an assignmentKey, leaving `cursor` on the end marker as RunLocalFormula does, and
// that form returned; null, with nothing done, otherwise.
[[gnu::always_inline]] inline DecodedFormula* RunDecodedAssignmentAt(int32_t& cursor) {
  const int32_t start = cursor + 1;
  DecodedFormula& d =
      gDecodedFormulas.entries[static_cast<uint32_t>(start) % kDecodedFormulaEntries];
  if (d.assignmentKey != gEvaluator.decodedKeys + static_cast<uint32_t>(start)) return nullptr;
  double* const target =
      (d.targetPlace == OperandPlace::kCurrent ? gPost.VR.data : gPost.VP.data) + d.target.index;
  if (d.divides) {
    // A division can stop the run: while it runs the formula is the lent owner entry's, as in
    // the general evaluation.
    gPost.FMLX[gPost.vn] = start;
    *target = RunDecodedOperations(d);
    gPost.FMLX[gPost.vn] = 0;
  } else {
    *target = RunDecodedOperations(d);
  }
  cursor = d.end - 1;
  return &d;
}

[[gnu::always_inline]] inline bool RunDecodedAssignmentAlone(int32_t& cursor) {
  return RunDecodedAssignmentAt(cursor) != nullptr;
}

// The same wherever newglobal may be 1, which asks for the general evaluation.
[[gnu::always_inline]] inline DecodedFormula* RunDecodedAssignment(int32_t& cursor) {
  return gPost.VR[kNewglobal] != 1.0 ? RunDecodedAssignmentAt(cursor) : nullptr;
}

}  // namespace wirerev
