// The function library, driven end to end: formulas compiled from text and run as a postline
// runs them, checked for their result, their side effects and their stops.
#include "interp/function_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

constexpr double kUntouched = -777.0;

class FunctionLibraryTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // Messages and tables with the numeric variables a, b, r, r1 to r4 (in this order) and the
  // strings sp, sq, sr; again for a case that needs fresh tables or after one that ended in a
  // fatal error.
  static void Fresh() {
    test::FreshRunWithTables();
    for (const char* name : {"a", "b", "r", "r1", "r2", "r3", "r4"}) FindOrAddNumeric(name);
    for (const char* name : {"sp", "sq", "sr"}) DeclareString(name);
    SetPostLine(7);
    SetErrorContext("ptest");
  }

  static int16_t Numeric(const char* name) { return FindNumeric(name); }
  static double& Value(const char* name) { return gPost.VR[FindNumeric(name)]; }
  static double& Previous(const char* name) { return gPost.VP[FindNumeric(name)]; }
  static char* Text(const char* name) { return gPost.strValue[FindString(name)]; }
  static void SetText(const char* name, const std::string& text) {
    CopyText(Text(name), kTextSize, text);
  }

  // Compiles the postline formula `target = formula` and runs it as the executor does.
  static void RunLocal(const char* target, const std::string& formula) {
    Token t{kIdNumeric, FindNumeric(target)};
    if (std::string_view(target).starts_with("prv_")) t = {kIdPrevious, FindNumeric(target + 4)};
    if (t.index < 0) t = {kIdString, FindString(target)};
    ASSERT_GE(t.index, 0) << target;
    AppendToken(kIdOperator, kOpLocal);
    int32_t cursor = gPost.ptxin;  // on the target token
    AppendToken(t);
    CopyText(gLexer.nameBuffer, target);
    CompileFormula(formula, t.idtyp);
    RunLocalFormula(cursor);
  }

  // r := formula, with a and b set first.
  static double Compute(const std::string& formula, double a = 0, double b = 0) {
    Value("a") = a;
    Value("b") = b;
    Value("r") = kUntouched;
    RunLocal("r", formula);
    return Value("r");
  }

  // Runs `body`, which must stop the run, and returns what the error showed before its context
  // line (all of it when there is none).
  template <typename Body>
  static std::string Stop(Body body) {
    EXPECT_TRUE(test::Aborts(body));
    const std::string screen = gTestHost.screen;
    return screen.substr(0, screen.find("10164ptest\n"));
  }

  // A lookup table in the tables' own arrays, as flktbl leaves it.
  static void AddLookupTable(int16_t number, const std::vector<std::pair<double, double>>& rows) {
    PostTables& p = gPost;
    const int32_t first = p.lookupRows;
    const int32_t total = first + static_cast<int32_t>(rows.size());
    ASSERT_TRUE(p.lookupDirectory.present()
                    ? p.lookupDirectory.Resize(kLookupTag, p.lookupCount, p.lookupCount + 1)
                    : p.lookupDirectory.Allocate(kLookupTag, 1));
    ASSERT_TRUE(p.lookupFirst.present() ? p.lookupFirst.Resize(kLookupTag, first, total)
                                        : p.lookupFirst.Allocate(kLookupTag, total));
    ASSERT_TRUE(p.lookupSecond.present() ? p.lookupSecond.Resize(kLookupTag, first, total)
                                         : p.lookupSecond.Allocate(kLookupTag, total));
    for (size_t i = 0; i < rows.size(); ++i) {
      p.lookupFirst[first + static_cast<int32_t>(i)] = rows[i].first;
      p.lookupSecond[first + static_cast<int32_t>(i)] = rows[i].second;
    }
    p.lookupDirectory[p.lookupCount++] = {number, static_cast<int16_t>(rows.size()),
                                          static_cast<int16_t>(first)};
    p.lookupRows = total;
  }
};

struct NumberCase {
  const char* formula;
  double a, b;
  double expected;
};

void ExpectNumbers(const std::vector<NumberCase>& cases, double tolerance,
                   double (*compute)(const std::string&, double, double)) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formula << " with a " << c.a << ", b " << c.b);
    EXPECT_NEAR(compute(c.formula, c.a, c.b), c.expected, tolerance);
  }
}

TEST_F(FunctionLibraryTest, TrigonometryInDegreesAndElementaryFunctions) {
  ExpectNumbers(
      {
          {"sin(a)", 30, 0, 0.5},
          {"cos(a)", 60, 0, 0.5},
          {"tan(a)", 45, 0, 1},
          {"tan(a)", -45, 0, -1},
          {"tan(a)", 89.9, 0, std::tan(89.9 * 0.01745329251994329)},
          {"asin(a)", 0.5, 0, 30},
          {"asin(a)", -1, 0, -90},
          {"acos(a)", -1, 0, 180},
          {"acos(a)", 1, 0, 0},
          {"atan(a)", -1, 0, -45},
          // atan2(y, x): the direction of (x = b, y = a), from 0 up to 360.
          {"atan2(a, b)", 1, 0, 90},
          {"atan2(a, b)", 0, 0, 90},
          {"atan2(a, b)", 0, -1, 180},
          {"atan2(a, b)", -1, 0, 270},
          {"atan2(a, b)", -1, 1, 315},
          {"atan2(a, b)", 1, 1, 45},
          {"atan2(a, b)", 1, -1, 135},
          {"atan2(a, b)", -1, -1, 225},
          {"atan2(a, b)", 1e-13, -1, 180},
          {"atan2(a, b)", 0, 2, 0},
          {"abs(a)", -2.5, 0, 2.5},
          {"sqrt(a)", 2, 0, std::sqrt(2.0)},
          {"sqrt(a)", 0, 0, 0},
          {"log(a)", std::exp(2.0), 0, 2},
          {"log10(a)", 1000, 0, 3},
      },
      1e-12, Compute);
}

TEST_F(FunctionLibraryTest, DomainErrorsStopTheRun) {
  struct Case {
    const char* formula;
    double a;
    int message;
  };
  const Case cases[] = {
      {"tan(a)", 90, 10373},     {"tan(a)", -90, 10373},     {"asin(a)", 1.0000001, 10370},
      {"asin(a)", -1.5, 10370},  {"acos(a)", 1.5, 10371},    {"acos(a)", -1.0000001, 10371},
      {"sqrt(a)", -1e-9, 10372}, {"log(a)", 0, 10168},       {"log(a)", 0.9e-12, 10168},
      {"log(a)", -5, 10168},     {"log10(a)", 1e-13, 10169}, {"log10(a)", -1, 10169},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formula << " with a " << c.a);
    Fresh();
    EXPECT_EQ(Stop([&] { Compute(c.formula, c.a); }),
              "<clear><prompt>" + std::to_string(c.message) + "\n");
  }
}

TEST_F(FunctionLibraryTest, WholeNumbersSignTestsAndBits) {
  ExpectNumbers(
      {
          {"round(a)", 2.5, 0, 3},
          {"round(a)", -2.5, 0, -3},
          {"round(a)", 2.4999999, 0, 2},
          {"round(a)", -0.4, 0, 0},
          {"round(a)", 3e10, 0, 2147483647},  // held at the end of the 32-bit range
          {"round(a)", -3e10, 0, -2147483648.0},
          {"int(a)", -2.7, 0, -2},
          {"int(a)", 2.7, 0, 2},
          {"int(a)", 2.9999999999999, 0, 3},
          {"int(a)", -2.9999999999999, 0, -3},
          {"frac(a)", -2.75, 0, -0.75},
          {"frac(a)", 2.25, 0, 0.25},
          {"frac(a)", 2.9999999999999, 0, 2.9999999999999 - 3},
          // vtol is 0.0005.
          {"fsg1(a)", -0.0004, 0, 1},
          {"fsg1(a)", -0.0006, 0, 0},
          {"fsg2(a)", 0.0004, 0, 0},
          {"fsg2(a)", -0.0005, 0, 1},
          {"fsg3(a)", -0.0004, 0, 1},
          {"fsg3(a)", -0.1, 0, 0},
          {"fsg3(a)", 0.1, 0, 2},
          {"xor(a, b)", 6, 3, 5},
          {"and(a, b)", 6.4, 3, 2},
          {"and(a, b)", 2.5, 1, 1},  // 2.5 rounds to 3
          {"ior(a, b)", -1, 0, -1},
          {"ior(a, b)", 4, 1, 5},
          {"xor(a, b)", -2, 1, -1},
          {"not(a)", 0, 0, 1},
          {"not(a)", 1e-300, 0, 0},
          {"good(a)", -3.5, 0, -3.5},
      },
      1e-12, Compute);

  // fsg1 takes the tolerance's magnitude; fsg2 and fsg3 compare with it as it is.
  gPost.VR[kVtol] = -0.0005;
  EXPECT_EQ(Compute("fsg1(a)", -0.0004), 1);
  gPost.VR[kVtol] = 0.01;
  EXPECT_EQ(Compute("fsg2(a)", 0.005), 0);
  EXPECT_EQ(Compute("fsg3(a)", 0.005), 1);
}

TEST_F(FunctionLibraryTest, LookupTables) {
  AddLookupTable(7, {{1, 10}, {2, 20}, {3, 30}});
  AddLookupTable(8, {{5, 1}, {5, 7}, {6, 60}});
  ExpectNumbers(
      {
          {"flook(a, b)", 7, 2.4, 20},
          {"flook(a, b)", 7, 2.5, 20},  // equally near: the first row
          {"flook(a, b)", 7, 2.6, 30},
          {"flook(a, b)", 7, -4, 10},
          {"flook(a, b)", 8, 5.9, 60},  // the directory leads to the second table's rows
          {"frange(a, b)", 7, 2.5, 20},
          {"frange(a, b)", 7, 2, 20},
          {"frange(a, b)", 7, 0.5, 10},
          {"frange(a, b)", 7, 9, 30},
          {"finc(a, b)", 7, 2.5, 0},
      },
      0, Compute);

  EXPECT_EQ(Compute("finc(a, b)", 7, 2), 21);
  EXPECT_EQ(gPost.lookupSecond[1], 21);
  EXPECT_EQ(Compute("flook(a, b)", 7, 2), 21);
  // Every row with the key grows; the result is the last one's.
  EXPECT_EQ(Compute("finc(a, b)", 8, 5), 8);
  EXPECT_EQ(gPost.lookupSecond[3], 2);
  EXPECT_EQ(gPost.lookupSecond[4], 8);

  EXPECT_EQ(Stop([] { Compute("flook(a, b)", 9, 1); }), "<clear><prompt>10390<key>");
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10390<key>") << "a silent stop, no context";
}

TEST_F(FunctionLibraryTest, Formats) {
  // Format 5: 4 digits before the point, 3 after, the point kept; format 6 has only a first set.
  gPost.formats[5] = {4, 3, 4, 3, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  gPost.formats[6] = {4, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const int16_t a = Numeric("a");
  gPost.fmtno[a] = 5;

  Value("a") = 1.23456;
  RunLocal("r", "fmtrnd(a)");
  EXPECT_DOUBLE_EQ(Value("r"), 1.235);
  EXPECT_EQ(Value("a"), 1.23456) << "fmtrnd changes nothing";
  Previous("a") = -2.0004;
  RunLocal("r", "fmtrnd(prv_a)");
  EXPECT_DOUBLE_EQ(Value("r"), -2.0);

  // no2str renders the current value, also when named with prv_, and leaves it rounded.
  Value("a") = 12.34567;
  RunLocal("sr", "no2str(prv_a)");
  EXPECT_STREQ(Text("sr"), "12.346");
  EXPECT_DOUBLE_EQ(Value("a"), 12.346);
  EXPECT_EQ(Previous("a"), -2.0004);

  struct NewfsCase {
    double format;
    double expected;
    int16_t fmtno;
  };
  const NewfsCase newfs[] = {
      {6, 0, 5}, {0.9, 0, 5}, {31, 0, 5}, {-5, 0, 5}, {5.7, 1, 5}, {1, 0, 5},
  };
  const int16_t b = Numeric("b");
  for (const NewfsCase& c : newfs) {
    SCOPED_TRACE(c.format);
    gPost.fmtno[b] = 2;
    Value("a") = c.format;
    RunLocal("r", "newfs(a, b)");
    EXPECT_EQ(Value("r"), c.expected);
    EXPECT_EQ(gPost.fmtno[b], c.expected == 1 ? c.fmtno : 2);
  }

  // nwadrs: the letters are cut to 15 characters, in the operand as well.
  SetText("sp", "ABCDEFGHIJKLMNOPQR");
  RunLocal("r", "nwadrs(sp, b)");
  EXPECT_EQ(Value("r"), 1);
  EXPECT_STREQ(gPost.letters[b], "ABCDEFGHIJKLMNO");
  EXPECT_STREQ(Text("sp"), "ABCDEFGHIJKLMNO");
  RunLocal("r", "nwadrs(\"G\", b)");
  EXPECT_STREQ(gPost.letters[b], "G");
}

TEST_F(FunctionLibraryTest, OperandsThatMustNameAVariableStopOnAComputedValue) {
  const char* cases[][2] = {
      {"r", "fmtrnd(a + 1)"},   {"sr", "no2str(-a)"},        {"r", "newfs(5, a * 2)"},
      {"r", "vlout(1, a + b)"}, {"sr", "slout(1, sp + sq)"}, {"r", "updstr(ucase(sp))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[1]);
    Fresh();
    const std::string word(c[1], std::string_view(c[1]).find('('));
    EXPECT_EQ(Stop([&] { RunLocal(c[0], c[1]); }), "<clear><prompt>10430" + word + "\n");
  }
}

TEST_F(FunctionLibraryTest, TextsToNumbers) {
  struct Case {
    const char* formula;
    const char* text;
    double b;
    double expected;
  };
  const Case cases[] = {
      {"plcval(sp, b)", "-123.45", 3, -1},
      {"plcval(sp, b)", "-123.45", 2, 2},
      {"plcval(sp, b)", "-123.45", 1, 3},
      {"plcval(sp, b)", "-123.45", -1, 4},
      {"plcval(sp, b)", "-123.45", -2, 5},
      {"plcval(sp, b)", "-123.45", 4, 9999},
      {"plcval(sp, b)", "-123.45", -3, 9999},
      {"plcval(sp, b)", "-123.45", 0, 9999},
      {"plcval(sp, b)", "-123.45", 0.5, 9999},  // the point itself holds no digit
      {"plcval(sp, b)", "5.2", 1, 5},
      {"plcval(sp, b)", "5.2", 2.7, 9999},
      {"plcval(sp, b)", "5.2", -1.9, 9999},  // the place as given counts, not its whole part
      {"plcval(sp, b)", "5.2", -1, 2},
      {"plcval(sp, b)", "807", 2, 0},
      {"plcval(sp, b)", "807", 3, 8},
      {"plcval(sp, b)", "807", -1, 9999},
      {"plcval(sp, b)", "42.", 1, 2},
      {"plcval(sp, b)", "42.", -1, 9999},
      {"plcval(sp, b)", "-.5", -1, -5},
      {"plcval(sp, b)", "-.5", 1, 9999},
      {"plcval(sp, b)", "1x3", 2, 9999},
      {"plcval(sp, b)", "", 1, 9999},
      {"plcval(sp, b)", "-", -1, 9999},
      {"strlen(sp)", "G01 X1", 0, 6},
      {"strlen(sp)", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formula << " of \"" << c.text << "\", b " << c.b);
    SetText("sp", c.text);
    EXPECT_EQ(Compute(c.formula, 0, c.b), c.expected);
  }
}

TEST_F(FunctionLibraryTest, TextsToTexts) {
  struct Case {
    const char* formula;
    const char* text;
    double a;
    const char* expected;
  };
  const Case cases[] = {
      {"no2asc(a)", "", 65.9, "A"},
      {"no2asc(a)", "", 321, "A"},  // the low 8 bits
      {"no2asc(a)", "", 0, ""},
      {"ucase(sp)", "g01 x-1.5 (ab)", 0, "G01 X-1.5 (AB)"},
      {"lcase(sp)", "G01 X-1.5 (Ab)", 0, "g01 x-1.5 (ab)"},
      {"ucase(sp) + lcase(sp)", "aB", 0, "ABab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    SetText("sp", c.text);
    SetText("sr", "old");
    Value("a") = c.a;
    RunLocal("sr", c.formula);
    EXPECT_STREQ(Text("sr"), c.expected);
  }
}

TEST_F(FunctionLibraryTest, SearchAndScanSetTheStringIndices) {
  struct Case {
    const char* formula;
    const char* label;
    const char* text;
    double expected, start, end;
  };
  const Case cases[] = {
      {"strstr(sp, sq)", "CD", "ABCDEF", 3, 3, 5},
      {"strstr(sp, sq)", "AB", "ABCDEF", 1, 1, 3},
      {"strstr(sp, sq)", "cd", "ABCDEF", 0, 0, 0},
      {"scan(sp, sq)", "X", "G01 X12.5 Y3", 12.5, 5, 11},
      {"scan(sp, sq)", "Y", "G01 X12.5 Y3", 3, 11, 13},
      {"scan(sp, sq)", "Z", "G01 X12.5 Y3", -9999, 0, 0},
      {"scan(sp, sq)", "X", "X1.5E3 Y", 1500, 1, 5},  // the end stops at the exponent
      {"scan(sp, sq)", "Y", "X1 Y -3.5", -3.5, 4, 10},
      {"scan(sp, sq)", "X", "X Y2", -9999, 1, 2},  // the label without a number
      {"scan(sp, sq)", "X", "AX", -9999, 2, 3},
      {"scan(sp, sq)", "R=", "G02 R=+.25", 0.25, 5, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.formula << " of \"" << c.label << "\" in \"" << c.text << "\"");
    SetText("sp", c.label);
    SetText("sq", c.text);
    gPost.VR[kStStrIx] = gPost.VR[kEndStrIx] = kUntouched;
    EXPECT_EQ(Compute(c.formula), c.expected);
    EXPECT_EQ(gPost.VR[kStStrIx], c.start);
    EXPECT_EQ(gPost.VR[kEndStrIx], c.end);
  }
}

TEST_F(FunctionLibraryTest, BrkspsMovesTheTailOfItsText) {
  struct Case {
    double position;
    const char* expected;  // the result
    const char* left;      // what the operand keeps
  };
  const Case cases[] = {
      {3, "CDE", "AB"},
      {1, "ABCDE", ""},
      {5, "E", "ABCD"},
      {2.9, "BCDE", "A"},
      // Outside the text nothing breaks off: an empty result, the operand whole.
      {6, "", "ABCDE"},
      {0, "", "ABCDE"},
      {0.5, "", "ABCDE"},
      {-2, "", "ABCDE"},
      {1e12, "", "ABCDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    SetText("sp", "ABCDE");
    SetText("sr", "old");
    Value("a") = c.position;
    RunLocal("sr", "brksps(a, sp)");
    EXPECT_STREQ(Text("sr"), c.expected);
    EXPECT_STREQ(Text("sp"), c.left);
  }

  // The text operand may be a computed one: only the slot is cut.
  SetText("sp", "ABCDE");
  RunLocal("sr", "brksps(2, ucase(sp))");
  EXPECT_STREQ(Text("sr"), "BCDE");
  EXPECT_STREQ(Text("sp"), "ABCDE");
}

TEST_F(FunctionLibraryTest, VariablesByPosition) {
  // vlout: the variable b + a (cut toward zero); before the first or past the last variable
  // nothing is assigned. The offsets are variables, so that no constant joins the table.
  const double x = kX;
  const double last = gPost.vn - 1;
  gPost.VR[kY] = 2.5;
  gPost.VR[gPost.vn - 1] = 8.5;
  struct Case {
    double offset;
    double expected;
  };
  const Case vlout[] = {
      {1, 2.5}, {last - x, 8.5}, {-0.5, gPost.VR[kX]}, {last - x + 1, kUntouched}, {-1, kUntouched},
  };
  for (const Case& c : vlout) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Compute("vlout(b, x)", 0, c.offset), c.expected);
  }
  Previous("b") = 6;
  RunLocal("r1", "vlout(1, prv_a)");
  EXPECT_EQ(Value("r1"), 6) << "prv_ reads the previous value";

  // vlin: the variable found receives the target's value; the target stays as it is.
  Value("r") = 4.5;
  RunLocal("r", "vlin(2, r)");
  EXPECT_EQ(Value("r2"), 4.5);
  EXPECT_EQ(Value("r"), 4.5);
  RunLocal("r", "vlin(3, prv_r)");
  EXPECT_EQ(Previous("r3"), 4.5);
  Previous("r") = -1;
  RunLocal("prv_r", "vlin(4, r)");
  EXPECT_EQ(Value("r4"), -1) << "a prv_ target gives its previous value";
  const double xBefore = gPost.VR[kX];
  Value("b") = -1;
  RunLocal("r", "vlin(b, x)");
  EXPECT_EQ(gPost.VR[kX], xBefore);
  EXPECT_EQ(Value("r"), 4.5);

  // slout and slin, by string position.
  SetText("sp", "first");
  SetText("sq", "second");
  SetText("sr", "kept");
  RunLocal("sr", "slout(1, sp)");
  EXPECT_STREQ(Text("sr"), "second");
  SetText("sr", "kept");
  // Before the first string and past the last one.
  Value("b") = -1;
  RunLocal("sr", "slout(b, scomm)");
  RunLocal("sr", "slin(b, scomm)");
  Value("b") = gPost.Sn - FindString("sr");
  RunLocal("sr", "slout(b, sr)");
  RunLocal("sr", "slin(b, sr)");
  EXPECT_STREQ(Text("sr"), "kept");
  EXPECT_STREQ(Text("sq"), "second");
  Value("b") = -1;
  RunLocal("sr", "slin(b, sr)");
  EXPECT_STREQ(Text("sq"), "kept");
  EXPECT_STREQ(Text("sp"), "first");
  EXPECT_STREQ(Text("sr"), "kept");
}

TEST_F(FunctionLibraryTest, RparReadsWordsIntoTheTargetAndTheVariablesAfterIt) {
  struct Case {
    const char* text;
    double count;
    std::vector<double> expected;  // r1 to r4 afterwards
  };
  const Case cases[] = {
      {"1.5 2 abc 7", 3, {1.5, 2, 0, kUntouched}},
      {"  -3   4e1x .5 ", 9, {-3, 40, 0.5, kUntouched}},
      {"1 2 3 4 5 6", 4, {1, 2, 3, 4}},
      {"1 2 3", 2.5, {1, 2, 3, kUntouched}},  // fewer than 2.5 taken: three words
      {"8", 0, {kUntouched, kUntouched, kUntouched, kUntouched}},
      {"+7.25e-2 1e 1e+", 3, {0.0725, 1, 1, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* name : {"r1", "r2", "r3", "r4"}) Value(name) = kUntouched;
    SetText("sp", c.text);
    Value("b") = c.count;
    RunLocal("r1", "rpar(sp, b)");
    EXPECT_EQ(std::vector<double>({Value("r1"), Value("r2"), Value("r3"), Value("r4")}),
              c.expected);
  }

  // Into the previous values for a prv_ target.
  SetText("sp", "9 8");
  RunLocal("prv_r3", "rpar(sp, 2)");
  EXPECT_EQ(Previous("r3"), 9);
  EXPECT_EQ(Previous("r4"), 8);

  // Never past the last variable: the owner entry the formula borrows lies just behind it.
  Fresh();
  const int16_t zlast = FindOrAddNumeric("zlast");
  ASSERT_EQ(zlast, gPost.vn - 1);
  SetText("sp", "1 2 3");
  Value("b") = 3;
  gPost.VR[gPost.vn] = kUntouched;
  RunLocal("zlast", "rpar(sp, b)");
  EXPECT_EQ(Value("zlast"), 1);
  EXPECT_EQ(gPost.VR[gPost.vn], kUntouched);
}

TEST_F(FunctionLibraryTest, FilesGiveAStatusAndTheRunGoesOn) {
  const std::string dir = test::TempDir();
  const std::string from = test::WriteFile(dir, "from.txt", "data");
  const std::string to = dir + "/to.txt";
  const std::string missing = dir + "/missing.txt";
  SetText("sp", from);
  SetText("sq", to);
  EXPECT_EQ(Compute("rename(sp, sq)"), 0);
  EXPECT_EQ(test::ReadFile(to), "data");
  EXPECT_EQ(Compute("fexist(sp)"), 0);
  EXPECT_EQ(Compute("fexist(sq)"), 1);
  EXPECT_EQ(Compute("rename(sp, sq)"), -1) << "from is gone";
  EXPECT_EQ(Compute("remove(sq)"), 0);
  EXPECT_EQ(Compute("fexist(sq)"), 0);
  EXPECT_EQ(Compute("remove(sq)"), -1);
  SetText("sp", missing);
  EXPECT_EQ(Compute("remove(sp)"), -1);
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(FunctionLibraryTest, FcloseClosesTheOutputRunFileItsTextNames) {
  const std::string dir = test::TempDir();
  RunFile& nci = gFiles.byKind[kFileNciOutput];
  RunFile& sub = gFiles.byKind[kFileSub];
  CopyText(nci.name, dir + "/Part7.nci");
  CopyText(sub.name, dir + "/Part7.sub");
  nci.stream = std::fopen(nci.name, "w");
  sub.stream = std::fopen(sub.name, "w");
  ASSERT_NE(nci.stream, nullptr);
  ASSERT_NE(sub.stream, nullptr);
  std::fputs("N10", sub.stream);

  struct Case {
    const char* name;
    double expected;
    bool nciOpen, subOpen;
  };
  const Case cases[] = {
      {"other.sub", 1, true, true},
      {"", 1, true, true},  // an empty name names no file
      {"C:\\posts\\part7.SUB", 0, true, false},
      {"part7.sub", 1, true, false},  // already closed
      {"/somewhere/PART7", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText("sp", c.name);
    EXPECT_EQ(Compute("fclose(sp)"), c.expected);
    EXPECT_EQ(nci.stream != nullptr, c.nciOpen);
    EXPECT_EQ(sub.stream != nullptr, c.subOpen);
  }
  EXPECT_EQ(test::ReadFile(sub.name), "N10") << "flushed before closing";
  nci.name[0] = sub.name[0] = '\0';
}

TEST_F(FunctionLibraryTest, UpdstrRefreshesASelectionAndTellsWhetherItsSelectorChanged) {
  // sr selects from sp, sq by a: the selection fstrsel sp a sr, written as the compiler does.
  SetText("sp", "first");
  SetText("sq", "second");
  gPost.strFormula[FindString("sr")] = gPost.ptxin;
  AppendToken(kIdStringSelect, 2);
  AppendToken(kIdString, FindString("sp"));
  AppendToken(kIdNumeric, Numeric("a"));
  Previous("a") = 0;
  EXPECT_EQ(Compute("updstr(sr)", 1), 1) << "a changed from 0 to 1";
  EXPECT_STREQ(Text("sr"), "second");
  Previous("a") = 1;
  EXPECT_EQ(Compute("updstr(sr)", 1), 0);
  EXPECT_EQ(Compute("updstr(sp)"), 0) << "a string without a selection";
  EXPECT_EQ(Stop([] {
              Compute("updstr(sr)", 2);
            }).rfind("<clear><prompt><prompt>10294a102952.0\n10296\n", 0),
            0u)
      << "2 is past the list";
  Fresh();
  EXPECT_EQ(Compute("fclose(a)", 3), 1) << "buffer 3 is not open";
}

TEST_F(FunctionLibraryTest, LaunchRunsAProgramDirectly) {
  struct Case {
    const char* program;
    const char* argument;
    double expected;
  };
  const Case cases[] = {
      {"/bin/true", "x", 0},
      {"/bin/false", "x", 1},
      {"true", "x", 0},  // found along the search path
      // The argument is b: test of one non-empty word is true, of the empty word false.
      {"test", "x", 0},
      {"test", "", 1},
      {"no-such-program-for-wirerev", "x", -1},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SetText("sp", c.program);
    SetText("sq", c.argument);
    EXPECT_EQ(Compute("launch(sp, sq)"), c.expected);
  }
  // A program that cannot be started does not stop the run.
  EXPECT_EQ(Compute("a + 1", 2), 3);
  EXPECT_EQ(gTestHost.screen, "");
}

// A file without "#!" is no program: it is refused, never handed to sh (which would run it and
// leave the mark). A script with its interpreter named is a program and runs.
TEST_F(FunctionLibraryTest, LaunchNeverRunsAFileThroughAShell) {
  const std::string dir = test::TempDir();
  const std::string mark = dir + "/ran";
  struct Case {
    const char* name;
    std::string text;
    double expected;
    bool marks;
  };
  const Case cases[] = {
      {"plain", "touch '" + mark + "'\n", -1, false},
      {"script", "#!/bin/sh\ntouch '" + mark + "'\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(mark.c_str());
    const std::string path = test::WriteFile(dir, c.name, c.text);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    SetText("sp", path.c_str());
    SetText("sq", "x");
    EXPECT_EQ(Compute("launch(sp, sq)"), c.expected);
    EXPECT_EQ(access(mark.c_str(), F_OK) == 0, c.marks);
  }
  // Not found along the search path when only a folder without it is searched.
  std::remove(mark.c_str());
  SetText("sp", "script");
  SetText("sq", "x");
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", ("::" + dir + "/nowhere").c_str(), 1);
  const test::InDir here(dir);
  EXPECT_EQ(Compute("launch(sp, sq)"), -1) << "an empty PATH entry is not the current folder";
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(access(mark.c_str(), F_OK), -1);
}

TEST_F(FunctionLibraryTest, MprintShowsATextOrTheWholePartOfANumber) {
  SetText("sp", "Check the wire");
  EXPECT_EQ(Compute("mprint(sp)"), 1);
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>Check the wire\n<key>");
  gTestHost.screen.clear();
  EXPECT_EQ(Compute("mprint(a)", -12.7), 0);
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>-12\n<key>");
  gTestHost.screen.clear();
  EXPECT_EQ(Compute("mprint(a)", -0.5), 0);
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>0\n<key>");
}

TEST_F(FunctionLibraryTest, ReservedFunctionsLeaveTheSlotAsItWas) {
  for (const char* formula : {"fprm(a)", "mmap(a)"}) {
    SCOPED_TRACE(formula);
    gEvaluator.slots.number[0] = 42;
    EXPECT_EQ(Compute(formula, 5), 42);
  }
}

}  // namespace
}  // namespace wirerev
