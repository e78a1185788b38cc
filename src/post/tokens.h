// The token stream: the one array into which every formula and postblock of a post is compiled,
// and the fixed tables the compiler reads it with (operators and functions, keywords).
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

enum class OpKind : int8_t { kOperator, kFunction, kUnused, kPunctuation, kMarker };

struct OperatorEntry {
  const char* word;  // what the post writer types
  int8_t arguments;  // operands a function takes (operators: 2, unary minus 1)
  OpKind kind;
  bool stringResult;  // the function gives a text (result token 16)
};

inline constexpr int kOperatorCount = 103;
inline constexpr int16_t kOpCopy = 0;
inline constexpr int16_t kOpAdd = 1;
inline constexpr int16_t kOpUnaryMinus = 6;
inline constexpr int16_t kOpFirstFunction = 15;
inline constexpr int16_t kOpLastFunction = 98;
inline constexpr int16_t kOpOpenParen = 99;
inline constexpr int16_t kOpCloseParen = 100;
inline constexpr int16_t kOpComma = 101;
inline constexpr int16_t kOpLocal = 102;

// clang-format off
inline constexpr OperatorEntry kOperatorTable[] = {
    {"=", 2, OpKind::kOperator, false},  // 0
    {"+", 2, OpKind::kOperator, false},  // 1
    {"-", 2, OpKind::kOperator, false},  // 2
    {"*", 2, OpKind::kOperator, false},  // 3
    {"/", 2, OpKind::kOperator, false},  // 4
    {"^", 2, OpKind::kOperator, false},  // 5
    {"-", 1, OpKind::kOperator, false},  // 6
    {">", 2, OpKind::kOperator, false},  // 7
    {"<", 2, OpKind::kOperator, false},  // 8
    {">=", 2, OpKind::kOperator, false},  // 9
    {"<=", 2, OpKind::kOperator, false},  // 10
    {"=", 2, OpKind::kOperator, false},  // 11
    {"<>", 2, OpKind::kOperator, false},  // 12
    {"&", 2, OpKind::kOperator, false},  // 13
    {"|", 2, OpKind::kOperator, false},  // 14
    {"sin", 1, OpKind::kFunction, false},  // 15
    {"cos", 1, OpKind::kFunction, false},  // 16
    {"tan", 1, OpKind::kFunction, false},  // 17
    {"asin", 1, OpKind::kFunction, false},  // 18
    {"acos", 1, OpKind::kFunction, false},  // 19
    {"atan", 1, OpKind::kFunction, false},  // 20
    {"atan2", 2, OpKind::kFunction, false},  // 21
    {"abs", 1, OpKind::kFunction, false},  // 22
    {"sqrt", 1, OpKind::kFunction, false},  // 23
    {"log", 1, OpKind::kFunction, false},  // 24
    {"log10", 1, OpKind::kFunction, false},  // 25
    {"fsg1", 1, OpKind::kFunction, false},  // 26
    {"fsg2", 1, OpKind::kFunction, false},  // 27
    {"fsg3", 1, OpKind::kFunction, false},  // 28
    {"flook", 2, OpKind::kFunction, false},  // 29
    {"frange", 2, OpKind::kFunction, false},  // 30
    {"round", 1, OpKind::kFunction, false},  // 31
    {"int", 1, OpKind::kFunction, false},  // 32
    {"frac", 1, OpKind::kFunction, false},  // 33
    {"finc", 2, OpKind::kFunction, false},  // 34
    {"rpar", 2, OpKind::kFunction, false},  // 35
    {"fprm", 1, OpKind::kFunction, false},  // 36
    {"fmtrnd", 1, OpKind::kFunction, false},  // 37
    {"wbuf", 2, OpKind::kFunction, false},  // 38
    {"rbuf", 2, OpKind::kFunction, false},  // 39
    {"xor", 2, OpKind::kFunction, false},  // 40
    {"and", 2, OpKind::kFunction, false},  // 41
    {"ior", 2, OpKind::kFunction, false},  // 42
    {"dot", 2, OpKind::kFunction, false},  // 43
    {"lng", 1, OpKind::kFunction, false},  // 44
    {"axb", 2, OpKind::kFunction, false},  // 45
    {"vad", 2, OpKind::kFunction, false},  // 46
    {"vsb", 2, OpKind::kFunction, false},  // 47
    {"vsc", 2, OpKind::kFunction, false},  // 48
    {"vsa", 2, OpKind::kFunction, false},  // 49
    {"vnr", 1, OpKind::kFunction, false},  // 50
    {"vlh", 1, OpKind::kFunction, false},  // 51
    {"vrh", 1, OpKind::kFunction, false},  // 52
    {"veq", 1, OpKind::kFunction, false},  // 53
    {"xll", 2, OpKind::kFunction, false},  // 54
    {"xla", 2, OpKind::kFunction, false},  // 55
    {"xaa", 2, OpKind::kFunction, false},  // 56
    {"rot", 2, OpKind::kFunction, false},  // 57
    {"mmap", 1, OpKind::kFunction, false},  // 58
    {"vmap", 2, OpKind::kFunction, false},  // 59
    {"matt", 1, OpKind::kFunction, false},  // 60
    {"mmul", 2, OpKind::kFunction, false},  // 61
    {"mteq", 1, OpKind::kFunction, false},  // 62
    {"no2asc", 1, OpKind::kFunction, true},  // 63
    {"no2str", 1, OpKind::kFunction, true},  // 64
    {"newfs", 2, OpKind::kFunction, false},  // 65
    {"nwadrs", 2, OpKind::kFunction, false},  // 66
    {"plcval", 2, OpKind::kFunction, false},  // 67
    {"updstr", 1, OpKind::kFunction, false},  // 68
    {"ucase", 1, OpKind::kFunction, true},  // 69
    {"lcase", 1, OpKind::kFunction, true},  // 70
    {"strstr", 2, OpKind::kFunction, false},  // 71
    {"strlen", 1, OpKind::kFunction, false},  // 72
    {"brksps", 2, OpKind::kFunction, true},  // 73
    {"vlout", 2, OpKind::kFunction, false},  // 74
    {"vlin", 2, OpKind::kFunction, false},  // 75
    {"slout", 2, OpKind::kFunction, true},  // 76
    {"slin", 2, OpKind::kFunction, true},  // 77
    {"rename", 2, OpKind::kFunction, false},  // 78
    {"remove", 1, OpKind::kFunction, false},  // 79
    {"fexist", 1, OpKind::kFunction, false},  // 80
    {"fclose", 1, OpKind::kFunction, false},  // 81
    {"launch", 2, OpKind::kFunction, false},  // 82
    {"scan", 2, OpKind::kFunction, false},  // 83
    {"mprint", 1, OpKind::kFunction, false},  // 84
    {"not", 1, OpKind::kFunction, false},  // 85
    {"dot3", 2, OpKind::kFunction, false},  // 86
    {"lng3", 1, OpKind::kFunction, false},  // 87
    {"vaxb", 2, OpKind::kFunction, false},  // 88
    {"vadd", 2, OpKind::kFunction, false},  // 89
    {"vsub", 2, OpKind::kFunction, false},  // 90
    {"vscl", 2, OpKind::kFunction, false},  // 91
    {"vsca", 2, OpKind::kFunction, false},  // 92
    {"vnrm", 1, OpKind::kFunction, false},  // 93
    {"rotv", 2, OpKind::kFunction, false},  // 94
    {"rotp", 2, OpKind::kFunction, false},  // 95
    {"vequ", 1, OpKind::kFunction, false},  // 96
    {"", 0, OpKind::kUnused, false},  // 97
    {"good", 1, OpKind::kFunction, false},  // 98
    {"(", 0, OpKind::kPunctuation, false},  // 99
    {")", 0, OpKind::kPunctuation, false},  // 100
    {",", 0, OpKind::kPunctuation, false},  // 101
    {"LOCAL", 0, OpKind::kMarker, false},  // 102
};
// clang-format on
static_assert(sizeof(kOperatorTable) / sizeof(kOperatorTable[0]) == kOperatorCount);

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
// writes result slot k, and only the first ten operations have a text slot. Then the operators
// that the compiler emits and the evaluator dispatches on by number.
inline constexpr int kFormulaOperations = 30;
inline constexpr int kFormulaTextOperations = 10;
// Operands, operators, parentheses and commas one formula may hold.
inline constexpr int kFormulaTokens = 65;

// Operators of a formula, by OperatorTable index (kOpCopy, kOpAdd and kOpUnaryMinus are in
// tokens.h).
inline constexpr int16_t kOpSubtract = 2;
inline constexpr int16_t kOpMultiply = 3;
inline constexpr int16_t kOpDivide = 4;
inline constexpr int16_t kOpPower = 5;
inline constexpr int16_t kOpGreater = 7;
inline constexpr int16_t kOpLess = 8;
inline constexpr int16_t kOpGreaterEqual = 9;
inline constexpr int16_t kOpLessEqual = 10;
inline constexpr int16_t kOpEqual = 11;
inline constexpr int16_t kOpNotEqual = 12;
inline constexpr int16_t kOpAnd = 13;
inline constexpr int16_t kOpOr = 14;
static_assert(std::string_view(kOperatorTable[kOpSubtract].word) == "-" &&
              std::string_view(kOperatorTable[kOpPower].word) == "^" &&
              std::string_view(kOperatorTable[kOpGreaterEqual].word) == ">=" &&
              std::string_view(kOperatorTable[kOpEqual].word) == "=" &&
              std::string_view(kOperatorTable[kOpNotEqual].word) == "<>" &&
              std::string_view(kOperatorTable[kOpOr].word) == "|");

// OperatorTable index of the function typed as `word`, or -1.
constexpr int16_t FunctionIndex(std::string_view word) {
  for (int16_t i = kOpFirstFunction; i <= kOpLastFunction; ++i) {
    if (kOperatorTable[i].kind == OpKind::kFunction && word == kOperatorTable[i].word) return i;
  }
  return -1;
}

// Scans and compiles one formula and appends its operations and the final (9999, 0) to the token
// stream. The caller has already appended what precedes it: nothing for a global formula (whose
// FMLX is the current ptxin), the LOCAL marker and the target token for a postblock formula.
// `targetIdtyp` is the idtyp of the formula's target: kIdString for a string variable, kIdNumeric
// or kIdPrevious for a numeric one (global formulas, initial values and conditions are numeric).
// Numbers in the text become new "v__" variables named after the name buffer's text, texts in
// double quotes new "s__" strings. Every fault stops the compile at the current post line: the
// scanner's and the grammar's messages, and a formula the evaluator cannot run (more than 30
// operations, a text result after the first 10, more than 65 tokens, a result of the other kind
// than the target's).
}  // namespace wirerev
