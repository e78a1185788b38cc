// The declarations of a post: formats, variable formats and pattern addresses, string variables,
// global formulas and initial values, lookup tables, buffers, string selections, questions and
// their answers, string tables and user tables. The passes call one function per declaration with
// the lexer just past the statement's first word (or anywhere on the line for a formula line and
// an answer line); each stops the compile at the current post line when the declaration is wrong.
// A declaration that reads lines ahead leaves position 0 on the first line it did not use.
#pragma once

#include <cstdint>

namespace wirerev {

enum class Pass : int8_t { kOne, kTwo };

// fs and fs2 (pass one): replaces the format. A second set not given is a copy of the first.
void CompileFs(bool twoSets);

// fmt: pass one declares the variable; pass two gives it its letters (15 kept) and its format
// (which must have digits in both sets), and a pattern address when the letters hold "@".
void CompileFmt(Pass pass);

// A string variable's line: pass one declares a user string once and sets the value (from this
// line or from a next one that begins with a blank); pass two steps over the same lines, so that a
// value on the next line is not compiled again as a statement.
void CompileStringVariable(Pass pass);

// A line with "=" (global formula) or ":" (initial value): pass one declares the variable. Pass
// two compiles the global formula into the stream, or evaluates the initial value at once and
// leaves neither tokens nor constants behind; an initial value of x, y or z is also the previous
// value of xnci, ynci or znci.
void CompileGlobalFormula(Pass pass);

// flktbl: pass one stores the table, whose rows must stand one to a line; pass two skips them.
void CompileFlktbl(Pass pass);

// fbuf (pass one): mode, width and load flag of a buffer.
void CompileFbuf();

// fstrsel (pass two): the target string's selection among the strings after the first one.
void CompileFstrsel();

// fq (pass two): question slot with its item and prompt; the prompt's //name// references must
// name declared variables.
void CompileFq();

// A line that begins with a digit (pass two): the answer to a question, stored in "sq<number>"
// when that string exists.
void CompileQuestionAnswer();

// fstrtbl and fusertbl (pass two): the NC reader's string table and user table.
void CompileFstrtbl();
void CompileFusertbl();

}  // namespace wirerev
