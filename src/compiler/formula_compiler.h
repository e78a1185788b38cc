// The formula compiler: turns the text of one formula into operations of four tokens in the token
// stream (operator, first operand, second operand, numbered result), emitted in evaluation order by
// operator precedence, left to right within a precedence group, and ended by one 9999.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/tokens.h"

namespace wirerev {

// What the evaluator has room for: operation k of a formula writes result slot k, and only the
// first ten operations have a text slot. The compiler rejects formulas beyond these limits.
inline constexpr int kFormulaOperations = 30;
inline constexpr int kFormulaTextOperations = 10;
// Operands, operators, parentheses and commas one formula may hold.
inline constexpr int kFormulaTokens = 65;

// Operators of a formula, by OperatorTable index (kOpCopy, kOpAdd and kOpUnaryMinus are in
// tokens.h).
inline constexpr int16_t kOpSubtract = 2;
inline constexpr int16_t kOpMultiply = 3;
inline constexpr int16_t kOpDivide = 4;
inline constexpr int16_t kOpPower = 5;
inline constexpr int16_t kOpGreater = 7;
inline constexpr int16_t kOpLess = 8;
inline constexpr int16_t kOpGreaterEqual = 9;
inline constexpr int16_t kOpLessEqual = 10;
inline constexpr int16_t kOpEqual = 11;
inline constexpr int16_t kOpNotEqual = 12;
inline constexpr int16_t kOpAnd = 13;
inline constexpr int16_t kOpOr = 14;
static_assert(std::string_view(kOperatorTable[kOpSubtract].word) == "-" &&
              std::string_view(kOperatorTable[kOpPower].word) == "^" &&
              std::string_view(kOperatorTable[kOpGreaterEqual].word) == ">=" &&
              std::string_view(kOperatorTable[kOpEqual].word) == "=" &&
              std::string_view(kOperatorTable[kOpNotEqual].word) == "<>" &&
              std::string_view(kOperatorTable[kOpOr].word) == "|");

// OperatorTable index of the function typed as `word`, or -1.
constexpr int16_t FunctionIndex(std::string_view word) {
  for (int16_t i = kOpFirstFunction; i <= kOpLastFunction; ++i) {
    if (kOperatorTable[i].kind == OpKind::kFunction && word == kOperatorTable[i].word) return i;
  }
  return -1;
}

// Scans and compiles one formula and appends its operations and the final (9999, 0) to the token
// stream. The caller has already appended what precedes it: nothing for a global formula (whose
// FMLX is the current ptxin), the LOCAL marker and the target token for a postblock formula.
// `targetIdtyp` is the idtyp of the formula's target: kIdString for a string variable, kIdNumeric
// or kIdPrevious for a numeric one (global formulas, initial values and conditions are numeric).
// Numbers in the text become new "v__" variables named after the name buffer's text, texts in
// double quotes new "s__" strings. Every fault stops the compile at the current post line: the
// scanner's and the grammar's messages, and a formula the evaluator cannot run (more than 30
// operations, a text result after the first 10, more than 65 tokens, a result of the other kind
// than the target's).
void CompileFormula(std::string_view text, int16_t targetIdtyp);

// Renders tokens [from, to) of the stream one word each, separated by blanks: operators by their
// typed word ("copy" for the copy operation, "neg" for unary minus, "==" for equality), numeric
// variables by name (a "v__" constant with "=" and its value), prv_ operands as "prv_" and the
// name, strings as "$" and the name (a "s__" literal as its text in double quotes), results as
// "r" or "t" and the slot, 9999 as ";", 30000 as "end", anything else as "(idtyp,index)".
std::string DescribeTokens(int32_t from, int32_t to);

}  // namespace wirerev
