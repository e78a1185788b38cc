// The formula compiler: the token sequences it emits, and every stop with its message.
#include "compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "interp/token_printer.h"
#include "post/post_tables.h"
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
  // a, b, c and r are numeric variables 339 to 342, the first after the predefined ones, sabc is
  // string 35; a formula's constants and literals follow them.
  static void Fresh() {
    test::FreshRunWithTables();
    for (const char* name : {"a", "b", "c", "r"}) FindOrAddNumeric(name);
    DeclareString("sabc");
    SetPostLine(kPostLine);
    CopyText(gLexer.nameBuffer, "r");
  }

  // Compiles `text` and shows what it appended to the stream.
  static std::string Compile(std::string_view text, int16_t targetIdtyp = kIdNumeric) {
    const int32_t start = gPost.ptxin;
    CompileFormula(text, targetIdtyp);
    return StreamText(start, gPost.ptxin);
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
      {"a - b - c", kIdNumeric, "op:2:- num:339:a num:340:b res:0 op:2:- res:0 num:341:c res:1 ;"},
      {"a ^ b ^ c", kIdNumeric, "op:5:^ num:339:a num:340:b res:0 op:5:^ res:0 num:341:c res:1 ;"},
      {"a + b * c", kIdNumeric, "op:3:* num:340:b num:341:c res:0 op:1:+ num:339:a res:0 res:1 ;"},
      {"(a + b) * c", kIdNumeric,
       "op:1:+ num:339:a num:340:b res:0 op:3:* res:0 num:341:c res:1 ;"},
      {"a / b * c", kIdNumeric, "op:4:/ num:339:a num:340:b res:0 op:3:* res:0 num:341:c res:1 ;"},
      {"a < b >= c", kIdNumeric,
       "op:8:< num:339:a num:340:b res:0 op:9:>= res:0 num:341:c res:1 ;"},
      {"a <= b <> c = a", kIdNumeric,
       "op:10:<= num:339:a num:340:b res:0 op:12:<> res:0 num:341:c res:1 op:11:= res:1 num:339:a "
       "res:2 ;"},
      // & and | share the loosest group.
      {"a | b & c > a + b * c ^ 2", kIdNumeric,
       "op:5:^ num:341:c num:343:v__c=2 res:0 op:3:* num:340:b res:0 res:1 op:1:+ num:339:a res:1 "
       "res:2 op:7:> num:341:c res:2 res:3 op:14:| num:339:a num:340:b res:4 op:13:& res:4 res:3 "
       "res:5 ;"},
      // Functions: a one-argument function repeats its argument.
      {"atan2(y, x)", kIdNumeric, "op:21:atan2 num:1:y num:0:x res:0 ;"},
      {"sin(x)", kIdNumeric, "op:15:sin num:0:x num:0:x res:0 ;"},
      {"sin(a + b) * 2", kIdNumeric,
       "op:1:+ num:339:a num:340:b res:0 op:15:sin res:0 res:0 res:1 op:3:* res:1 num:343:v__b=2 "
       "res:2 ;"},
      {"atan2(a, b + c)", kIdNumeric,
       "op:1:+ num:340:b num:341:c res:0 op:21:atan2 num:339:a res:0 res:1 ;"},
      {"atan2(y, x", kIdNumeric, "op:21:atan2 num:1:y num:0:x res:0 ;"},
      // Unary minus binds tighter than every infix operator, and twice is once.
      {"-a ^ 2", kIdNumeric,
       "op:6:neg num:339:a num:339:a res:0 op:5:^ res:0 num:343:v__a=2 res:1 ;"},
      {"- - a", kIdNumeric, "op:6:neg num:339:a num:339:a res:0 ;"},
      {"a - -2", kIdNumeric,
       "op:6:neg num:343:v__a=2 num:343:v__a=2 res:0 op:2:- num:339:a res:0 res:1 ;"},
      // A minus directly before a number opens a negative number only at the start of the
      // formula or right after "(" or ","; a blank in between makes it unary minus.
      {"-2", kIdNumeric, "op:0:copy num:343:v__r=-2 num:343:v__r=-2 res:0 ;"},
      {" -2", kIdNumeric, "op:6:neg num:343:v__r=2 num:343:v__r=2 res:0 ;"},
      {"atan2(a,-1)", kIdNumeric, "op:21:atan2 num:339:a num:343:v__a=-1 res:0 ;"},
      {"atan2(a, -1)", kIdNumeric,
       "op:6:neg num:343:v__a=1 num:343:v__a=1 res:0 op:21:atan2 num:339:a res:0 res:1 ;"},
      // A lone operand is copied; a ")" or "," ends the formula.
      {"a", kIdNumeric, "op:0:copy num:339:a num:339:a res:0 ;"},
      {"prv_a", kIdPrevious, "op:0:copy prv:339:a prv:339:a res:0 ;"},
      {"5", kIdNumeric, "op:0:copy num:343:v__r=5 num:343:v__r=5 res:0 ;"},
      {"a) + b", kIdNumeric, "op:0:copy num:339:a num:339:a res:0 ;"},
      {"(a + b)", kIdNumeric, "op:1:+ num:339:a num:340:b res:0 ;"},
      // Names are lowered and may hold blanks; single quotes are skipped; numbers skip blanks
      // and count 15 characters.
      {"A + B", kIdNumeric, "op:1:+ num:339:a num:340:b res:0 ;"},
      {"'a'", kIdNumeric, "op:0:copy num:339:a num:339:a res:0 ;"},
      {"sin (x)", kIdNumeric, "op:15:sin num:0:x num:0:x res:0 ;"},
      {"1 000 + .5", kIdNumeric, "op:1:+ num:343:v__r=1000 num:344:v__r=0.5 res:0 ;"},
      {"1.23456789012345678", kIdNumeric,
       "op:0:copy num:343:v__r=1.2345678901234 num:343:v__r=1.2345678901234 res:0 ;"},
      {"prv_a + 1", kIdNumeric, "op:1:+ prv:339:a num:343:v__prv_a=1 res:0 ;"},
      // Texts: "+" gives a text when its left operand is one.
      {"sabc + \"G90 x\"", kIdString, "op:1:+ str:35:sabc str:36:\"G90 x\" tres:0 ;"},
      {"\"Ab\" + 5", kIdString, "op:1:+ str:36:\"Ab\" num:343:v__Ab=5 tres:0 ;"},
      {"5 + \"Ab\"", kIdNumeric, "op:1:+ num:343:v__r=5 str:36:\"Ab\" res:0 ;"},
      {"sabc + \"x\" + a", kIdString,
       "op:1:+ str:35:sabc str:36:\"x\" tres:0 op:1:+ tres:0 num:339:a tres:1 ;"},
      {"sabc", kIdString, "op:0:copy str:35:sabc str:35:sabc tres:0 ;"},
      {"\"open", kIdString, "op:0:copy str:36:\"open\" str:36:\"open\" tres:0 ;"},
      {"sabc = \"x\"", kIdNumeric, "op:11:= str:35:sabc str:36:\"x\" res:0 ;"},
      {"no2str(a)", kIdString, "op:64:no2str num:339:a num:339:a tres:0 ;"},
      // wbuf and rbuf assign nothing, so a text buffer's string target is fine.
      {"wbuf(a, b)", kIdString, "op:38:wbuf num:339:a num:340:b res:0 ;"},
      {"rbuf(a, b)", kIdString, "op:39:rbuf num:339:a num:340:b res:0 ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();  // each case's constants get the same numbers wherever it stands in the table
    EXPECT_EQ(Compile(c.text, c.target), c.tokens);
    EXPECT_EQ(gTestHost.screen, "");
  }
}

TEST_F(FormulaCompilerTest, NamesCountFifteenCharacters) {
  FindOrAddNumeric("abcdefghijklmno");
  EXPECT_EQ(Compile("abcdefghijklmnopqrst"),
            "op:0:copy num:343:abcdefghijklmno num:343:abcdefghijklmno res:0 ;");
}

TEST_F(FormulaCompilerTest, EveryConstantIsAVariableOfItsOwn) {
  // Both constants are named "v__a"; the second must not take over the first one's entry.
  const int16_t before = gPost.vn;
  const int32_t first = gPost.ptxin;
  EXPECT_EQ(Compile("a + 1"), "op:1:+ num:339:a num:343:v__a=1 res:0 ;");
  const int32_t second = gPost.ptxin;
  EXPECT_EQ(Compile("a + 2"), "op:1:+ num:339:a num:344:v__a=2 res:0 ;");
  EXPECT_EQ(gPost.vn, before + 2);
  EXPECT_EQ(StreamText(first, second), "op:1:+ num:339:a num:343:v__a=1 res:0 ;");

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
