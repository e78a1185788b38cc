// The token stream: the one array into which every formula and postblock of a post is compiled,
// and the fixed tables the compiler reads it with (the numbers of the operators, keywords).
//
// A token is (idtyp, index). Compiled shapes, exactly as the interpreter walks them:
//   formula     op a b result {op a b result} 9999   four tokens an operation; an operand is a
//               variable (0, 1, 6) or the result (10, 16) of an earlier operation of the formula;
//               a one-argument function repeats its argument; a lone operand is "=" a a result
//   local       (5, LOCAL) target formula            a formula inside a postblock
//   postline    [3 | 14 | 15] item {item} 9999      if / while carry a local formula on
//                                                    bool____result as their condition
//   postblock   postline {postline} 30000
//   fstrsel     (17, 2) (1, first string) (0, selector)      no 9999
// Token index 0 is never used, so 0 means "none" in PXLIST, FMLX and string formula indices.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace wirerev {

struct Token {
  int16_t idtyp;
  int16_t index;
};
static_assert(sizeof(Token) == 4);

// idtyp codes and what their index means.
enum Idtyp : int16_t {
  kIdNumeric = 0,            // numeric variable index
  kIdString = 1,             // string variable index (also a double-quoted literal)
  kIdPostblock = 2,          // postblock call: postblock index
  kIdIf = 3,                 // postline prefix "if "
  kIdKeyword = 4,            // keyword item: KeywordTable index
  kIdOperator = 5,           // operator, function or LOCAL: OperatorTable index
  kIdPrevious = 6,           // prv_ name: numeric variable index, its previous value
  kIdForcedNumeric = 7,      // "*" on a numeric variable
  kIdForcedString = 8,       // "*" on a string variable
  kIdUpdateOnly = 9,         // "!" on a numeric variable
  kIdRealResult = 10,        // numeric result of one operation: result slot
  kIdQuestion = 11,          // q<digits>: question number
  kIdAtItem = 12,            // "@" on a numeric variable
  kIdTildeNumeric = 13,      // "~" on a numeric variable
  kIdWhile = 14,             // postline prefix "while "
  kIdElse = 15,              // postline prefix "else"
  kIdStringResult = 16,      // string result of one operation: result slot
  kIdStringSelect = 17,      // head of an fstrsel selection: 2
  kIdQuotedText = 18,        // text in single quotes: string variable index
  kIdBackquoteNumeric = 19,  // "`" on a numeric variable
  kIdBackquoteString = 20,   // "`" on a string variable
  kIdTildeString = 21,       // "~" on a string variable
  kIdEndOfLine = 9999,       // end of a postline and of every formula
  kIdEndOfBlock = 30000,     // end of a postblock body
};

// OperatorTable: the numbers an operator token's index takes. They are written into compiled
// token streams and shown by --dump, so none of them ever changes.
//   0 to 14    the operators of a formula                      kOperatorWords
//   15 to 98   the functions of the post language, 97 unused   interp/function_table.h
//   99 to 101  "(" ")" ",", from the scanner to the compiler    kPunctuationWords
//   102        LOCAL, the marker of a postblock formula         kPunctuationWords
inline constexpr int kOperatorCount = 103;
inline constexpr int16_t kOpCopy = 0;  // the value of a lone operand
inline constexpr int16_t kOpAdd = 1;
inline constexpr int16_t kOpSubtract = 2;
inline constexpr int16_t kOpMultiply = 3;
inline constexpr int16_t kOpDivide = 4;
inline constexpr int16_t kOpPower = 5;
inline constexpr int16_t kOpUnaryMinus = 6;
inline constexpr int16_t kOpGreater = 7;
inline constexpr int16_t kOpLess = 8;
inline constexpr int16_t kOpGreaterEqual = 9;
inline constexpr int16_t kOpLessEqual = 10;
inline constexpr int16_t kOpEqual = 11;  // compares: a formula assigns nothing inside
inline constexpr int16_t kOpNotEqual = 12;
inline constexpr int16_t kOpAnd = 13;
inline constexpr int16_t kOpOr = 14;
inline constexpr int16_t kOpFirstFunction = 15;
inline constexpr int16_t kOpLastFunction = 98;
inline constexpr int16_t kOpOpenParen = 99;
inline constexpr int16_t kOpCloseParen = 100;
inline constexpr int16_t kOpComma = 101;
inline constexpr int16_t kOpLocal = 102;

// What the post writer types for operators 0 to 14, and for 99 to 102.
inline constexpr const char* kOperatorWords[] = {"=", "+",  "-",  "*", "/",  "^", "-", ">",
                                                 "<", ">=", "<=", "=", "<>", "&", "|"};
inline constexpr const char* kPunctuationWords[] = {"(", ")", ",", "LOCAL"};
static_assert(std::size(kOperatorWords) == kOpFirstFunction &&
              kOpOpenParen == kOpLastFunction + 1 &&
              kOpOpenParen + std::ssize(kPunctuationWords) == kOperatorCount);

// The word of an operator, a punctuation mark or the marker; null for the numbers of the
// functions (their words are in their rows) and outside the table.
constexpr const char* OperatorWord(int16_t op) {
  if (op >= 0 && op < kOpFirstFunction) return kOperatorWords[op];
  if (op >= kOpOpenParen && op < kOperatorCount) return kPunctuationWords[op - kOpOpenParen];
  return nullptr;
}
static_assert(std::string_view(OperatorWord(kOpSubtract)) == "-" &&
              std::string_view(OperatorWord(kOpPower)) == "^" &&
              std::string_view(OperatorWord(kOpGreaterEqual)) == ">=" &&
              std::string_view(OperatorWord(kOpEqual)) == "=" &&
              std::string_view(OperatorWord(kOpNotEqual)) == "<>" &&
              std::string_view(OperatorWord(kOpOr)) == "|" &&
              std::string_view(OperatorWord(kOpLocal)) == "LOCAL");

inline constexpr int kKeywordCount = 10;
enum Keyword : int16_t {
  kKwFs = 0,
  kKwFmt,
  kKwFstrsel,
  kKwFlktbl,
  kKwFq,
  kKwFleader,
  kKwFbuf,
  kKwFstrtbl,
  kKwFusertbl,
  kKwFs2,
};
inline constexpr const char* kKeywordTable[] = {"fs",      "fmt",  "fstrsel", "flktbl",   "fq",
                                                "fleader", "fbuf", "fstrtbl", "fusertbl", "fs2"};
static_assert(sizeof(kKeywordTable) / sizeof(kKeywordTable[0]) == kKeywordCount);

// The limits of one compiled formula, what the evaluator has room for: operation k of a formula
// writes result slot k, and only the first ten operations have a text slot.
inline constexpr int kFormulaOperations = 30;
inline constexpr int kFormulaTextOperations = 10;
// Operands, operators, parentheses and commas one formula may hold.
inline constexpr int kFormulaTokens = 65;

}  // namespace wirerev
