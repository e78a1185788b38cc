// The functions of the post language, one row each: its number, the word a post writer types, its
// operands and their kinds, the kind of its result, and the routine that runs it. The compiler
// reads words, operand counts and result kinds; the evaluator builds its dispatch and checks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "interp/formula_evaluator.h"
#include "interp/function_library.h"
#include "interp/vector_functions.h"
#include "post/tokens.h"

namespace wirerev {

// What an operand or a result may be. kSame: of the first operand's kind.
enum class OperandKind : int8_t { kNumber, kText, kAny, kSame };

// The kinds an operation accepts: its first and second operand and its result token. An operation
// whose operands or result do not fit stops the run with kMsgTextAndNumberMixed and the target's
// name.
struct KindRule {
  OperandKind first, second, result;
};

// A one-operand function finds its argument repeated as the second operand (second kSame). The
// result is a number or a text, which the compiler needs to know: a text result is result token 16
// and fits only a string target. run null: the word compiles but the run stops with
// kMsgFunctionUnavailable when the function is called.
struct FunctionRow {
  int16_t op;        // OperatorTable index, kept in compiled token streams: never renumbered
  const char* word;  // empty for a number no function has
  int8_t operands;   // 1 or 2
  KindRule kinds;
  FormulaFunction run;
};

// Every number from kOpFirstFunction to kOpLastFunction, in order, a row each:
//   {number, word, operands, {first operand, second operand, result}, routine}
// Adding a function: its row at the unused number, 97 (one beyond 98 also moves the numbers of
// the punctuation and of LOCAL in post/tokens.h), and its routine in the function library.
inline constexpr auto kFunctionTable = [] {
  using enum OperandKind;
  // clang-format off
  return std::to_array<FunctionRow>({
      {15, "sin",    1, {kNumber,  kSame,   kNumber},  FnSin},
      {16, "cos",    1, {kNumber,  kSame,   kNumber},  FnCos},
      {17, "tan",    1, {kNumber,  kSame,   kNumber},  FnTan},
      {18, "asin",   1, {kNumber,  kSame,   kNumber},  FnAsin},
      {19, "acos",   1, {kNumber,  kSame,   kNumber},  FnAcos},
      {20, "atan",   1, {kNumber,  kSame,   kNumber},  FnAtan},
      {21, "atan2",  2, {kNumber,  kNumber, kNumber},  FnAtan2},
      {22, "abs",    1, {kNumber,  kSame,   kNumber},  FnAbs},
      {23, "sqrt",   1, {kNumber,  kSame,   kNumber},  FnSqrt},
      {24, "log",    1, {kNumber,  kSame,   kNumber},  FnLog},
      {25, "log10",  1, {kNumber,  kSame,   kNumber},  FnLog10},
      {26, "fsg1",   1, {kNumber,  kSame,   kNumber},  FnFsg1},
      {27, "fsg2",   1, {kNumber,  kSame,   kNumber},  FnFsg2},
      {28, "fsg3",   1, {kNumber,  kSame,   kNumber},  FnFsg3},
      {29, "flook",  2, {kNumber,  kNumber, kNumber},  FnFlook},
      {30, "frange", 2, {kNumber,  kNumber, kNumber},  FnFrange},
      {31, "round",  1, {kNumber,  kSame,   kNumber},  FnRound},
      {32, "int",    1, {kNumber,  kSame,   kNumber},  FnInt},
      {33, "frac",   1, {kNumber,  kSame,   kNumber},  FnFrac},
      {34, "finc",   2, {kNumber,  kNumber, kNumber},  FnFinc},
      {35, "rpar",   2, {kText,    kNumber, kNumber},  FnRpar},
      {36, "fprm",   1, {kNumber,  kSame,   kNumber},  FnReserved},
      {37, "fmtrnd", 1, {kNumber,  kSame,   kNumber},  FnFmtrnd},
      {38, "wbuf",   2, {kNumber,  kNumber, kNumber},  FnWbuf},
      {39, "rbuf",   2, {kNumber,  kNumber, kNumber},  FnRbuf},
      {40, "xor",    2, {kNumber,  kNumber, kNumber},  FnXor},
      {41, "and",    2, {kNumber,  kNumber, kNumber},  FnAnd},
      {42, "ior",    2, {kNumber,  kNumber, kNumber},  FnIor},
      {43, "dot",    2, {kNumber,  kNumber, kNumber},  FnDot},
      {44, "lng",    1, {kNumber,  kSame,   kNumber},  FnLng},
      {45, "axb",    2, {kNumber,  kNumber, kNumber},  FnAxb},
      {46, "vad",    2, {kNumber,  kNumber, kNumber},  FnVad},
      {47, "vsb",    2, {kNumber,  kNumber, kNumber},  FnVsb},
      {48, "vsc",    2, {kNumber,  kNumber, kNumber},  FnVsc},
      {49, "vsa",    2, {kNumber,  kNumber, kNumber},  FnVsa},
      {50, "vnr",    1, {kNumber,  kSame,   kNumber},  FnVnr},
      {51, "vlh",    1, {kNumber,  kSame,   kNumber},  FnVlh},
      {52, "vrh",    1, {kNumber,  kSame,   kNumber},  FnVrh},
      {53, "veq",    1, {kNumber,  kSame,   kNumber},  FnVeq},
      {54, "xll",    2, {kNumber,  kNumber, kNumber},  FnXll},
      {55, "xla",    2, {kNumber,  kNumber, kNumber},  FnXla},
      {56, "xaa",    2, {kNumber,  kNumber, kNumber},  FnXaa},
      {57, "rot",    2, {kNumber,  kNumber, kNumber},  FnRot},
      {58, "mmap",   1, {kNumber,  kSame,   kNumber},  FnReserved},
      {59, "vmap",   2, {kNumber,  kNumber, kNumber},  FnVmap},
      {60, "matt",   1, {kNumber,  kSame,   kNumber},  FnMatt},
      {61, "mmul",   2, {kNumber,  kNumber, kNumber},  FnMmul},
      {62, "mteq",   1, {kNumber,  kSame,   kNumber},  FnMteq},
      {63, "no2asc", 1, {kNumber,  kSame,   kText},    FnNo2asc},
      {64, "no2str", 1, {kNumber,  kSame,   kText},    FnNo2str},
      {65, "newfs",  2, {kNumber,  kNumber, kNumber},  FnNewfs},
      {66, "nwadrs", 2, {kText,    kNumber, kNumber},  FnNwadrs},
      {67, "plcval", 2, {kText,    kNumber, kNumber},  FnPlcval},
      {68, "updstr", 1, {kText,    kSame,   kNumber},  FnUpdstr},
      {69, "ucase",  1, {kText,    kSame,   kText},    FnUcase},
      {70, "lcase",  1, {kText,    kSame,   kText},    FnLcase},
      {71, "strstr", 2, {kText,    kText,   kNumber},  FnStrstr},
      {72, "strlen", 1, {kText,    kSame,   kNumber},  FnStrlen},
      {73, "brksps", 2, {kNumber,  kText,   kText},    FnBrksps},
      {74, "vlout",  2, {kNumber,  kNumber, kNumber},  FnVlout},
      {75, "vlin",   2, {kNumber,  kNumber, kNumber},  FnVlin},
      {76, "slout",  2, {kNumber,  kText,   kText},    FnSlout},
      {77, "slin",   2, {kNumber,  kText,   kText},    FnSlin},
      {78, "rename", 2, {kText,    kText,   kNumber},  FnRename},
      {79, "remove", 1, {kText,    kSame,   kNumber},  FnRemove},
      {80, "fexist", 1, {kText,    kSame,   kNumber},  FnFexist},
      {81, "fclose", 1, {kAny,     kSame,   kNumber},  FnFclose},
      {82, "launch", 2, {kText,    kText,   kNumber},  FnLaunch},
      {83, "scan",   2, {kText,    kText,   kNumber},  FnScan},
      {84, "mprint", 1, {kAny,     kSame,   kNumber},  FnMprint},
      {85, "not",    1, {kNumber,  kSame,   kNumber},  FnNot},
      {86, "dot3",   2, {kNumber,  kNumber, kNumber},  FnDot3},
      {87, "lng3",   1, {kNumber,  kSame,   kNumber},  FnLng3},
      {88, "vaxb",   2, {kNumber,  kNumber, kNumber},  FnVaxb},
      {89, "vadd",   2, {kNumber,  kNumber, kNumber},  FnVadd},
      {90, "vsub",   2, {kNumber,  kNumber, kNumber},  FnVsub},
      {91, "vscl",   2, {kNumber,  kNumber, kNumber},  FnVscl},
      {92, "vsca",   2, {kNumber,  kNumber, kNumber},  FnVsca},
      {93, "vnrm",   1, {kNumber,  kSame,   kNumber},  FnVnrm},
      {94, "rotv",   2, {kNumber,  kNumber, kNumber},  FnRotv},
      {95, "rotp",   2, {kNumber,  kNumber, kNumber},  FnRotp},
      {96, "vequ",   1, {kNumber,  kSame,   kNumber},  FnVequ},
      {97, "",       0, {kNumber,  kNumber, kNumber},  nullptr},  // unused
      {98, "good",   1, {kNumber,  kSame,   kNumber},  FnGood},
  });
  // clang-format on
}();

// The row of function `op`; null for a number that is no function's.
constexpr const FunctionRow* FindFunction(int16_t op) {
  if (op < kOpFirstFunction || op > kOpLastFunction) return nullptr;
  const FunctionRow& row = kFunctionTable[static_cast<size_t>(op - kOpFirstFunction)];
  return row.word[0] == '\0' ? nullptr : &row;
}

// OperatorTable index of the function typed as `word`, or -1.
constexpr int16_t FunctionIndex(std::string_view word) {
  for (const FunctionRow& row : kFunctionTable) {
    if (row.word[0] != '\0' && word == row.word) return row.op;
  }
  return -1;
}

// The word of function `op`, for the messages that name it; empty for no function.
constexpr const char* FunctionWord(int16_t op) {
  const FunctionRow* row = FindFunction(op);
  return row != nullptr ? row->word : "";
}

// A row for every number from the first function's to the last one's, in that order.
constexpr bool FunctionTableIsComplete() {
  if (std::ssize(kFunctionTable) != kOpLastFunction - kOpFirstFunction + 1) return false;
  for (size_t i = 0; i < kFunctionTable.size(); ++i) {
    if (kFunctionTable[i].op != kOpFirstFunction + static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(FunctionTableIsComplete(), "one row per function number, in number order");

// Each row is one the compiler and the evaluator can use, and no two rows share a word.
constexpr bool FunctionRowsAreUsable() {
  using enum OperandKind;
  for (size_t i = 0; i < kFunctionTable.size(); ++i) {
    const FunctionRow& row = kFunctionTable[i];
    if (row.word[0] == '\0') {
      if (row.operands != 0 || row.run != nullptr) return false;
      continue;
    }
    if (row.operands != 1 && row.operands != 2) return false;
    if (row.kinds.first == kSame) return false;
    if (row.operands == 1 && row.kinds.second != kSame) return false;
    if (row.kinds.result != kNumber && row.kinds.result != kText) return false;
    for (size_t k = 0; k < i; ++k) {
      if (std::string_view(kFunctionTable[k].word) == row.word) return false;
    }
  }
  return true;
}
static_assert(FunctionRowsAreUsable(),
              "1 or 2 operands, a one-operand function's second kSame, a number or text result, "
              "unique words; the unused number has no word, operands or routine");

}  // namespace wirerev
