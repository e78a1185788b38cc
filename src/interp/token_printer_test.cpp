// The token printer: every kind of token in the dump notation, names outside their tables, and
// runs of the stream.
#include "interp/token_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "base/string_utils.h"
#include "post/post_tables.h"
#include "run/run_state.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

class TokenPrinterTest : public test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(test::NumberedModulePath().c_str()); }));
    CreatePostTables();
  }
  void TearDown() override {
    ReleaseAll();
    HostTest::TearDown();
  }
};

TEST_F(TokenPrinterTest, EveryKindOfToken) {
  // After the predefined entries: numeric 339 a, 340 the constant v__a; string 35 sabc, 36 a
  // literal; postblock 33 pfoo.
  const int16_t a = FindOrAddNumeric("a");
  const int16_t constant = AddNumeric("v__a");
  gPost.VR[constant] = 2.5;
  const int16_t sabc = DeclareString("sabc");
  CopyText(gPost.strValue[sabc], "hello");
  const int16_t literal = AddLiteralString("G90 x");
  const int16_t pfoo = AddPostblock("pfoo");
  ASSERT_EQ(a, 339);
  ASSERT_EQ(constant, 340);
  ASSERT_EQ(sabc, 35);
  ASSERT_EQ(literal, 36);
  ASSERT_EQ(pfoo, 33);

  struct Case {
    Token token;
    const char* text;
  };
  const Case cases[] = {
      {{kIdNumeric, a}, "num:339:a"},
      {{kIdNumeric, constant}, "num:340:v__a=2.5"},  // a constant shows its value
      {{kIdNumeric, 400}, "num:400:?"},
      {{kIdString, sabc}, "str:35:sabc"},
      {{kIdString, literal}, "str:36:\"G90 x\""},  // a literal shows its text
      {{kIdString, -1}, "str:-1:?"},
      {{kIdPostblock, 0}, "call:0:psof"},
      {{kIdPostblock, pfoo}, "call:33:pfoo"},
      {{kIdPostblock, 34}, "call:34:?"},
      {{kIdIf, 0}, "if"},
      {{kIdWhile, 0}, "while"},
      {{kIdElse, 0}, "else"},
      {{kIdKeyword, kKwFleader}, "kw:5:fleader"},
      {{kIdKeyword, kKeywordCount}, "kw:10:?"},
      // Operators by their word, but the copy and unary minus by name; functions by their word;
      // the unused number without a name.
      {{kIdOperator, kOpCopy}, "op:0:copy"},
      {{kIdOperator, kOpAdd}, "op:1:+"},
      {{kIdOperator, kOpUnaryMinus}, "op:6:neg"},
      {{kIdOperator, kOpEqual}, "op:11:="},
      {{kIdOperator, kOpOr}, "op:14:|"},
      {{kIdOperator, kOpFirstFunction}, "op:15:sin"},
      {{kIdOperator, 63}, "op:63:no2asc"},
      {{kIdOperator, 97}, "op:97"},
      {{kIdOperator, kOpLastFunction}, "op:98:good"},
      {{kIdOperator, kOpOpenParen}, "op:99:("},
      {{kIdOperator, kOpComma}, "op:101:,"},
      {{kIdOperator, kOpLocal}, "op:102:LOCAL"},
      {{kIdOperator, kOperatorCount}, "op:103:?"},
      {{kIdOperator, -1}, "op:-1:?"},
      {{kIdPrevious, a}, "prv:339:a"},
      // Modified items show no constant's value.
      {{kIdForcedNumeric, constant}, "num*:340:v__a"},
      {{kIdUpdateOnly, a}, "num!:339:a"},
      {{kIdAtItem, a}, "num@:339:a"},
      {{kIdTildeNumeric, a}, "num~:339:a"},
      {{kIdBackquoteNumeric, a}, "num`:339:a"},
      {{kIdForcedString, literal}, "str*:36:\"G90 x\""},
      {{kIdBackquoteString, sabc}, "str`:35:sabc"},
      {{kIdTildeString, sabc}, "str~:35:sabc"},
      {{kIdRealResult, 3}, "res:3"},
      {{kIdStringResult, 0}, "tres:0"},
      {{kIdQuestion, 7}, "q:7"},
      {{kIdStringSelect, 2}, "select:2"},
      {{kIdQuotedText, sabc}, "text:35:'hello'"},
      {{kIdQuotedText, 37}, "text:37:?"},
      {{kIdEndOfLine, 0}, ";"},
      {{kIdEndOfBlock, 0}, "end"},
      {{22, 4}, "(22,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TokenText(c.token), c.text);
  }
}

TEST_F(TokenPrinterTest, ARunOfTheStreamStopsAtItsEndOrAtTheLastTokenWritten) {
  const int32_t start = gPost.ptxin;
  AppendToken(kIdIf, 0);
  AppendToken(kIdRealResult, 0);
  AppendToken(kIdEndOfLine, 0);
  EXPECT_EQ(StreamText(start, start + 3), "if res:0 ;");
  EXPECT_EQ(StreamText(start + 1, start + 2), "res:0");
  EXPECT_EQ(StreamText(start, start), "");
  EXPECT_EQ(StreamText(start, start + 50), "if res:0 ;");
}

}  // namespace
}  // namespace wirerev
