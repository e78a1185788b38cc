// The formula compiler: turns the text of one formula into operations of four tokens in the token
// stream (operator, first operand, second operand, numbered result), emitted in evaluation order by
// operator precedence, left to right within a precedence group, and ended by one 9999.
#pragma once

#include <cstdint>
#include <string_view>

#include "post/tokens.h"

namespace wirerev {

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

}  // namespace wirerev
