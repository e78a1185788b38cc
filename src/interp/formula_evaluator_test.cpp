// The formula evaluator: formulas compiled from text and run as a postline or a global formula
// would run them, the operators and their margins, texts, targets, and the stops.
#include "interp/formula_evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "interp/function_table.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

class FormulaEvaluatorTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // Messages and tables with the variables a, b, c, r and the strings sabc, sdef, sr; again after
  // a case that ended in a fatal error, which releases both.
  static void Fresh() {
    test::FreshRunWithTables();
    for (const char* name : {"a", "b", "c", "r"}) FindOrAddNumeric(name);
    for (const char* name : {"sabc", "sdef", "sr"}) DeclareString(name);
    SetPostLine(7);
    SetErrorContext("ptest");
  }

  static int16_t Numeric(const char* name) { return FindNumeric(name); }
  static double& Value(const char* name) { return gPost.VR[FindNumeric(name)]; }
  static char* Text(const char* name) { return gPost.strValue[FindString(name)]; }

  // Compiles the postline formula `target = formula` and runs it as the executor does, from the
  // token after the LOCAL marker; the cursor must end on the formula's end marker.
  static void RunLocal(const char* target, const char* formula) {
    int32_t cursor = CompileLocal(target, formula);
    RunLocalFormula(cursor);
    EXPECT_EQ(cursor, gPost.ptxin - 1);
    EXPECT_EQ(gPost.tokens[cursor].idtyp, kIdEndOfLine);
  }

  // Compiles the postline formula `target = formula` and returns the place of its target token,
  // where the executor's cursor stands when it runs it.
  static int32_t CompileLocal(const char* target, const char* formula) {
    Token t{kIdNumeric, FindNumeric(target)};
    if (std::string_view(target).starts_with("prv_")) t = {kIdPrevious, FindNumeric(target + 4)};
    if (t.index < 0) t = {kIdString, FindString(target)};
    const int32_t start = gPost.ptxin;
    AppendToken(kIdOperator, kOpLocal);
    AppendToken(t);
    CopyText(gLexer.nameBuffer, target);
    CompileFormula(formula, t.idtyp);
    return start + 1;
  }

  // Gives `name` the global formula `formula`.
  static void SetGlobal(const char* name, const char* formula) {
    gPost.FMLX[Numeric(name)] = gPost.ptxin;
    CompileFormula(formula, kIdNumeric);
  }

  // Runs `body`, which must stop the run, and returns what the error showed before its context.
  template <typename Body>
  static std::string Stop(Body body) {
    EXPECT_TRUE(test::Aborts(body));
    const std::string screen = gTestHost.screen;
    const size_t context = screen.find("10164ptest\n");
    EXPECT_NE(context, std::string::npos) << screen;
    return screen.substr(0, context);
  }
};

TEST_F(FormulaEvaluatorTest, OperatorsAndTheirMargins) {
  struct Case {
    double a, b;
    const char* formula;
    double expected;
  };
  const Case cases[] = {
      {7, 2, "a - b - 1", 4},
      {7, 2, "a / b", 3.5},
      {5, 1e-7, "a / b", 5e7},
      {2, 3, "-a ^ 2 + b * 2", 10},
      {2, 0, "- - a", -2},
      // ">" and "<" compare on the 2e-12 grid, on both sides of zero.
      {1, 1 + 1e-13, "a < b", 0},
      {1, 1 + 1e-13, "b > a", 0},
      {1, 1 + 3e-12, "a < b", 1},
      {1 + 3e-12, 1, "a > b", 1},
      {-1, -1 - 1e-13, "a > b", 0},
      {-1, -1 - 3e-12, "a > b", 1},
      // The others compare raw values with a margin of 1e-12.
      {0.1, 0.2, "a + b = 0.3", 1},
      {1, 1 + 2e-12, "a = b", 0},
      {1, 1 + 5e-13, "a <> b", 0},
      {1, 1 + 2e-12, "a <> b", 1},
      {3, 3 + 5e-13, "a >= b", 1},
      {3, 3 + 2e-12, "a >= b", 0},
      {3, 3 - 5e-13, "a <= b", 1},
      {3, 3 - 2e-12, "a <= b", 0},
      {2, 1e-13, "a & b", 0},
      {2, -3, "a & b", 1},
      {0, 2e-12, "a | b", 1},
      {1e-13, -1e-13, "a | b", 0},
      // Power.
      {1e-6, 2, "a ^ b", 0},
      {0, 0, "a ^ b", 0},
      {2, 0, "a ^ b", 1},
      {2, 0.5, "a ^ b", std::sqrt(2.0)},
      {-2, 2, "a ^ b", 4},
      {-2, 3, "a ^ b", -8},
      {-4, 0.5, "a ^ b", 2},
      {0, 0, "-8 ^ (1/3)", 2},
      {0, 0, "-2 ^ 3", -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    SCOPED_TRACE(c.a);
    Value("a") = c.a;
    Value("b") = c.b;
    RunLocal("r", c.formula);
    EXPECT_NEAR(Value("r"), c.expected, 1e-12);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

// ">" and "<" settle most pairs without rounding them: the answer must be the rounded
// comparison's for every pair, around the ties of the grid, at the edges of the settled range,
// for neighbours one step of the number apart, and for the values that are no numbers.
TEST(FormulaEvaluatorGrid, ComparisonsWithoutRoundingAgreeWithTheRoundedOnes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0, -0.0, 1e-12,     -1e-12, 3e-12, 1.0, -4.0, 7.5, 999999.0,
                                1e6, -1e6, 1234567.0, 1e15,   -3e17, inf, -inf, nan};
  for (int k = -3; k <= 3; ++k) {
    values.push_back((k + 0.5) * 2e-12);  // ties of the grid
    values.push_back(k * 2e-12);
  }
  const std::vector<double> gaps = {0.0,     1e-13, 1e-12,   2e-12, 5e-10, 1e-9,
                                    0.99e-8, 1e-8,  1.01e-8, 3e-8,  1.0};
  std::vector<std::pair<double, double>> pairs;
  for (const double a : values) {
    for (const double b : values) pairs.emplace_back(a, b);
    for (const double gap : gaps) {
      pairs.emplace_back(a + gap, a);
      pairs.emplace_back(a - gap, a);
    }
    pairs.emplace_back(std::nextafter(a, inf), a);
    pairs.emplace_back(std::nextafter(a, -inf), a);
  }
  // Neighbours at magnitudes where a step of the number is coarser than the grid, inside and
  // just outside the settled range.
  for (double m = 1e-3; m < 1e12; m *= 3.7) {
    for (const double v : {m, -m}) {
      double above = v;
      for (int step = 0; step < 6; ++step) {
        above = std::nextafter(above, inf);
        pairs.emplace_back(above, v);
        pairs.emplace_back(v + 1.01e-8, v);
      }
    }
  }
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << a << " " << b);
    const double rounded = RoundToGrid(a) > RoundToGrid(b) ? 1.0 : 0.0;
    double greater = -1.0, less = -1.0;
    ASSERT_TRUE(NumericResult(kOpGreater, a, b, greater));
    ASSERT_TRUE(NumericResult(kOpLess, b, a, less));
    EXPECT_EQ(greater, rounded);
    EXPECT_EQ(less, rounded);
  }
}

TEST_F(FormulaEvaluatorTest, DivisionByNearlyZeroStops) {
  Value("a") = 5;
  Value("b") = -0.9e-8;
  EXPECT_EQ(Stop([] { RunLocal("r", "a / b"); }), "<clear><prompt>10170\n");
}

TEST_F(FormulaEvaluatorTest, TextResults) {
  const std::string sixty(60, 'x');
  struct Case {
    const char* first;
    const char* second;
    const char* target;
    const char* formula;
    std::string expectedText;  // the string target's text
    double expectedNumber;     // or the numeric target's value
  };
  const Case cases[] = {
      {"ab", "cd", "sr", "sabc + sdef", "abcd", 0},
      {"ab", "cd", "sr", "sabc + \"-\" + sdef", "ab-cd", 0},
      {"ab", "cd", "sr", "sabc", "ab", 0},
      {sixty.c_str(), sixty.c_str(), "sr", "sabc + sdef", std::string(80, 'x'), 0},
      {"AB", "ab", "r", "sabc = sdef", "", 0},
      {"AB", "ab", "r", "sabc <> sdef", "", 1},
      {"AB", "AB", "r", "sabc = sdef", "", 1},
      {"G90 x", "", "r", "sabc = \"G90 x\"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    CopyText(Text("sabc"), kTextSize, c.first);
    CopyText(Text("sdef"), kTextSize, c.second);
    CopyText(Text("sr"), kTextSize, "old");
    Value("r") = -1;
    RunLocal(c.target, c.formula);
    if (std::string_view(c.target) == "sr") {
      EXPECT_EQ(Text("sr"), c.expectedText);
    } else {
      EXPECT_EQ(Value("r"), c.expectedNumber);
    }
  }
}

TEST_F(FormulaEvaluatorTest, KindMismatchStopsNamingTheTarget) {
  struct Case {
    const char* target;
    const char* formula;
  };
  const Case cases[] = {
      {"r", "sabc = 5"},
      {"r", "a + sabc"},
      {"r", "(sabc + 1) = sdef"},
      {"sr", "ucase(a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Fresh();
    EXPECT_EQ(Stop([&] { RunLocal(c.target, c.formula); }),
              "<clear><prompt>10122" + std::string(c.target) + "\n");
  }
}

// The kind checks come from the function table: an operand of the other kind than the one its row
// asks for stops the run before the function runs, naming the target.
TEST_F(FormulaEvaluatorTest, EveryFunctionStopsOnAnOperandOfTheOtherKind) {
  int checked = 0;
  for (const FunctionRow& row : kFunctionTable) {
    if (FindFunction(row.op) == nullptr) continue;
    const OperandKind kinds[] = {row.kinds.first, row.kinds.second};
    for (int wrong = 0; wrong < row.operands; ++wrong) {
      if (kinds[wrong] != OperandKind::kNumber && kinds[wrong] != OperandKind::kText) continue;
      std::string formula = std::string(row.word) + "(";
      for (int k = 0; k < row.operands; ++k) {
        const bool text = (kinds[k] == OperandKind::kText) != (k == wrong);
        formula += std::string(k > 0 ? ", " : "") + (text ? "sabc" : "a");
      }
      formula += ")";
      const std::string target = row.kinds.result == OperandKind::kText ? "sr" : "r";
      SCOPED_TRACE(formula);
      Fresh();
      EXPECT_EQ(Stop([&] { RunLocal(target.c_str(), formula.c_str()); }),
                "<clear><prompt>10122" + target + "\n");
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(FormulaEvaluatorTest, PreviousValueTargetsAndOperands) {
  Value("a") = 3;
  Value("b") = 1;
  gPost.VP[Numeric("b")] = 2;
  RunLocal("prv_b", "a");
  EXPECT_EQ(gPost.VP[Numeric("b")], 3);
  EXPECT_EQ(Value("b"), 1);
  RunLocal("prv_b", "a * 2");
  EXPECT_EQ(gPost.VP[Numeric("b")], 6);
  EXPECT_EQ(Value("b"), 1);
  RunLocal("r", "prv_b + b");
  EXPECT_EQ(Value("r"), 7);
}

TEST_F(FormulaEvaluatorTest, GlobalFormulas) {
  Value("a") = 4;
  SetGlobal("b", "a * 2");
  const int32_t end = gPost.ptxin;
  int32_t cursor = 0;
  EvaluateFormula(Numeric("b"), Numeric("b"), kIdNumeric, cursor);
  EXPECT_EQ(Value("b"), 8);
  EXPECT_EQ(cursor, end);

  // Into the previous value when the target is named with prv_.
  Value("a") = 5;
  EvaluateFormula(Numeric("b"), Numeric("b"), kIdPrevious, cursor);
  EXPECT_EQ(gPost.VP[Numeric("b")], 10);
  EXPECT_EQ(Value("b"), 8);

  // Without a formula nothing changes, the cursor neither.
  Value("c") = 9;
  cursor = 77;
  EvaluateFormula(Numeric("c"), Numeric("c"), kIdNumeric, cursor);
  EXPECT_EQ(Value("c"), 9);
  EXPECT_EQ(cursor, 77);
}

TEST_F(FormulaEvaluatorTest, NewglobalRunsTheGlobalFormulasOfTheOperandsFirst) {
  // c's formula reads b, so the order in which the two run shows in the result.
  SetGlobal("b", "5");
  SetGlobal("c", "b * 2");
  struct Case {
    double newglobal;
    const char* formula;
    double expected;
  };
  const Case cases[] = {
      {1, "b + c", 15},  // b := 5, then c := 10
      {1, "c + b", 7},   // c := 1 * 2, then b := 5
      {0, "b + c", 3},   // the current values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    SCOPED_TRACE(c.newglobal);
    gPost.VR[kNewglobal] = c.newglobal;
    Value("b") = 1;
    Value("c") = 2;
    RunLocal("a", c.formula);
    EXPECT_EQ(Value("a"), c.expected);
    EXPECT_EQ(gPost.FMLX[gPost.vn], 0) << "the lent owner entry is given back";
  }
}

TEST_F(FormulaEvaluatorTest, LentOwnerEntryAtTheTablesFullestPoint) {
  // The numeric table is at its fullest when the count is its capacity minus 2.
  char name[16];
  for (int i = 0; gPost.vn < gPost.numericCapacity - 2; ++i) {
    std::snprintf(name, sizeof name, "n%d", i);
    FindOrAddNumeric(name);
  }
  Value("a") = 2;
  RunLocal("r", "a + a");  // no constant, so the table stays as full
  ASSERT_EQ(gPost.vn, kNumericStart - 2);
  ASSERT_EQ(gPost.numericCapacity, kNumericStart);
  EXPECT_EQ(Value("r"), 4);
  EXPECT_EQ(gPost.FMLX[gPost.vn], 0);
}

// Formulas run from their decoded form give what the walk over their tokens gives: the target,
// every slot, the cursor; formulas the decoding cannot take run from the stream as before.
TEST_F(FormulaEvaluatorTest, DecodedFormulasRunAsTheStreamDoes) {
  const char* formulas[] = {
      "a",
      "a + b * 2 - prv_a / 4",
      "-a ^ 2 + b",
      "(a > b) + (a < b) * 2 + (a >= b) * 4 + (a <= b) * 8",
      "(a = b) | (a <> b) & (a + b)",
      "a + b + a + b + a + b + a + b + a + b + a + b + a + b",  // more operations than decoded
      "abs(a) + sqrt(b * b)",                                   // functions
  };
  const double values[][3] = {{3, 2, 5}, {-1.5, 1e-13, 0}, {1, 1 + 1e-13, -2}};
  struct Run {
    double result;
    int32_t cursor;
    std::vector<double> slots;
  };
  const auto run = [](int32_t start, const double* v) {
    Value("a") = v[0];
    Value("b") = v[1];
    gPost.VP[Numeric("a")] = v[2];
    std::fill(std::begin(gEvaluator.slots.number), std::end(gEvaluator.slots.number), -7.0);
    gPost.FMLX[Numeric("r")] = start;
    int32_t cursor = 0;
    EvaluateFormula(Numeric("r"), Numeric("r"), kIdNumeric, cursor);
    return Run{Value("r"), cursor,
               std::vector<double>(std::begin(gEvaluator.slots.number),
                                   std::end(gEvaluator.slots.number))};
  };
  std::vector<int32_t> starts;
  for (const char* formula : formulas) {
    starts.push_back(gPost.ptxin);
    SetGlobal("r", formula);
  }
  std::vector<Run> walked;
  for (const int32_t start : starts) {
    for (const auto& v : values) walked.push_back(run(start, v));
  }
  StartFormulaDecoding();
  for (int pass = 0; pass < 2; ++pass) {  // decoded, then from the decoded form kept
    size_t k = 0;
    for (size_t f = 0; f < starts.size(); ++f) {
      for (const auto& v : values) {
        SCOPED_TRACE(std::string(formulas[f]) + " a=" + std::to_string(v[0]));
        const Run decoded = run(starts[f], v);
        EXPECT_EQ(decoded.result, walked[k].result);
        EXPECT_EQ(decoded.cursor, walked[k].cursor);
        EXPECT_EQ(decoded.slots, walked[k].slots);
        ++k;
      }
    }
  }
  EXPECT_EQ(gTestHost.screen, "");

  // A formula changed in place, as the next post's tokens would be at the same place: the
  // decoding started again reads it anew.
  const int32_t start = starts[1];
  ASSERT_EQ(gPost.tokens[start].idtyp, kIdOperator);
  const int16_t op = gPost.tokens[start].index;
  gPost.tokens[start].index = op == kOpSubtract ? kOpAdd : kOpSubtract;
  StartFormulaDecoding();
  const Run changed = run(start, values[0]);
  gEvaluator.decodedKeys = 0;
  EXPECT_EQ(changed.result, run(start, values[0]).result);
  gPost.tokens[start].index = op;
  EXPECT_NE(changed.result, walked[3].result);
}

// Assignments run from their decoded form, when it is made and from the form kept, set what the
// walk over their tokens sets: the target (a current or previous value, or a text), every slot,
// the cursor and the lent owner entry given back; with newglobal the operands' globals first.
TEST_F(FormulaEvaluatorTest, DecodedAssignmentsRunAsTheStreamDoes) {
  SetGlobal("b", "c * 2");
  struct Case {
    const char* target;
    const char* formula;
    double newglobal;
    double expected;  // the target's value, a = 3, b = 1, c = 2, prv_a = 5
  };
  const Case cases[] = {
      {"r", "a + b * 2 - prv_a / 4", 0, 3.75},
      {"prv_r", "(a > b) + (a <= b) * 2", 0, 1},
      {"r", "a", 0, 3},
      {"r", "a + b", 1, 7},  // b := c * 2 first
      {"sr", "sabc + sdef", 0, 0},
  };
  struct Run {
    double current, previous;
    std::string text;
    int32_t cursor;
    std::vector<double> slots;
    int32_t lent;
  };
  const auto run = [](const Case& c, int32_t at) {
    Value("a") = 3;
    Value("b") = 1;
    Value("c") = 2;
    gPost.VP[Numeric("a")] = 5;
    Value("r") = gPost.VP[Numeric("r")] = -1;
    CopyText(Text("sabc"), kTextSize, "ab");
    CopyText(Text("sdef"), kTextSize, "cd");
    CopyText(Text("sr"), kTextSize, "old");
    gPost.VR[kNewglobal] = c.newglobal;
    std::fill(std::begin(gEvaluator.slots.number), std::end(gEvaluator.slots.number), -7.0);
    int32_t cursor = at;
    RunLocalFormula(cursor);
    return Run{
        Value("r"),
        gPost.VP[Numeric("r")],
        Text("sr"),
        cursor,
        std::vector<double>(std::begin(gEvaluator.slots.number), std::end(gEvaluator.slots.number)),
        gPost.FMLX[gPost.vn]};
  };
  std::vector<int32_t> places;
  for (const Case& c : cases) places.push_back(CompileLocal(c.target, c.formula));
  std::vector<Run> walked;
  for (size_t k = 0; k < std::size(cases); ++k) walked.push_back(run(cases[k], places[k]));
  EXPECT_EQ(walked[0].current, cases[0].expected);
  EXPECT_EQ(walked[1].previous, cases[1].expected);
  EXPECT_EQ(walked[3].current, cases[3].expected);
  EXPECT_EQ(walked[4].text, "abcd");

  StartFormulaDecoding();
  for (int pass = 0; pass < 2; ++pass) {  // decoded, then from the decoded form kept
    for (size_t k = 0; k < std::size(cases); ++k) {
      SCOPED_TRACE(std::string(cases[k].target) + " = " + cases[k].formula);
      SCOPED_TRACE(pass);
      const Run decoded = run(cases[k], places[k]);
      EXPECT_EQ(decoded.current, walked[k].current);
      EXPECT_EQ(decoded.previous, walked[k].previous);
      EXPECT_EQ(decoded.text, walked[k].text);
      EXPECT_EQ(decoded.cursor, walked[k].cursor);
      EXPECT_EQ(decoded.slots, walked[k].slots);
      EXPECT_EQ(decoded.lent, 0);
      EXPECT_EQ(gTestHost.screen, "");
    }
  }
  gEvaluator.decodedKeys = 0;
}

// A stop in a decoded formula shows what the walk over its tokens shows.
TEST_F(FormulaEvaluatorTest, ADecodedFormulaStopsAsTheStreamDoes) {
  std::string shown[2];
  for (const bool decoding : {false, true}) {
    Fresh();
    gTestHost.screen.clear();
    if (decoding) StartFormulaDecoding();
    Value("a") = 5;
    Value("b") = 1e-12;
    shown[decoding ? 1 : 0] = Stop([] { RunLocal("r", "a + 1 / b"); });
  }
  EXPECT_NE(shown[0], "");
  EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(FormulaEvaluatorTest, DamagedFormulasStop) {
  struct Case {
    const char* name;
    std::vector<Token> tokens;  // written as b's global formula, at the end of the stream
    int message;
  };
  const Token a{kIdNumeric, 339};  // the first variable after the predefined ones
  const Case cases[] = {
      {"operand where the operator belongs",
       {a, a, a, {kIdRealResult, 0}, {kIdEndOfLine, 0}},
       10124},
      {"result of a later operation",
       {{kIdOperator, kOpCopy}, {kIdRealResult, 1}, a, {kIdRealResult, 0}, {kIdEndOfLine, 0}},
       10124},
      {"result token that is no result",
       {{kIdOperator, kOpCopy}, a, a, {kIdNumeric, 0}, {kIdEndOfLine, 0}},
       10124},
      {"no end marker", {{kIdOperator, kOpCopy}, a, a, {kIdRealResult, 0}}, 10126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_EQ(Numeric("a"), a.index);
    gPost.FMLX[Numeric("b")] = gPost.ptxin;
    for (Token t : c.tokens) AppendToken(t);
    int32_t cursor = 0;
    EXPECT_EQ(Stop([&] { EvaluateFormula(Numeric("b"), Numeric("b"), kIdNumeric, cursor); }),
              "<clear><prompt>" + std::to_string(c.message) + "\n");
  }
}

TEST_F(FormulaEvaluatorTest, AssignmentByResultShape) {
  // Nine variables in a row, g0 to g8, and one after them that no shape may touch.
  char name[8];
  for (int i = 0; i <= 9; ++i) {
    std::snprintf(name, sizeof name, "g%d", i);
    FindOrAddNumeric(name);
  }
  const int16_t g0 = Numeric("g0");
  struct Case {
    ShapeKind kind;
    int16_t targetType;
    std::vector<double> expected;  // g0 to g9 afterwards; -1 untouched
  };
  const Case cases[] = {
      {ShapeKind::kNumber, kIdNumeric, {42, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {ShapeKind::kVector2, kIdNumeric, {1, 2, -1, -1, -1, -1, -1, -1, -1, -1}},
      {ShapeKind::kVector3, kIdPrevious, {1, 2, 3, -1, -1, -1, -1, -1, -1, -1}},
      {ShapeKind::kPointPair, kIdNumeric, {1, 2, -1, 4, 5, -1, -1, -1, -1, -1}},
      {ShapeKind::kMatrix, kIdNumeric, {1, 2, 3, 4, 5, 6, 7, 8, 9, -1}},
      {ShapeKind::kNone, kIdNumeric, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    for (int i = 0; i <= 9; ++i) gPost.VR[g0 + i] = gPost.VP[g0 + i] = -1;
    gEvaluator.slots.number[3] = 42;
    gEvaluator.shape.kind = c.kind;
    for (int i = 0; i < kGroupSize; ++i) gEvaluator.shape.group[i] = i + 1;
    AssignFormulaResult(g0, c.targetType, {kIdRealResult, 3});
    const double* values = (c.targetType == kIdPrevious ? gPost.VP.data : gPost.VR.data) + g0;
    EXPECT_EQ(std::vector<double>(values, values + 10), c.expected);
  }

  // Indirect: the variable the function picked receives the target's value or text.
  gPost.VR[g0] = 6;
  gEvaluator.shape = {ShapeKind::kIndirectNumber, {}, static_cast<int16_t>(g0 + 2), true};
  AssignFormulaResult(g0, kIdNumeric, {kIdRealResult, 0});
  EXPECT_EQ(gPost.VP[g0 + 2], 6);
  CopyText(Text("sabc"), kTextSize, "moved");
  gEvaluator.shape = {ShapeKind::kIndirectText, {}, FindString("sdef"), false};
  AssignFormulaResult(FindString("sabc"), kIdString, {kIdStringResult, 0});
  EXPECT_STREQ(Text("sdef"), "moved");

  // A group that would run past the last variable stops instead of writing beyond the table.
  gEvaluator.shape.kind = ShapeKind::kMatrix;
  EXPECT_EQ(Stop([] {
              AssignFormulaResult(Numeric("g3"), kIdNumeric, {kIdRealResult, 0});
            }),
            "<clear><prompt>10398g3\n");
}

TEST(FormulaEvaluatorDispatch, EveryFunctionOfTheLanguageIsAvailable) {
  for (int16_t op = kOpFirstFunction; op <= kOpLastFunction; ++op) {
    if (FindFunction(op) == nullptr) continue;
    EXPECT_TRUE(FunctionAvailable(op)) << FunctionWord(op);
  }
}

}  // namespace
}  // namespace wirerev
