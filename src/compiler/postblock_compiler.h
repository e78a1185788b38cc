// The postblock compiler: postblock bodies, their postlines with "if", "while" and "else"
// prefixes, output items and postblock formulas, and the bracket blocks "[ ... ]" of postlines.
#pragma once

#include <string_view>

#include "post/tokens.h"

namespace wirerev {

// The words that open a postline, matched in any letter case: a condition for the rest of the
// line, each with the blank that must follow it, and the other branch of the last "if".
inline constexpr std::string_view kIfPrefix = "if ";
inline constexpr std::string_view kWhilePrefix = "while ";
inline constexpr std::string_view kElseWord = "else";

// body -> postline {postline} (30000)
// Compiles postlines from the lexer's current position until the body ends (a line that does not
// begin with a blank, the end of the file, or in a bracket block its "]"), then appends
// (30000, 0). The caller has set the postblock's PXLIST to ptxin and skipped blanks. A named body
// leaves the first line it did not use current at position 0 (empty at the end of the file).
// Texts in quotes longer than 80 characters are cut to 80.
void CompileBody(bool bracketMode);

// Pass one, on a "[" outside quotes at the lexer's position in a postline: records its span up
// to the matching "]" (kMsgArgumentOrBracketNotClosed when the file ends first) and adds the
// postblock "p__N:L" for it. Leaves the lexer on the "[" line again, position just after the "[".
void RecordBracket();

// After pass two: compiles every recorded bracket block in record order, each named in the
// ErrorContext while it compiles (kMsgPostblockTableFull when its postblock is missing,
// kMsgPostblockDefinedTwice when it has a body).
void CompileBrackets();

// The token of one output item or formula target held in `text` (lower case). When the lexer's
// literal mode marks a pending quoted text, the text becomes a new "s__" string and the mode is
// cleared. Stops the compile when the item is no known name (kMsgUnknownName), a prv_ name without
// its variable (kMsgPreviousValueName), a modifier that does not fit (kMsgModifierOnString,
// kMsgModifierOnPostblock), or a question other than q1 to q20 (kMsgQuestionItemRange).
Token ClassifyItem(const char* text);

}  // namespace wirerev
