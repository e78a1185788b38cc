// The formula compiler: the token sequences it emits, and every stop with its message.
#include "compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/lexer.h"
#include "post/post_tables.h"
#include "files/run_files.h"
#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

constexpr int16_t kPostLine = 12;

class FormulaCompilerTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // Messages and tables as a compile finds them; again after a case that ended in a fatal error,
  // which releases both. The name buffer holds the target "r", as after reading a target name.
  static void Fresh() {
    test::FreshRunWithTables();
    for (const char* name : {"a", "b", "c", "r"}) FindOrAddNumeric(name);
    DeclareString("sabc");
    SetPostLine(kPostLine);
    CopyText(gLexer.nameBuffer, "r");
  }

  // Compiles `text` and describes what it appended to the stream.
  static std::string Compile(std::string_view text, int16_t targetIdtyp = kIdNumeric) {
    const int32_t start = gPost.ptxin;
    CompileFormula(text, targetIdtyp);
    return DescribeTokens(start, gPost.ptxin);
  }
};

TEST_F(FormulaCompilerTest, EmitsOperationsInPrecedenceOrder) {
  struct Case {
    const char* text;
    int16_t target;
    const char* tokens;
  };
  const Case cases[] = {
      // Equal operators associate to the left, tighter groups go first, parentheses first of all.
      {"a - b - c", kIdNumeric, "- a b r0 - r0 c r1 ;"},
      {"a ^ b ^ c", kIdNumeric, "^ a b r0 ^ r0 c r1 ;"},
      {"a + b * c", kIdNumeric, "* b c r0 + a r0 r1 ;"},
      {"(a + b) * c", kIdNumeric, "+ a b r0 * r0 c r1 ;"},
      {"a / b * c", kIdNumeric, "/ a b r0 * r0 c r1 ;"},
      {"a < b >= c", kIdNumeric, "< a b r0 >= r0 c r1 ;"},
      {"a <= b <> c = a", kIdNumeric, "<= a b r0 <> r0 c r1 == r1 a r2 ;"},
      // & and | share the loosest group.
      {"a | b & c > a + b * c ^ 2", kIdNumeric,
       "^ c v__c=2 r0 * b r0 r1 + a r1 r2 > c r2 r3 | a b r4 & r4 r3 r5 ;"},
      // Functions: a one-argument function repeats its argument.
      {"atan2(y, x)", kIdNumeric, "atan2 y x r0 ;"},
      {"sin(x)", kIdNumeric, "sin x x r0 ;"},
      {"sin(a + b) * 2", kIdNumeric, "+ a b r0 sin r0 r0 r1 * r1 v__b=2 r2 ;"},
      {"atan2(a, b + c)", kIdNumeric, "+ b c r0 atan2 a r0 r1 ;"},
      {"atan2(y, x", kIdNumeric, "atan2 y x r0 ;"},
      // Unary minus binds tighter than every infix operator, and twice is once.
      {"-a ^ 2", kIdNumeric, "neg a a r0 ^ r0 v__a=2 r1 ;"},
      {"- - a", kIdNumeric, "neg a a r0 ;"},
      {"a - -2", kIdNumeric, "neg v__a=2 v__a=2 r0 - a r0 r1 ;"},
      // A minus directly before a number opens a negative number only at the start of the
      // formula or right after "(" or ","; a blank in between makes it unary minus.
      {"-2", kIdNumeric, "copy v__r=-2 v__r=-2 r0 ;"},
      {" -2", kIdNumeric, "neg v__r=2 v__r=2 r0 ;"},
      {"atan2(a,-1)", kIdNumeric, "atan2 a v__a=-1 r0 ;"},
      {"atan2(a, -1)", kIdNumeric, "neg v__a=1 v__a=1 r0 atan2 a r0 r1 ;"},
      // A lone operand is copied; a ")" or "," ends the formula.
      {"a", kIdNumeric, "copy a a r0 ;"},
      {"prv_a", kIdPrevious, "copy prv_a prv_a r0 ;"},
      {"5", kIdNumeric, "copy v__r=5 v__r=5 r0 ;"},
      {"a) + b", kIdNumeric, "copy a a r0 ;"},
      {"(a + b)", kIdNumeric, "+ a b r0 ;"},
      // Names are lowered and may hold blanks; single quotes are skipped; numbers skip blanks
      // and count 15 characters.
      {"A + B", kIdNumeric, "+ a b r0 ;"},
      {"'a'", kIdNumeric, "copy a a r0 ;"},
      {"sin (x)", kIdNumeric, "sin x x r0 ;"},
      {"1 000 + .5", kIdNumeric, "+ v__r=1000 v__r=0.5 r0 ;"},
      {"1.23456789012345678", kIdNumeric, "copy v__r=1.2345678901234 v__r=1.2345678901234 r0 ;"},
      {"prv_a + 1", kIdNumeric, "+ prv_a v__prv_a=1 r0 ;"},
      // Texts: "+" gives a text when its left operand is one.
      {"sabc + \"G90 x\"", kIdString, "+ $sabc \"G90 x\" t0 ;"},
      {"\"Ab\" + 5", kIdString, "+ \"Ab\" v__Ab=5 t0 ;"},
      {"5 + \"Ab\"", kIdNumeric, "+ v__r=5 \"Ab\" r0 ;"},
      {"sabc + \"x\" + a", kIdString, "+ $sabc \"x\" t0 + t0 a t1 ;"},
      {"sabc", kIdString, "copy $sabc $sabc t0 ;"},
      {"\"open", kIdString, "copy \"open\" \"open\" t0 ;"},
      {"sabc = \"x\"", kIdNumeric, "== $sabc \"x\" r0 ;"},
      {"no2str(a)", kIdString, "no2str a a t0 ;"},
      // wbuf and rbuf assign nothing, so a text buffer's string target is fine.
      {"wbuf(a, b)", kIdString, "wbuf a b r0 ;"},
      {"rbuf(a, b)", kIdString, "rbuf a b r0 ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CopyText(gLexer.nameBuffer, "r");
    EXPECT_EQ(Compile(c.text, c.target), c.tokens);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(FormulaCompilerTest, NamesCountFifteenCharacters) {
  FindOrAddNumeric("abcdefghijklmno");
  EXPECT_EQ(Compile("abcdefghijklmnopqrst"), "copy abcdefghijklmno abcdefghijklmno r0 ;");
}

TEST_F(FormulaCompilerTest, EveryConstantIsAVariableOfItsOwn) {
  // Both constants are named "v__a"; the second must not take over the first one's entry.
  const int16_t before = gPost.vn;
  const int32_t first = gPost.ptxin;
  EXPECT_EQ(Compile("a + 1"), "+ a v__a=1 r0 ;");
  const int32_t second = gPost.ptxin;
  EXPECT_EQ(Compile("a + 2"), "+ a v__a=2 r0 ;");
  EXPECT_EQ(gPost.vn, before + 2);
  EXPECT_EQ(DescribeTokens(first, second), "+ a v__a=1 r0 ;");

  // The name is cut to 25 characters.
  CopyText(gLexer.nameBuffer, "abcdefghijklmnopqrstuvwxyz");
  Compile("3");
  EXPECT_STREQ(gPost.varName[gPost.vn - 1], "v__abcdefghijklmnopqrstuv");
}

TEST_F(FormulaCompilerTest, FormulasAtTheEvaluatorsLimitsCompile) {
  std::string thirty = "a";
  for (int i = 0; i < 30; ++i) thirty += "+a";
  std::string textAtTen = "no2str(a";
  for (int i = 0; i < 9; ++i) textAtTen += "+a";
  textAtTen += ")";
  EXPECT_FALSE(test::Aborts([&] { Compile(thirty); }));
  EXPECT_FALSE(test::Aborts([&] { Compile(textAtTen, kIdString); }));
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(FormulaCompilerTest, FaultsStopWithTheirMessage) {
  std::string tooManyTokens = std::string(33, '(') + "a" + std::string(33, ')');
  std::string thirtyOne = "a";
  for (int i = 0; i < 31; ++i) thirtyOne += "+a";
  std::string lateText = "no2str(a";
  for (int i = 0; i < 10; ++i) lateText += "+a";
  lateText += ")";

  struct Case {
    std::string text;
    int16_t target;
    std::string shown;  // what the error prints before the post line
  };
  const Case cases[] = {
      {"", kIdNumeric, "10140\n"},
      {"   ''", kIdNumeric, "10140\n"},
      {"a $ b", kIdNumeric, "10134$\n"},
      {"a + \xe9", kIdNumeric, "10134\xe9\n"},
      {"\"a\x01\"", kIdString, "10134\x01\n"},
      {"nofunc(a)", kIdNumeric, "10110nofunc10111\n"},
      {"nosuch + 1", kIdNumeric, "10114nosuch\n"},
      {"1e5", kIdNumeric, "10114e5\n"},
      {"prv_nosuch", kIdNumeric, "10272prv_nosuch10273\n"},
      {"a + )", kIdNumeric, "10050\n"},
      {"sin()", kIdNumeric, "10050\n"},
      {"a * * b", kIdNumeric, "10052\n"},
      {"x > = 2", kIdNumeric, "10052\n"},
      {"a + , b", kIdNumeric, "10054\n"},
      {"atan2(y)", kIdNumeric, "10056\n"},
      {"sin(x, y)", kIdNumeric, "10058\n"},
      {"sin(x", kIdNumeric, "10058\n"},
      {"2 a", kIdNumeric, "10128\n"},
      {"a \"t\"", kIdNumeric, "10128\n"},
      {"(a) b", kIdNumeric, "10128\n"},
      // A formula that stops where a value is expected.
      {"a +", kIdNumeric, "10397\n"},
      {"-", kIdNumeric, "10397\n"},
      {"atan2(a,", kIdNumeric, "10397\n"},
      // Beyond what the evaluator can hold.
      {tooManyTokens, kIdNumeric, "10396\n"},
      {thirtyOne, kIdNumeric, "10391\n"},
      {lateText, kIdString, "10392\n"},
      // A result of the other kind than the target's.
      {"sabc", kIdNumeric, "10393\n"},
      {"sabc + \"x\"", kIdPrevious, "10393\n"},
      {"a", kIdString, "10394\n"},
      {"sabc = \"x\"", kIdString, "10394\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    EXPECT_TRUE(test::Aborts([&] { Compile(c.text, c.target); }));
    const std::string expected = "<clear><prompt>" + c.shown + "10158  12\n";
    EXPECT_EQ(gTestHost.screen.substr(0, expected.size()), expected);
  }
}

}  // namespace
}  // namespace wirerev
