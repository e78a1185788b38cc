// A readable listing of a compiled post: what a post writer needs to see of the tables, and every
// postblock and formula as the tokens it compiled to (interp/token_printer.h).
#pragma once

#include <cstdio>

namespace wirerev {

// The counts of a compiled post on one line: variables, strings, postblocks, tokens.
void SummarizePost(FILE* out, const char* postName);

// Variables with letters, formats, values or formulas; strings; formats; string, user and
// lookup tables; pattern addresses; questions; buffers; then every postblock, a postline a line.
void DumpPost(FILE* out);

}  // namespace wirerev
