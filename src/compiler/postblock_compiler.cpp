// Postblock compiler: bodies and their postlines ("if", "while" and "else" prefixes, output items,
// postblock formulas), the classification of items into tokens, and the bracket blocks, recorded
// in pass one and compiled after pass two.
#include "compiler/postblock_compiler.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

constexpr int kConditionLimit = 234;  // characters of an "if" or "while" condition
constexpr std::string_view kConditionTarget = "bool____result = ";
static_assert(kConditionTarget.size() + kConditionLimit < kLineSize,
              "a condition's formula must fit the line buffer it is compiled from");

constexpr int16_t kLiteralNone = 0;
constexpr int16_t kLiteralDouble = 2;  // the item buffer holds a text from double quotes
constexpr int16_t kLiteralSingle = 3;  // ... from single quotes
constexpr int kFirstQuestion = 1;
constexpr int kLastQuestion = kQuestionSlots - 1;

// What one CompileBody call carries from postline to postline.
struct Body {
  bool bracketMode = false;
  bool ifFlag = false;       // an "if" was compiled and no "else" has used it yet
  int16_t prefixLength = 0;  // characters an "if"/"while" prefix removed from the current line
};

enum class LineEnd : int8_t { kLineDone, kBlockClosed };

[[nodiscard]] bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}
[[nodiscard]] bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The unread rest of the current line.
[[nodiscard]] std::string_view Rest() {
  const LexerState& lx = gLexer;
  if (lx.position >= lx.length) return {};
  return {lx.line + lx.position, static_cast<size_t>(lx.length - lx.position)};
}

// True when `text` begins with `word` in any letter case; a blank in `word` also matches a tab.
[[nodiscard]] bool BeginsWith(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const bool same = word[i] == ' ' ? IsBlankChar(text[i]) : Lower(text[i]) == word[i];
    if (!same) return false;
  }
  return true;
}

// Index of the first `wanted` in `text` that is not inside a quoted text, or npos. A quoted text
// ends at its closing quote or at the end of the line.
[[nodiscard]] size_t FindOutsideQuotes(std::string_view text, char wanted) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == wanted) return at;
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, at + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      at = close;
    }
  }
  return std::string_view::npos;
}

// Replaces the current line with `text` (at most 254 characters) and rewinds to its start.
void SetLine(std::string_view text) {
  CopyText(gLexer.line, text);
  gLexer.length = static_cast<int16_t>(std::strlen(gLexer.line));
  gLexer.position = 0;
}

// ---- Item buffer ----
// The item under assembly lives in the lexer's name buffer, its text flag in the literal mode.

void ClearItem() {
  gLexer.nameBuffer[0] = '\0';
  gLexer.literalMode = kLiteralNone;
}

void AppendToItem(char c) {
  char* item = gLexer.nameBuffer;
  const size_t length = std::strlen(item);
  if (length + 1 < kNameBufferSize) {
    item[length] = c;
    item[length + 1] = '\0';
  }
}

// Appends the token of the item in the buffer, if there is one, and empties the buffer. An empty
// text ("") leaves the buffer empty and so adds nothing.
void FlushItem() {
  if (gLexer.nameBuffer[0] != '\0') AppendToken(ClassifyItem(gLexer.nameBuffer));
  ClearItem();
}

// ---- Postblock formulas ----

// local -> target "=" formula
// The formula runs from the position to `end` (the line's end, or a bracket block's "]").
void CompilePostblockFormula(int16_t end) {
  if (ReadTargetName()) {
    // ":" gives an initial value on a statement line; inside a postblock it is no target.
    ConClear();
    ConMessage(kMsgIllegalCharacter);
    ConChar(':');
    ConMessageLine(kMsgNotAllowedInTargetName);
    FatalAtPostLine();
  }
  char target[kNameBufferSize];
  CopyText(target, gLexer.nameBuffer);
  // A leading digit would make the target a character item: a new text, not a variable.
  if (IsDigitChar(target[0])) StopAtPostLine(kMsgPostblockTargetKind);
  gLexer.literalMode = kLiteralNone;
  const Token token = ClassifyItem(target);
  if (token.idtyp != kIdNumeric && token.idtyp != kIdPrevious && token.idtyp != kIdString) {
    StopAtPostLine(kMsgPostblockTargetKind);
  }
  if (token.idtyp == kIdNumeric && gPost.VR[kNewglobal] == 1.0 && gPost.FMLX[token.index] != 0) {
    ConClear();
    ConMessage(kMsgCannotAssignTo);
    ConText(target);
    ConMessage(kMsgHasGlobalFormula);
    ConMessageLine(kMsgNotWhileNewglobal);
    FatalAtPostLine();
  }
  AppendToken(kIdOperator, kOpLocal);
  AppendToken(token);

  const int16_t from = gLexer.position < end ? gLexer.position : end;
  char formula[kLineSize];
  CopyText(formula, std::string_view(gLexer.line + from, static_cast<size_t>(end - from)));
  // The name buffer still holds the target, after which the formula's constants are named.
  CompileFormula(formula, token.idtyp);
  gLexer.position = end;
}

// cond -> {character} ","   blanks dropped; a "," inside parentheses belongs to the condition;
//                           the condition may go on over following lines that begin with a blank
// Compiles "bool____result = " and the condition as a postblock formula, then makes the current
// line what follows the comma, remembering how many characters went before it.
void CompileCondition(int16_t from, Body& body) {
  LexerState& lx = gLexer;
  char condition[kConditionLimit + 1];
  int length = 0;
  int depth = 0;
  int16_t at = from;
  for (;;) {
    if (at >= lx.length) {
      ReadLine();
      if (lx.length == 0 || !IsBlankChar(lx.line[0])) StopAtPostLine(kMsgConditionNotFinished);
      at = 0;
      continue;
    }
    const char c = lx.line[at++];
    if (IsBlankChar(c)) continue;
    if (c == ',' && depth <= 0) break;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (length == kConditionLimit) StopAtPostLine(kMsgConditionTooLong);
    condition[length++] = c;
  }

  char rest[kLineSize];
  CopyText(rest, std::string_view(lx.line + at, static_cast<size_t>(lx.length - at)));
  body.prefixLength = at;

  char formula[kLineSize];
  CopyText(formula, kConditionTarget);
  AppendText(formula, std::string_view(condition, static_cast<size_t>(length)));
  SetLine(formula);
  CompilePostblockFormula(lx.length);
  SetLine(rest);
}

// Where the postblock formula in the rest of the line ends, or -1 when the rest is items. A
// formula needs an "=" after its target; a text or a "[" before the first "=" makes items (the "="
// belongs to the text or to the block), and so does a "[" anywhere in a named postblock's line
// without texts (the block holds the formula). In a bracket block the formula ends at the block's
// "]"; a "]" inside a text does not count.
[[nodiscard]] int16_t FormulaEnd(const Body& body) {
  constexpr size_t npos = std::string_view::npos;
  const std::string_view rest = Rest();
  size_t end = rest.size();
  if (body.bracketMode) {
    const size_t close = FindOutsideQuotes(rest, ']');
    if (close != npos) end = close;
  }
  const std::string_view part = rest.substr(0, end);
  const size_t equals = part.find('=');
  if (equals == npos) return -1;
  if (part.find_first_of("\"[") < equals) return -1;
  if (!body.bracketMode && rest.find('"') == npos && rest.find('[') != npos) return -1;
  return static_cast<int16_t>(gLexer.position + static_cast<int16_t>(end));
}

// ---- Items ----

// text -> '"' {character} ['"'] | "'" {character} ["'"]
// The position is just after the opening quote. The text keeps its case, ends at the closing
// quote or at the end of the line, and is cut to 80 characters; it replaces the item buffer.
void ScanQuotedItem(char quote) {
  LexerState& lx = gLexer;
  char text[kTextSize];
  int length = 0;
  while (lx.position < lx.length && lx.line[lx.position] != quote) {
    SetChar(lx.line[lx.position++]);
    if (length < kTextSize - 1) text[length++] = lx.current;
  }
  if (lx.position < lx.length) ++lx.position;  // the closing quote
  text[length] = '\0';
  CopyText(lx.nameBuffer, text);
  lx.literalMode = quote == '"' ? kLiteralDouble : kLiteralSingle;
}

// "p__N:L", the postblock of bracket block N that starts on line L.
void BracketName(int16_t number, int16_t line, char (&name)[kNameSize]) {
  std::snprintf(name, sizeof name, "p__%d:%d", static_cast<int>(number), static_cast<int>(line));
}

// A "[" in pass two, at column `column` of the current line: the item becomes the call of the
// block recorded for it, and the scan jumps past the block's "]", possibly on a later line.
void CallBracket(int16_t column, Body& body) {
  const PostTables& p = gPost;
  LexerState& lx = gLexer;
  const int16_t fileColumn = static_cast<int16_t>(column + body.prefixLength);
  int16_t found = -1;
  for (int16_t r = 0; r <= p.lastBracket; ++r) {
    if (p.brackets[r].startPosition == lx.linePosition && p.brackets[r].startColumn == fileColumn) {
      found = r;
      break;
    }
  }
  if (found < 0) StopAtPostLine(kMsgOperatorWhereValueExpected);

  const BracketSpan span = p.brackets[found];
  char name[kNameSize];
  BracketName(found, span.startLine, name);
  CopyText(lx.nameBuffer, name);
  lx.literalMode = kLiteralNone;

  ReReadLineAt(span.endPosition, span.endLine);
  lx.position = static_cast<int16_t>(span.endColumn + 1);
  body.prefixLength = 0;  // the line is now as read from the file
}

// items -> [item] {"," [item]}   item -> {character} | text | "[" block "]"
// Scans the rest of the line; blanks are ignored. The line's last item ends the postline (9999);
// a line that ends with "," or holds no item leaves the postline open for the next line. In a
// bracket block, "]" ends the postline and the block.
LineEnd CompileItems(Body& body) {
  LexerState& lx = gLexer;
  while (lx.position < lx.length) {
    const int16_t column = lx.position;
    const char raw = lx.line[lx.position++];
    SetCharLower(raw);
    const char c = lx.current;
    if (c == '"' || c == '\'') {
      ScanQuotedItem(c);
    } else if (c == ',') {
      FlushItem();
    } else if (c == '[') {
      CallBracket(column, body);
    } else if (c == ']' && body.bracketMode) {
      FlushItem();
      AppendToken(kIdEndOfLine, 0);
      AppendToken(kIdEndOfBlock, 0);
      return LineEnd::kBlockClosed;
    } else if (lx.currentClass != kClassBlank) {
      AppendToItem(c);
    }
  }
  if (lx.nameBuffer[0] != '\0') {
    FlushItem();
    AppendToken(kIdEndOfLine, 0);
  }
  ClearItem();
  return LineEnd::kLineDone;
}

// postline -> ["if " cond "," | "while " cond "," | "else" [","]] (local | items)
LineEnd CompilePostline(Body& body) {
  LexerState& lx = gLexer;
  ClearItem();
  SkipBlanks();
  const std::string_view rest = Rest();
  if (BeginsWith(rest, kIfPrefix)) {
    AppendToken(kIdIf, 0);
    body.ifFlag = true;
    CompileCondition(static_cast<int16_t>(lx.position + kIfPrefix.size()), body);
  } else if (BeginsWith(rest, kWhilePrefix)) {
    AppendToken(kIdWhile, 0);
    CompileCondition(static_cast<int16_t>(lx.position + kWhilePrefix.size()), body);
  } else if (body.ifFlag && BeginsWith(rest, kElseWord)) {
    // Without a "," the postline goes on right after the word.
    const size_t comma = rest.find(',');
    const size_t skipped = comma == std::string_view::npos ? kElseWord.size() : comma + 1;
    lx.position = static_cast<int16_t>(lx.position + skipped);
    AppendToken(kIdElse, 0);
    body.ifFlag = false;
  }

  // A condition's or formula's scan leaves its last name in the buffer that holds the items.
  ClearItem();
  const int16_t formulaEnd = FormulaEnd(body);
  if (formulaEnd >= 0) {
    CompilePostblockFormula(formulaEnd);
    ClearItem();
  }
  return CompileItems(body);
}

// Scans from just after a "[" for its matching "]", over following lines as needed, skipping
// quoted texts, and stores where it is. The end of the file first: kMsgArgumentOrBracketNotClosed.
void FindMatchingBracket(BracketSpan& span) {
  LexerState& lx = gLexer;
  int depth = 1;
  int16_t at = static_cast<int16_t>(lx.position + 1);
  for (;;) {
    while (at < lx.length) {
      const char c = lx.line[at];
      if (c == '"' || c == '\'') {
        const std::string_view tail(lx.line + at + 1, static_cast<size_t>(lx.length - at - 1));
        const size_t close = tail.find(c);
        at = close == std::string_view::npos ? lx.length : static_cast<int16_t>(at + 1 + close + 1);
        continue;
      }
      if (c == '[') ++depth;
      if (c == ']' && --depth == 0) {
        span.endPosition = lx.linePosition;
        span.endColumn = at;
        span.endLine = lx.lineNumber;
        return;
      }
      ++at;
    }
    ReadLine();
    if (lx.length == 0) StopAtPostLine(kMsgArgumentOrBracketNotClosed);
    at = 0;
  }
}

}  // namespace

void CompileBody(bool bracketMode) {
  Body body;
  body.bracketMode = bracketMode;
  for (;;) {
    if (CompilePostline(body) == LineEnd::kBlockClosed) return;
    ReadLine();
    body.prefixLength = 0;
    if (gLexer.length == 0 || !IsBlankChar(gLexer.line[0])) break;
  }
  AppendToken(kIdEndOfBlock, 0);
}

void RecordBracket() {
  LexerState& lx = gLexer;
  BracketSpan span{};
  span.startPosition = lx.linePosition;
  span.startColumn = lx.position;
  span.startLine = lx.lineNumber;

  char name[kNameSize];
  BracketName(static_cast<int16_t>(gPost.lastBracket + 1), span.startLine, name);
  AddPostblock(name);
  FindMatchingBracket(span);
  AddBracketSpan(span);

  ReReadLineAt(span.startPosition, span.startLine);
  lx.position = static_cast<int16_t>(span.startColumn + 1);
}

void CompileBrackets() {
  for (int16_t r = 0; r <= gPost.lastBracket; ++r) {
    const BracketSpan span = gPost.brackets[r];
    char name[kNameSize];
    BracketName(r, span.startLine, name);
    SetErrorContext(name);
    const int16_t block = FindPostblock(name);
    if (block < 0) StopAtPostLine(kMsgPostblockTableFull);
    if (gPost.PXLIST[block] != 0) StopAtPostLineNaming(kMsgPostblockDefinedTwice, name);
    gPost.PXLIST[block] = gPost.ptxin;

    ReReadLineAt(span.startPosition, span.startLine);
    gLexer.position = static_cast<int16_t>(span.startColumn + 1);
    SkipBlanks();
    CompileBody(true);
  }
}

Token ClassifyItem(const char* text) {
  const std::string_view item(text);

  // 1. A pending text.
  if (gLexer.literalMode == kLiteralDouble || gLexer.literalMode == kLiteralSingle) {
    const int16_t idtyp = gLexer.literalMode == kLiteralDouble ? kIdString : kIdQuotedText;
    gLexer.literalMode = kLiteralNone;
    return {idtyp, AddLiteralString(text)};
  }

  // 2. A question: q and its number.
  if (item.size() >= 2 && item[0] == 'q' && IsDigitChar(item[1])) {
    int number = 0;
    for (size_t i = 1; i < item.size() && IsDigitChar(item[i]); ++i) {
      number = number * 10 + (item[i] - '0');
      if (number > kLastQuestion) break;  // saturate: a long run of digits must not wrap
    }
    // The question table has slots 1 to 20 only; any other number would be asked from outside it.
    if (number < kFirstQuestion || number > kLastQuestion) StopAtPostLine(kMsgQuestionItemRange);
    return {kIdQuestion, static_cast<int16_t>(number)};
  }

  // 3. A previous value.
  if (item.size() > kPreviousPrefix.size() && item.starts_with(kPreviousPrefix)) {
    const int16_t index = FindNumeric(text + kPreviousPrefix.size());
    if (index < 0) StopAtPostLineNaming(kMsgPreviousValueName, text, kMsgIsNotDeclared);
    return {kIdPrevious, index};
  }

  // 4. A character given by its code.
  if (IsDigitChar(item.empty() ? '\0' : item[0])) return {kIdString, AddCharacterString(text)};

  // 5. A modifier on a variable.
  const char first = item.empty() ? '\0' : item[0];
  if (first == '!' || first == '*' || first == '@' || first == '`' || first == '~') {
    const char* name = text + 1;
    if (name[0] == 's') {
      const int16_t index = FindString(name);
      if (index >= 0) {
        if (first == '!' || first == '@') StopAtPostLine(kMsgModifierOnString);
        const int16_t idtyp =
            first == '*' ? kIdForcedString : (first == '`' ? kIdBackquoteString : kIdTildeString);
        return {idtyp, index};
      }
    }
    if (FindPostblock(name) >= 0) StopAtPostLine(kMsgModifierOnPostblock);
    const int16_t index = FindNumeric(name);
    if (index >= 0) {
      switch (first) {
        case '!':
          return {kIdUpdateOnly, index};
        case '*':
          return {kIdForcedNumeric, index};
        case '@':
          return {kIdAtItem, index};
        case '`':
          return {kIdBackquoteNumeric, index};
        default:
          return {kIdTildeNumeric, index};
      }
    }
  }

  // 6. A keyword, a postblock call or a string, by the first letter.
  int16_t index = -1;
  if (first == 'f' && (index = FindKeyword(text)) >= 0) return {kIdKeyword, index};
  if (first == 'p' && (index = FindPostblock(text)) >= 0) return {kIdPostblock, index};
  if (first == 's' && (index = FindString(text)) >= 0) return {kIdString, index};

  // 7. A numeric variable.
  index = FindNumeric(text);
  if (index < 0) StopAtPostLineNaming(kMsgUnknownName, text);
  return {kIdNumeric, index};
}

}  // namespace wirerev
