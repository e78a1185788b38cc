// The token printer: names from the post tables, operator words from the token tables and the
// function table.
#include "interp/token_printer.h"

#include <charconv>
#include <cstring>

#include "interp/function_table.h"
#include "post/post_tables.h"

namespace wirerev {

// Builds the text shown for tokens and numbers. StreamText walks the shared token stream in gPost
// and passes each token to TokenText, which switches on its idtyp and joins kind, index and name
// through Field. The name helpers read the gPost tables at the time of the call, so the tables
// must be set up first. Each of them tests the index before using it, so a token with a bad index
// still prints.
std::string NumberText(double value) {
  char text[32];
  // Without a precision, to_chars gives the shortest text that round-trips, at most 24 characters
  // for a double, so the buffer is large enough. It writes no terminating null, which is why the
  // string ends at done.ptr.
  const auto done = std::to_chars(text, text + sizeof text, value);
  return std::string(text, done.ptr);
}

std::string NumericName(int16_t i) {
  return i >= 0 && i < gPost.vn ? std::string(gPost.varName[i]) : std::string("?");
}

namespace {

std::string StringName(int16_t i) {
  if (i < 0 || i >= gPost.Sn) return "?";
  // The prefix marks a literal, whose text says more than its name. Quotes inside the text are not
  // escaped.
  if (std::strncmp(gPost.strName[i], "s__", 3) == 0) {
    return "\"" + std::string(gPost.strValue[i]) + "\"";
  }
  return gPost.strName[i];
}

std::string PostblockName(int16_t i) {
  return i >= 0 && i < gPost.postblockCount ? std::string(gPost.postblockName[i])
                                            : std::string("?");
}

// The copy and unary minus are caught first because they print as names rather than token words.
// The null test matters because Field takes a std::string, which must not be built from a null
// pointer.
const char* OperatorName(int16_t i) {
  if (i == kOpCopy) return "copy";
  if (i == kOpUnaryMinus) return "neg";
  if (i >= kOpFirstFunction && i <= kOpLastFunction) return FunctionWord(i);
  const char* word = OperatorWord(i);
  return word != nullptr ? word : "?";
}

// An empty name also drops the second colon, so slot 3 of the real results gives "res:3".
std::string Field(const char* kind, int16_t index, const std::string& name) {
  return std::string(kind) + ":" + std::to_string(index) + (name.empty() ? "" : ":" + name);
}

}  // namespace

std::string TokenText(Token t) {
  const int16_t i = t.index;
  switch (t.idtyp) {
    case kIdNumeric: {
      std::string name = NumericName(i);
      // A negative index cannot reach VR here: NumericName has turned it into "?", which fails the
      // prefix test.
      if (name.starts_with("v__") && i < gPost.vn) name += "=" + NumberText(gPost.VR[i]);
      return Field("num", i, name);
    }
    case kIdString:
      return Field("str", i, StringName(i));
    case kIdPostblock:
      return Field("call", i, PostblockName(i));
    case kIdIf:
      return "if";
    case kIdWhile:
      return "while";
    case kIdElse:
      return "else";
    case kIdKeyword:
      return Field("kw", i, i >= 0 && i < kKeywordCount ? kKeywordTable[i] : "?");
    case kIdOperator:
      return Field("op", i, OperatorName(i));
    case kIdPrevious:
      return Field("prv", i, NumericName(i));
    case kIdForcedNumeric:
      return Field("num*", i, NumericName(i));
    case kIdForcedString:
      return Field("str*", i, StringName(i));
    case kIdUpdateOnly:
      return Field("num!", i, NumericName(i));
    case kIdAtItem:
      return Field("num@", i, NumericName(i));
    case kIdTildeNumeric:
      return Field("num~", i, NumericName(i));
    case kIdBackquoteNumeric:
      return Field("num`", i, NumericName(i));
    case kIdBackquoteString:
      return Field("str`", i, StringName(i));
    case kIdTildeString:
      return Field("str~", i, StringName(i));
    case kIdRealResult:
      return Field("res", i, "");
    case kIdStringResult:
      return Field("tres", i, "");
    case kIdQuestion:
      return Field("q", i, "");
    case kIdStringSelect:
      return Field("select", i, "");
    case kIdQuotedText:
      return Field("text", i,
                   i >= 0 && i < gPost.Sn ? "'" + std::string(gPost.strValue[i]) + "'" : "?");
    case kIdEndOfLine:
      return ";";
    case kIdEndOfBlock:
      return "end";
    default:
      return "(" + std::to_string(t.idtyp) + "," + std::to_string(i) + ")";
  }
}

std::string StreamText(int32_t from, int32_t to) {
  std::string text;
  // The second bound clamps a run that asks for too much: with 3 tokens written from the start,
  // asking for 50 gives those 3.
  for (int32_t at = from; at < to && at < gPost.ptxin; ++at) {
    if (!text.empty()) text += ' ';
    text += TokenText(gPost.tokens[at]);
  }
  return text;
}

}  // namespace wirerev
