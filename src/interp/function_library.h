// The function library of the post language: the scalar, lookup table, format, text,
// variable-by-position, file, program and console functions a formula can call. The function
// table (function_table.h) holds them by OperatorTable index; each has the FormulaFunction
// signature and reads its operands from the call, writes its number or text to the operation's slot
// and sets the result shape when the result goes elsewhere (see formula_evaluator.h).
#pragma once

#include <cstdint>

#include "interp/formula_evaluator.h"

namespace wirerev {

// Whole-number conversions shared by the functions. Values beyond the 32-bit range are held at
// its ends and NaN counts as 0, so no conversion is ever undefined.
// Nearest whole number, halves away from zero (with a 1e-12 nudge).
[[nodiscard]] int32_t RoundHalfAway(double x);
// Toward zero.
[[nodiscard]] int32_t TruncateToInt(double x);

// Trigonometry in degrees. tan stops with kMsgTanOfRightAngle at exactly 90 and -90 degrees, asin
// and acos with kMsgAsinOutOfRange and kMsgAcosOutOfRange beyond -1 to 1.
FunctionOutcome FnSin(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnCos(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnTan(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnAsin(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnAcos(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnAtan(const FunctionCall& call, ResultShape& shape);
// The direction of the vector (x = b, y = a) in degrees, from 0 up to 360.
FunctionOutcome FnAtan2(const FunctionCall& call, ResultShape& shape);

// abs; sqrt (kMsgSqrtOfNegative below 0); log and log10 (kMsgLogNotPositive, kMsgLog10NotPositive
// below 1e-12).
FunctionOutcome FnAbs(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnSqrt(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLog(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLog10(const FunctionCall& call, ResultShape& shape);

// round (halves away from zero), int and frac (toward zero, with a 1e-12 nudge outward).
FunctionOutcome FnRound(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnInt(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFrac(const FunctionCall& call, ResultShape& shape);

// Sign tests with the post's tolerance vtol: fsg1 "not below -vtol", fsg2 "not within vtol of 0",
// fsg3 0 / 1 / 2 for below, within and above.
FunctionOutcome FnFsg1(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFsg2(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFsg3(const FunctionCall& call, ResultShape& shape);

// Bits of the rounded 32-bit operands (xor, and, ior); not (a is exactly 0); good (a itself).
FunctionOutcome FnXor(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnAnd(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnIor(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnNot(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnGood(const FunctionCall& call, ResultShape& shape);

// Lookup table a at key b: flook the nearest key, frange the last key not above b, finc adds 1 to
// every row whose key is b (in the table). A table number that was never declared:
// kMsgLookupTableNotDeclared.
FunctionOutcome FnFlook(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFrange(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFinc(const FunctionCall& call, ResultShape& shape);

// Formats. fmtrnd: a's value rounded by a's format. no2str: a's current value rendered by its
// format (and left rounded). newfs: gives b format a when that format is declared. nwadrs: gives b
// the letters a (cut to 15 characters, in a as well). The operands that name a variable must be a
// variable, not a computed value (kMsgOperandNotVariable).
FunctionOutcome FnFmtrnd(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnNo2str(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnNewfs(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnNwadrs(const FunctionCall& call, ResultShape& shape);

// Texts. no2asc: the character of code a. plcval: the digit at place b of the number written in
// a (9999 when there is none). updstr: refreshes the selected string a. ucase, lcase, strlen.
// strstr: 1-based position of a in b, and st_str_ix / end_str_ix. brksps: moves text b from
// position a on into the result; a position outside 1 to the length of b moves nothing.
// scan: the number after label a in b (-9999 when there is none), and st_str_ix / end_str_ix.
FunctionOutcome FnNo2asc(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnPlcval(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnUpdstr(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnUcase(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLcase(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnStrstr(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnStrlen(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnBrksps(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnScan(const FunctionCall& call, ResultShape& shape);

// Variables by position, a places after the variable b: vlout / slout read it, vlin / slin make it
// receive the target at the end of the formula; outside the table nothing is assigned. rpar reads
// the first b words of text a as numbers into the target and the variables after it.
FunctionOutcome FnVlout(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVlin(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnSlout(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnSlin(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRpar(const FunctionCall& call, ResultShape& shape);

// Files and programs; each gives a status. Each writes out what the run's output files hold
// first, and only a failure of that stops the run (kMsgCannotWriteFile). rename, remove: 0 or -1.
// fexist: whether a can be read. fclose with a text: closes the output run file whose name holds
// it (0, or 1 when none is closed); fclose with a number closes that buffer.
// launch: runs program a (found along PATH, never through a shell) with the arguments b b and
// gives its exit code, -1 when it cannot be started or does not exit normally.
FunctionOutcome FnRename(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRemove(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFexist(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnFclose(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLaunch(const FunctionCall& call, ResultShape& shape);

// Shows a text (true) or the whole part of a number (false) on a cleared window and waits for a
// key.
FunctionOutcome FnMprint(const FunctionCall& call, ResultShape& shape);

// fprm and mmap compute nothing: the slot keeps what it held.
FunctionOutcome FnReserved(const FunctionCall& call, ResultShape& shape);

// wbuf and rbuf: a is the buffer number, b the record number's place. Nothing is assigned to
// the formula's target.
FunctionOutcome FnWbuf(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRbuf(const FunctionCall& call, ResultShape& shape);

}  // namespace wirerev
