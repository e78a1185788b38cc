// Formula compiler: the scanner that turns a formula text into a short token list, and the
// precedence compiler that emits the list as four-token operations into the token stream.
#include "compiler/formula_compiler.h"

#include <charconv>

#include "base/console.h"
#include "base/fatal.h"
#include "base/string_utils.h"
#include "compiler/lexer.h"
#include "interp/function_table.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

constexpr int kNameCut = 15;  // characters of a name or a number that count

constexpr std::string_view kConstantPrefix = "v__";

// wbuf and rbuf assign nothing to their target (they move records between it and a buffer), so a
// formula ending in them fits a target of either kind.
constexpr int16_t kOpWbuf = FunctionIndex("wbuf");
constexpr int16_t kOpRbuf = FunctionIndex("rbuf");
static_assert(kOpWbuf > 0 && kOpRbuf > 0);

constexpr Token kEndOfList{-1, -1};

[[nodiscard]] bool IsTextToken(Token t) {
  return t.idtyp == kIdString || t.idtyp == kIdStringResult;
}
[[nodiscard]] bool IsResultToken(Token t) {
  return t.idtyp == kIdRealResult || t.idtyp == kIdStringResult;
}
[[nodiscard]] bool IsOperatorToken(Token t, int16_t op) {
  return t.idtyp == kIdOperator && t.index == op;
}
[[nodiscard]] bool IsEnd(Token t) {
  return t.idtyp == kEndOfList.idtyp;
}
// The operators that stand between two operands: 1 to 5 and 7 to 14.
[[nodiscard]] bool IsInfix(Token t) {
  return t.idtyp == kIdOperator && t.index >= kOpAdd && t.index <= kOpOr &&
         t.index != kOpUnaryMinus;
}

// Makes `c` the current character, lowered, and returns its class; an illegal one stops the
// compile.
int ClassOf(char c) {
  SetCharLower(c);
  return gLexer.currentClass;
}

// A constant is always a variable of its own, even when an earlier constant got the same name, so
// that no two constants share a value.
int16_t AppendConstant(double value) {
  Name name = "";
  CopyText(name, kConstantPrefix);
  AppendText(name, gLexer.nameBuffer);
  const int16_t index = AddNumeric(name);
  gPost.VR[index] = value;
  return index;
}

// One formula on its way through the compiler: the scan list with its read position, the result
// counter, and the last operation emitted (whose result is the formula's value).
struct Compilation {
  Token list[kFormulaTokens + 1] = {};
  int count = 0;
  int next = 0;
  int16_t results = 0;
  int16_t lastOperator = -1;
  Token lastResult = kEndOfList;

  Compilation() { list[0] = kEndOfList; }

  void Add(Token t) {
    if (count == kFormulaTokens) StopAtPostLine(kMsgFormulaTooManyItems);
    list[count++] = t;
    list[count] = kEndOfList;
  }
  // The next token; the end of the list is never consumed.
  Token Take() {
    const Token t = list[next];
    if (!IsEnd(t)) ++next;
    return t;
  }
};

// ---- Scanning ----

// number -> digit-or-point {digit | point | blank}; `at` is its first digit or point.
size_t ScanNumber(std::string_view text, size_t at, bool negative, Compilation& c) {
  char digits[kNameCut + 2] = "";
  int length = 0;
  if (negative) digits[length++] = '-';
  int counted = 0;
  for (; at < text.size(); ++at) {
    const int cls = ClassOf(text[at]);
    if (cls == kClassDigit || cls == kClassPoint) {
      if (counted < kNameCut) {
        digits[length++] = text[at];
        ++counted;
      }
    } else if (cls != kClassBlank) {
      break;
    }
  }
  // The longest number at the start of the text counts; "." alone or a second point ends it.
  double value = 0.0;
  std::from_chars(digits, digits + length, value);
  if (value == 0.0) value = 0.0;  // no negative zero from "-0"
  c.Add({kIdNumeric, AppendConstant(value)});
  return at;
}

// name -> letter {letter | digit | "_" | point | blank} ["("]; `at` is its first letter.
size_t ScanName(std::string_view text, size_t at, Compilation& c) {
  char* name = gLexer.nameBuffer;
  int length = 0;
  for (; at < text.size(); ++at) {
    const int cls = ClassOf(text[at]);
    if (cls == kClassUpper || cls == kClassLower || cls == kClassDigit || cls == kClassPoint) {
      if (length < kNameCut) name[length++] = gLexer.current;
    } else if (cls != kClassBlank) {
      break;
    }
  }
  name[length] = '\0';

  if (at < text.size() && text[at] == '(') {
    const int16_t function = FunctionIndex(name);
    if (function < 0)
      StopAtPostLineNaming(kMsgUnknownFunction, name, kMsgNameBeforeParenNotFunction);
    c.Add({kIdOperator, function});
    return at;
  }
  const std::string_view word(name, static_cast<size_t>(length));
  if (word.starts_with(kPreviousPrefix)) {
    const int16_t index = FindNumeric(name + kPreviousPrefix.size());
    if (index < 0) StopAtPostLineNaming(kMsgPreviousValueName, name, kMsgIsNotDeclared);
    c.Add({kIdPrevious, index});
    return at;
  }
  int16_t index = FindNumeric(name);
  if (index >= 0) {
    c.Add({kIdNumeric, index});
    return at;
  }
  index = FindString(name);
  if (index < 0) StopAtPostLineNaming(kMsgUnknownName, name);
  c.Add({kIdString, index});
  return at;
}

// text -> '"' {character} ['"']; `at` is just after the opening quote. The text keeps its case.
size_t ScanText(std::string_view text, size_t at, Compilation& c) {
  char* value = gLexer.nameBuffer;
  int length = 0;
  for (; at < text.size() && text[at] != '"'; ++at) {
    SetChar(text[at]);  // a text keeps its case
    if (length < kTextSize - 1) value[length++] = gLexer.current;
  }
  value[length] = '\0';
  if (at < text.size()) ++at;  // the closing quote
  c.Add({kIdString, AddLiteralString(value)});
  return at;
}

// A "-" directly followed by a digit or a point is a negative number when it opens the formula or
// directly follows "(" or ",".
[[nodiscard]] bool StartsNegativeNumber(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return false;
  const int next = kCharClasses[static_cast<unsigned char>(text[at + 1])];
  if (next != kClassDigit && next != kClassPoint) return false;
  return at == 0 || text[at - 1] == '(' || text[at - 1] == ',';
}

// The characters that are an operator, a parenthesis or a comma whatever follows them.
struct SingleCharacterOperator {
  CharClass cls;
  int16_t op;
};
constexpr SingleCharacterOperator kSingleCharacterOperators[] = {
    {kClassOpen, kOpOpenParen}, {kClassClose, kOpCloseParen}, {kClassComma, kOpComma},
    {kClassStar, kOpMultiply},  {kClassPlus, kOpAdd},         {kClassSlash, kOpDivide},
    {kClassCaret, kOpPower},    {kClassAmpersand, kOpAnd},    {kClassBar, kOpOr},
    {kClassEquals, kOpEqual},  // a single "=" compares: a formula assigns nothing inside
};

[[nodiscard]] int16_t SingleCharacterOperatorOf(int cls) {
  for (const SingleCharacterOperator& s : kSingleCharacterOperators) {
    if (s.cls == cls) return s.op;
  }
  return -1;
}

void ScanFormula(std::string_view text, Compilation& c) {
  size_t at = 0;
  while (at < text.size()) {
    const char ch = text[at];
    const int cls = ClassOf(ch);
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (const int16_t op = SingleCharacterOperatorOf(cls); op >= 0) {
      c.Add({kIdOperator, op});
      ++at;
      continue;
    }
    switch (cls) {
      case kClassBlank:
      case kClassSingleQuote:
        ++at;
        break;
      case kClassGreater:
        c.Add({kIdOperator, next == '=' ? kOpGreaterEqual : kOpGreater});
        at += next == '=' ? 2 : 1;
        break;
      case kClassLess:
        c.Add({kIdOperator, next == '=' ? kOpLessEqual : next == '>' ? kOpNotEqual : kOpLess});
        at += next == '=' || next == '>' ? 2 : 1;
        break;
      case kClassMinus:
        if (StartsNegativeNumber(text, at)) {
          at = ScanNumber(text, at + 1, true, c);
        } else {
          c.Add({kIdOperator, kOpSubtract});
          ++at;
        }
        break;
      case kClassDigit:
      case kClassPoint:
        at = ScanNumber(text, at, false, c);
        break;
      case kClassUpper:
      case kClassLower:
        at = ScanName(text, at, c);
        break;
      case kClassDoubleQuote:
        at = ScanText(text, at + 1, c);
        break;
      default:
        StopWithChar(kMsgIllegalCharacter, ch);
    }
  }
}

// ---- Compiling ----

// Appends one operation and returns its result token.
Token Emit(Compilation& c, int16_t op, Token a, Token b, bool textResult) {
  if (c.results >= kFormulaOperations) StopAtPostLine(kMsgFormulaTooManyOperations);
  if (textResult && c.results >= kFormulaTextOperations) StopAtPostLine(kMsgTextResultTooLate);
  const Token result{textResult ? kIdStringResult : kIdRealResult, c.results};
  ++c.results;
  AppendToken(kIdOperator, op);
  AppendToken(a);
  AppendToken(b);
  AppendToken(result);
  c.lastOperator = op;
  c.lastResult = result;
  return result;
}

Token CompileLevel(Compilation& c, Token& end);

// call -> function "(" level ("," level | ")"); the operand count decides which.
Token CompileCall(Compilation& c, const FunctionRow& function) {
  if (!IsOperatorToken(c.Take(), kOpOpenParen)) StopAtPostLine(kMsgCommaWhereValueExpected);
  Token end{};
  const Token first = CompileLevel(c, end);
  Token second = first;
  if (function.operands == 2) {
    if (!IsOperatorToken(end, kOpComma)) StopAtPostLine(kMsgSecondArgumentNeedsComma);
    second = CompileLevel(c, end);  // whatever ended the second argument is not examined
  } else if (!IsOperatorToken(end, kOpCloseParen)) {
    StopAtPostLine(kMsgArgumentOrBracketNotClosed);
  }
  return Emit(c, function.op, first, second, function.kinds.result == OperandKind::kText);
}

// operand -> {"-"} (variable | "(" level | call). A negated operand is emitted at once as unary
// minus, so it binds tighter than every infix operator. The end of the list where an operand is
// expected (a formula that ends in an operator, "(" or ",") stops the compile.
Token ReadOperand(Compilation& c) {
  bool negated = false;
  Token operand{};
  for (;;) {
    const Token t = c.Take();
    if (IsEnd(t)) StopAtPostLine(kMsgFormulaEndsBeforeValue);
    if (t.idtyp == kIdNumeric || t.idtyp == kIdString || t.idtyp == kIdPrevious) {
      operand = t;
      break;
    }
    if (IsOperatorToken(t, kOpOpenParen)) {
      Token end{};
      operand = CompileLevel(c, end);
      break;
    }
    if (const FunctionRow* function = t.idtyp == kIdOperator ? FindFunction(t.index) : nullptr) {
      operand = CompileCall(c, *function);
      break;
    }
    if (IsOperatorToken(t, kOpSubtract)) {
      negated = true;
      continue;
    }
    if (IsOperatorToken(t, kOpCloseParen)) StopAtPostLine(kMsgParenWhereValueExpected);
    if (IsOperatorToken(t, kOpComma)) StopAtPostLine(kMsgCommaWhereValueExpected);
    StopAtPostLine(kMsgOperatorWhereValueExpected);
  }
  if (negated) operand = Emit(c, kOpUnaryMinus, operand, operand, false);
  return operand;
}

// Precedence groups, tightest first; within a group operators associate to the left.
struct PrecedenceGroup {
  int16_t low, high;
};
constexpr PrecedenceGroup kPrecedence[] = {
    {kOpPower, kOpPower},      {kOpMultiply, kOpDivide}, {kOpAdd, kOpSubtract},
    {kOpGreater, kOpNotEqual}, {kOpAnd, kOpOr},
};

// Reduces `work` (operand {operator operand}) to its single value, emitting one operation for
// every operator.
void Reduce(Compilation& c, Token* work, int& count) {
  for (const PrecedenceGroup& group : kPrecedence) {
    int at = 1;
    while (at < count) {
      const int16_t op = work[at].index;
      if (op < group.low || op > group.high) {
        at += 2;
        continue;
      }
      const Token left = work[at - 1];
      const bool text = op == kOpAdd && IsTextToken(left);
      work[at - 1] = Emit(c, op, left, work[at + 1], text);
      for (int k = at; k + 2 < count; ++k) work[k] = work[k + 2];
      count -= 2;
    }
  }
}

// level -> operand {infix operand} (")" | "," | end). The ")" or "," is consumed and handed back
// in `end`.
Token CompileLevel(Compilation& c, Token& end) {
  // Every entry stands for at least one token of the list, so the list's size bounds it.
  Token work[kFormulaTokens + 1];
  int count = 0;
  for (;;) {
    work[count++] = ReadOperand(c);
    const Token t = c.Take();
    if (IsInfix(t)) {
      work[count++] = t;
      continue;
    }
    if (IsEnd(t) || IsOperatorToken(t, kOpCloseParen) || IsOperatorToken(t, kOpComma)) {
      end = t;
      break;
    }
    StopAtPostLine(kMsgOperatorExpectedAfterValue);
  }
  Reduce(c, work, count);
  return work[0];
}

// The formula's value must fit its target: a text goes to a string variable, a number to a
// numeric one (else the assignment would land in the variable of the other kind with that index).
void CheckTargetKind(const Compilation& c, int16_t targetIdtyp) {
  if (c.lastOperator == kOpWbuf || c.lastOperator == kOpRbuf) return;
  const bool textTarget = targetIdtyp == kIdString;
  const bool textResult = c.lastResult.idtyp == kIdStringResult;
  if (textResult && !textTarget) StopAtPostLine(kMsgTextIntoNumeric);
  if (!textResult && textTarget) StopAtPostLine(kMsgNumberIntoString);
}

}  // namespace

void CompileFormula(std::string_view text, int16_t targetIdtyp) {
  Compilation c;
  ScanFormula(text, c);
  if (c.count == 0) StopAtPostLine(kMsgEmptyFormula);

  Token end{};
  Token value = CompileLevel(c, end);  // a ")" or "," that ends the top level ends the formula
  if (!IsResultToken(value)) value = Emit(c, kOpCopy, value, value, IsTextToken(value));
  CheckTargetKind(c, targetIdtyp);
  AppendToken(kIdEndOfLine, 0);
}

}  // namespace wirerev
