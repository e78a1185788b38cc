// The two passes: how statements are told apart, which line is compiled next after a statement
// that read ahead, bracket blocks recorded in pass one, the stops of the drivers, and a long post.
#include "compiler/passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "files/run_files.h"
#include "interp/token_printer.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

class PassTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
  }

  // Compiles `post` with fresh tables; true when both passes ran through.
  bool Compile(const std::string& post) {
    Prepare(post);
    return !Aborts([] {
      PassOne();
      PassTwo();
    });
  }

  // A fresh run with fresh tables and messages, and `post` as the post file, ready for the passes.
  void Prepare(const std::string& post) { test::PreparePost(dir_, "pass.pst", post); }

  static std::string StopScreen(const std::string& shown, int line) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", line);
    return "<clear><prompt>" + shown + "10158" + number + "\n";
  }

  // The tokens of the body of postblock `name`, up to and including its 30000.
  static std::string Body(const char* name) {
    const int16_t block = FindPostblock(name);
    if (block < 0) return "no postblock";
    int32_t end = gPost.PXLIST[block];
    if (end == 0) return "no body";
    while (end < gPost.ptxin && gPost.tokens[end].idtyp != kIdEndOfBlock) ++end;
    return StreamText(gPost.PXLIST[block], end + 1);
  }

  static double Value(const char* name) { return gPost.VR[FindNumeric(name)]; }

  std::string dir_;
};

TEST_F(PassTest, APostOfNothingOrOnlyCommentsLeavesTheTablesAsCreated) {
  for (const char* post : {"", "# one\n\n   \n# two", "\n\n\n"}) {
    SCOPED_TRACE(post);
    ASSERT_TRUE(Compile(post)) << gTestHost.screen;
    EXPECT_EQ(gPost.ptxin, 1);
    EXPECT_EQ(gPost.vn, kPredefinedNumerics);
    EXPECT_EQ(gPost.Sn, kPredefinedStrings);
    EXPECT_EQ(gPost.postblockCount, kPredefinedPostblocks);
    EXPECT_EQ(gPost.lastBracket, -1);
    EXPECT_EQ(gTestHost.screen, "");
  }
}

TEST_F(PassTest, PostblocksAreCompiledFromTheirHeaderLineOn) {
  ASSERT_TRUE(Compile("PSOF x, y\n  z\n\tx\npmove\n  y\nfoo : 3\n")) << gTestHost.screen;
  // Names are lowered, so PSOF is psof; the rest of the header is the first postline; a tab in
  // column 1 begins a postline as a blank does.
  EXPECT_EQ(Body("psof"), "num:0:x num:1:y ; num:2:z ; num:0:x ; end");
  EXPECT_EQ(gPost.postblockCount, kPredefinedPostblocks + 1);
  EXPECT_EQ(Body("pmove"), "num:1:y ; end");
  // The line that ended the body was compiled as the next statement.
  EXPECT_EQ(Value("foo"), 3.0);
}

TEST_F(PassTest, TheLastLineIsCompiledWithoutALineEnd) {
  ASSERT_TRUE(Compile("psof\n  x")) << gTestHost.screen;
  EXPECT_EQ(Body("psof"), "num:0:x ; end");
  ASSERT_TRUE(Compile("psof\n  x\nfoo : 4")) << gTestHost.screen;
  EXPECT_EQ(Value("foo"), 4.0);
}

TEST_F(PassTest, KeywordLinesAreNeverFormulaLinesNorAreQuotedOnes) {
  // A colon in a question prompt, an equals sign in a quoted string value.
  ASSERT_TRUE(Compile("fq 1 x Start X: \nFQ 2 y Start Y: \nsabc \"a = b\"\n")) << gTestHost.screen;
  EXPECT_STREQ(gPost.questions[1].qPrompt, " Start X: ");
  EXPECT_STREQ(gPost.questions[2].qPrompt, " Start Y: ");
  EXPECT_STREQ(gPost.strValue[FindString("sabc")], "a = b");
  EXPECT_EQ(gPost.ptxin, 1);
}

TEST_F(PassTest, NamesUsedBeforeTheirDeclarationAreKnownInPassTwo) {
  ASSERT_TRUE(Compile("psof\n  feed, pmove, sunit\nfeed : 2\npmove\n  x\nsunit mm\n"))
      << gTestHost.screen;
  EXPECT_EQ(Body("psof"), "num:339:feed call:33:pmove str:35:sunit ; end");
}

TEST_F(PassTest, AnAnswerLineIsAStatementOfPassTwoOnly) {
  ASSERT_TRUE(Compile("sq5 none\n5. Units? mm\npsof\n  x\n")) << gTestHost.screen;
  EXPECT_STREQ(gPost.strValue[FindString("sq5")], "mm");
  EXPECT_EQ(Body("psof"), "num:0:x ; end");
}

TEST_F(PassTest, ThePreviousValueOfEobIsResetAfterTheCompile) {
  ASSERT_TRUE(Compile("eob : 5\n")) << gTestHost.screen;
  EXPECT_EQ(gPost.VR[kEob], 5.0);
  EXPECT_EQ(gPost.VP[kEob], 0.0);
}

TEST_F(PassTest, BracketsOutsideQuotesAreRecordedInPassOneAndCompiledLast) {
  ASSERT_TRUE(Compile("psof\n  \"[\", '[', [x], y\npmove\n  [[z], x]\n")) << gTestHost.screen;
  ASSERT_EQ(gPost.lastBracket, 2);
  EXPECT_EQ(gPost.brackets[0].startLine, 2);
  EXPECT_EQ(gPost.brackets[0].startColumn, 12);
  // A nested bracket is recorded after the one around it.
  EXPECT_EQ(gPost.brackets[1].startColumn, 2);
  EXPECT_EQ(gPost.brackets[2].startColumn, 3);
  EXPECT_EQ(gPost.brackets[1].endColumn, 9);
  EXPECT_EQ(Body("p__0:2"), "num:0:x ; end");
  EXPECT_EQ(Body("p__2:4"), "num:2:z ; end");
  // Bracket blocks follow every named body in the stream.
  EXPECT_GT(gPost.PXLIST[FindPostblock("p__0:2")], gPost.PXLIST[FindPostblock("pmove")]);
}

TEST_F(PassTest, A300CharacterLineCountsAsTwoLines) {
  // The first 254 characters are a comment; the other 46 are a statement of their own.
  const std::string statement = "foo : 7";
  const std::string line =
      "#" + std::string(253, 'c') + statement + std::string(46 - statement.size(), ' ');
  ASSERT_EQ(line.size(), 300u);
  EXPECT_FALSE(Compile(line + "\nqqq\n"));
  EXPECT_EQ(gTestHost.screen.rfind(StopScreen("10114qqq\n", 3), 0), 0u) << gTestHost.screen;
  ASSERT_TRUE(Compile(line + "\n")) << gTestHost.screen;
  EXPECT_EQ(Value("foo"), 7.0);
}

TEST_F(PassTest, AStatementsFirstWordNamesItInErrors) {
  EXPECT_FALSE(Compile("fs 2 4.3\nfmt X 0 x\n"));
  EXPECT_STREQ(gConsole.errorContext, "fmt");
  EXPECT_FALSE(Compile("psof\n  nothing\n"));
  EXPECT_STREQ(gConsole.errorContext, "psof");
  EXPECT_FALSE(Compile("foo : 1 +\n"));
  EXPECT_STREQ(gConsole.errorContext, "foo");
}

TEST_F(PassTest, BrokenStatementsStopWithTheirMessageAndLine) {
  struct Case {
    std::string post;
    std::string shown;
    int line;
  };
  const Case cases[] = {
      {"fxyz 1\n", "10224\n", 1},
      {"# head\nfleader\nfsx\n", "10224\n", 3},
      {"x\n", "10224\n", 1},
      {"Gcode\n", "10224\n", 1},
      {"qqq 1\n", "10114qqq\n", 1},
      {"psof\n  x\npsof\n  y\n", "10222psof\n", 3},
      {"pmove\npmove\n", "10222pmove\n", 2},
      // a postline where no postblock is open is read as a statement
      {"foo : 1\n  bar\n", "10114bar\n", 2},
      // illegal bytes in a statement, in a postline and in a quoted value; a comment is harmless
      {"\xE9xyz\n", "10134\xE9\n", 1},
      {"# caf\xE9\nfoo\xE9 1\n", "10134\xE9\n", 2},
      {"sabc \"caf\xE9\"\n", "10134\xE9\n", 1},
      {"psof\n  x, \x01\n", "10134\x01\n", 2},
      {"psof\n  x\n\x7F\n", "10134\x7F\n", 3},
      // a "[" without "]" runs to the end of the file; a condition, too
      {"psof\n  [x\n  y\n", "10058\n", 4},
      {"psof\n  if x > 0", "10226\n", 2},
      {"psof\n  if x > 0\nfoo : 1\n", "10226\n", 3},
      // no bracket is recorded on a header line
      {"psof [x]\n", "10052\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    EXPECT_FALSE(Compile(c.post));
    EXPECT_EQ(gTestHost.screen.rfind(StopScreen(c.shown, c.line), 0), 0u) << gTestHost.screen;
  }
}

TEST_F(PassTest, ATenThousandLinePostCompiles) {
  std::string post;
  int lines = 0;
  const auto add = [&](const std::string& line) {
    post += line + "\n";
    ++lines;
  };
  add("# a generated post");
  for (int f = 1; f <= 20; ++f) add("fs " + std::to_string(f) + " 4.3lt");
  for (int v = 0; v < 400; ++v) add("fmt V" + std::to_string(v) + " 2 var" + std::to_string(v));
  for (int v = 0; v < 300; ++v) add("var" + std::to_string(v) + " : " + std::to_string(v));
  for (int g = 0; g < 200; ++g) {
    add("glob" + std::to_string(g) + " = var" + std::to_string(g) + " * 2 + x");
  }
  for (int s = 0; s < 100; ++s)
    add("stext" + std::to_string(s) + " \"T" + std::to_string(s) + "\"");
  add("fstrtbl 100");
  for (int e = 0; e < 100; ++e) add(" \"G" + std::to_string(e) + "\" gcode " + std::to_string(e));
  for (int b = 0; lines < 10000; ++b) {
    add("pblock" + std::to_string(b) + " \"N\", n, \"G1\"");
    for (int l = 0; l < 27 && lines < 10000; ++l) {
      const std::string v = "var" + std::to_string((b * 27 + l) % 400);
      if (l == 26) {
        add("  [\"M3\", " + v + "], feedrate_override");
        continue;
      }
      switch (l % 3) {
        case 0:
          add("  " + v + ", *x, y, stext" + std::to_string(l));
          break;
        case 1:
          add("  if " + v + " > 0, glob" + std::to_string(l) + ", z");
          break;
        default:
          add("  " + v + " = " + v + " + x * 2");
          break;
      }
    }
  }
  // the last name above is declared at the end, after all its uses
  add("feedrate_override : 1");

  // How fast it compiles is measured in bench/ (compile_post_bench), not here.
  Prepare(post);
  ASSERT_FALSE(Aborts([] {
    PassOne();
    PassTwo();
  })) << gTestHost.screen;
  EXPECT_GE(lines, 10000);
  EXPECT_EQ(Value("feedrate_override"), 1.0);
}

}  // namespace
}  // namespace wirerev
