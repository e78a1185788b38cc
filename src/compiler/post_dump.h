// A readable listing of a compiled post: what a post writer needs to see of the tables, and every
// postblock and formula as the tokens it compiled to.
#pragma once

#include <cstdio>
#include <string>

#include "post/tokens.h"

namespace wirerev {

// One token as kind:index:name, e.g. "num:0:x", "str:40:\"G90\"", "call:35:pmove", "op:1:+",
// "res:0", or ";" and "end" for the ends of a postline and a postblock.
std::string TokenText(Token token);

// The counts of a compiled post on one line: variables, strings, postblocks, tokens.
void SummarizePost(FILE* out, const char* postName);

// Variables with letters, formats, values or formulas; strings; formats; string, user and
// lookup tables; pattern addresses; questions; buffers; then every postblock, a postline a line.
void DumpPost(FILE* out);

}  // namespace wirerev
