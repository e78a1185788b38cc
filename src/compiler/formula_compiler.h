// The formula compiler: turns the text of one formula into operations of four tokens in the token
// stream (operator, first operand, second operand, numbered result), emitted in evaluation order by
// operator precedence, left to right within a precedence group, and ended by one 9999.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "post/tokens.h"

namespace wirerev {

// Compiles one formula into the token stream; a formula beyond the limits in tokens.h stops.
void CompileFormula(std::string_view text, int16_t targetIdtyp);

// Renders tokens [from, to) of the stream one word each, separated by blanks: operators by their
// typed word ("copy" for the copy operation, "neg" for unary minus, "==" for equality), numeric
// variables by name (a "v__" constant with "=" and its value), prv_ operands as "prv_" and the
// name, strings as "$" and the name (a "s__" literal as its text in double quotes), results as
// "r" or "t" and the slot, 9999 as ";", 30000 as "end", anything else as "(idtyp,index)".
std::string DescribeTokens(int32_t from, int32_t to);

}  // namespace wirerev
