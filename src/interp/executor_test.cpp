// The postblock executor, end to end: small posts compiled from text and run into a real NCI
// output file, whose bytes are checked. Postline ends in predefined and user postblocks, the item
// e, conditions and loops, calls, bracket blocks, ex, questions and prompts, the user break and
// the trace lines.
#include "interp/executor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/passes.h"
#include "files/run_files.h"
#include "interp/formula_evaluator.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::ContextStop;
using test::gTestHost;
using test::NciOutput;

// Formats and letters most posts here share: X, Y, Z, I and D print whole numbers, one blank
// between items. A string item that is not empty gets its blank even at the start of a line.
constexpr const char* kHeader =
    "spaces : 1\n"
    "fs 2 4\n"
    "fmt X 2 x\nfmt Y 2 y\nfmt Z 2 z\nfmt I 2 i\nfmt D 2 d\n";

class ExecutorTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir() + "/";
  }

  // Compiles `post` in a fresh run and opens the NCI output part.nci; true when the compile went
  // through. x, y, z are then 1, 2, 3.
  bool Compile(const std::string& post) {
    const bool compiled = test::CompilePost(dir_, "test.pst", post);
    EXPECT_TRUE(compiled) << gTestHost.screen;
    if (!compiled) return false;
    ClosePostFile();
    test::OpenNciOutput(dir_ + "part.nci");
    gPost.VR[kX] = gPost.VP[kX] = 1.0;
    gPost.VR[kY] = gPost.VP[kY] = 2.0;
    gPost.VR[kZ] = gPost.VP[kZ] = 3.0;
    gTestHost.screen.clear();
    return true;
  }

  // Runs postblock `block`; true when the run went through.
  static bool Run(int16_t block) {
    return !Aborts([block] { RunPostblock(block); });
  }
  static bool Run(const char* name) { return Run(FindPostblock(name)); }

  static double& Value(const char* name) { return gPost.VR[FindNumeric(name)]; }

  std::string dir_;
};

TEST_F(ExecutorTest, PredefinedPostlinesEndLinesUserPostlinesJoinTheirCallersLine) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n"
                                             "  *x, *y\n"
                                             "  puser\n"
                                             "  *z, e, *x\n"
                                             "  pother\n"
                                             "puser\n"
                                             "  *y\n"
                                             "  *z\n"
                                             "pother\n"
                                             "  *x, e, *y\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(),
            "X1 Y2\r\n"     // one postline, one line
            "Y2 Z3\r\n"     // both postlines of puser, written at the end of the caller's postline
            "Z3\r\nX1\r\n"  // e splits a postline
            "X1\r\nY2\r\n");  // also in a user postblock
  // The last postline end wrote its line at depth 1.
  EXPECT_EQ(gPost.VR[kNcLout], 1.0);
  EXPECT_EQ(gExecutor.depth, 0);
}

TEST_F(ExecutorTest, ConditionsAndElse) {
  struct Case {
    const char* body;
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {"  if x > 0, \"POS\"\n  else, \"NEG\"\n  \"END\"\n", 1.0, " POS\r\n END\r\n"},
      {"  if x > 0, \"POS\"\n  else, \"NEG\"\n  \"END\"\n", 0.0, " NEG\r\n END\r\n"},
      {"  if x > 0, \"POS\"\n  \"END\"\n", 0.0, " END\r\n"},
      // An else on a later postline runs exactly when the frame's last if did not hold.
      {"  if x > 0, \"POS\"\n  \"MID\"\n  else, \"NEG\"\n", 1.0, " POS\r\n MID\r\n"},
      {"  if x > 0, \"POS\"\n  \"MID\"\n  else, \"NEG\"\n", 0.0, " MID\r\n NEG\r\n"},
      // A condition that is false skips a formula postline too.
      {"  if x > 0, y = 7\n  *y\n", 0.0, "Y2\r\n"},
      {"  if x > 0, y = 7\n  *y\n", 1.0, "Y7\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.body << " x=" << c.x);
    ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n" + c.body));
    gPost.VR[kX] = c.x;
    ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
  }
}

// Run with formulas from their decoded form, as the reverse post runs them, a postblock does what
// it does run from the tokens: conditions that hold and fail in turn (the second failure of a
// condition goes where the first one found), else postlines, a while, calls, and the trace lines
// of bug2.
TEST_F(ExecutorTest, DecodedFormulasRunPostblocksAsTheTokensDo) {
  const std::string body =
      "psof\n"
      "  if x > 0, \"POS\"\n"
      "  else, \"NEG\"\n"
      "  if x > 1, y = y + 3\n"
      "  *y\n"
      "  if x > 0, \"P2\"\n"
      "  \"MID\"\n"
      "  else, \"N2\"\n"
      "  i = 0\n"
      "  while i < x, [*i\n"
      "    i = i + 1]\n"
      "  if x = 2, pa\n"
      "  d = y / 2\n"
      "  \"END\", *d\n"
      "  d = 0\n"
      "  newglobal = x = 3\n"  // d := g runs g's global formula first
      "  d = g\n"
      "  newglobal = 0\n"
      "  \"G\", *d\n"
      "pa\n"
      "  if y > 5, \"BIG\"\n"
      "  else, \"SMALL\"\n"
      "  y = y - 3\n";
  for (const std::string prefix : {"", "bug2 : -40\n", "bug2 : 30\n"}) {
    SCOPED_TRACE(prefix);
    std::string output[2];
    for (const bool decoding : {false, true}) {
      ASSERT_TRUE(Compile(std::string(kHeader) + prefix + "g : 0\ng = x * 5\n" + body));
      if (decoding) StartFormulaDecoding();
      for (const double x : {1.0, 0.0, 2.0, 0.0, 1.0, 3.0, 0.0, 2.0}) {
        gPost.VR[kX] = x;
        ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
      }
      output[decoding ? 1 : 0] = NciOutput();
      EXPECT_EQ(gTestHost.screen, "");
    }
    EXPECT_NE(output[0].find("NEG"), std::string::npos);
    EXPECT_NE(output[0].find("SMALL"), std::string::npos);
    EXPECT_NE(output[0].find("BIG"), std::string::npos);
    EXPECT_NE(output[0].find("G D15"), std::string::npos);
    EXPECT_EQ(output[1], output[0]);
  }

  // The next post's condition at the same place skips a longer postline.
  for (const char* post :
       {"psof\n  if x > 0, \"A\"\n  \"B\"\n", "psof\n  if x > 0, \"A\", \"C\"\n  \"B\"\n"}) {
    SCOPED_TRACE(post);
    ASSERT_TRUE(Compile(std::string(kHeader) + post));
    StartFormulaDecoding();
    gPost.VR[kX] = 0.0;
    ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
    ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), " B\r\n B\r\n");
  }
}

TEST_F(ExecutorTest, AWhileRepeatsItsPostlineUntilItsConditionFails) {
  // The body is a bracket block: its items join the while postline's line, which is written
  // every time round.
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n"
                                             "  while i < 3, [*i\n"
                                             "    i = i + 1]\n"
                                             "  \"END\"\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "I0\r\nI1\r\nI2\r\n END\r\n");
  EXPECT_EQ(gPost.VR[kI], 3.0);
}

TEST_F(ExecutorTest, BracketBlocksNestUnderAConditionAndJoinTheLine) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n"
                                             "  if x > 0, [*x\n"
                                             "    y = x * 5\n"
                                             "    [*y]]\n"
                                             "  *z\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "X1 Y5\r\nZ3\r\n");
}

TEST_F(ExecutorTest, CallsNestTwentySixDeepAndTheNextOneStops) {
  // psof is frame 1; pdeep calls itself while d is below the limit.
  struct Case {
    int limit;
    bool runs;
  };
  for (const Case c : {Case{25, true}, Case{26, false}}) {
    SCOPED_TRACE(c.limit);
    ASSERT_TRUE(Compile(std::string(kHeader) +
                        "psof\n"
                        "  pdeep\n"
                        "  *d\n"
                        "pdeep\n"
                        "  d = d + 1\n"
                        "  if d < " +
                        std::to_string(c.limit) + ", pdeep\n"));
    ASSERT_EQ(Run(kPsof), c.runs);
    if (c.runs) {
      EXPECT_EQ(NciOutput(), "D25\r\n");
      EXPECT_EQ(gExecutor.depth, 0);
    } else {
      EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt>10252pdeep\n", "psof"));
      EXPECT_EQ(gRun.ExitCode, kExitFatal);
    }
  }
  // After the stop the executor starts the next run at the top.
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n  *x\n"));
  ASSERT_TRUE(Run(kPsof));
  EXPECT_EQ(NciOutput(), "X1\r\n");
}

TEST_F(ExecutorTest, ExDeepInACallChainWritesThePendingLineAndEndsEveryFrame) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n"
                                             "  *x, pa\n"
                                             "  *z\n"
                                             "pa\n"
                                             "  pb\n"
                                             "  *z\n"
                                             "pb\n"
                                             "  pc\n"
                                             "pc\n"
                                             "  *y, ex, *z\n"
                                             "  *z\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "X1 Y2\r\n");
  EXPECT_EQ(gPost.VR[kNcLout], 4.0);  // written four frames deep
  EXPECT_EQ(gExecutor.depth, 0);
  EXPECT_STREQ(gConsole.errorContext, "psof");
  // The next run starts afresh.
  ASSERT_TRUE(Run(kPsof));
  EXPECT_EQ(NciOutput(), "X1 Y2\r\nX1 Y2\r\n");
}

TEST_F(ExecutorTest, APostblockWithoutBodyDoesNothingAndLeavesTheLineEmpty) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n  *x\n"));
  CopyText(gOutputLine.text, "left over");
  gOutputLine.itemCount = 3;
  ASSERT_TRUE(Run(kPeof));
  EXPECT_STREQ(gOutputLine.text, "");
  EXPECT_EQ(gOutputLine.itemCount, 0);
  EXPECT_EQ(NciOutput(), "");
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(ExecutorTest, QuestionsTakeTheirAnswersAndShowTheirPrompt) {
  ASSERT_TRUE(Compile(std::string(kHeader) +
                      "fs 3 4.2\n"
                      "fmt F 3 feed\n"
                      "feed : 1.5\n"
                      "sunit mm\n"
                      "sname\n"
                      "fq 1 feed Feed now //feed//, was //prv_feed// in //sunit//?\n"
                      "fq 2 sname Name?\n"
                      "fq 3 prv_feed Old?\n"
                      "psof\n"
                      "  q1, *feed\n"
                      "  q2, sname\n"
                      "  q3\n"));
  gPost.VP[FindNumeric("feed")] = 1.25;
  gTestHost.answers = {"2.5", "abc", "7"};
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "F2.5\r\n abc\r\n");
  EXPECT_STREQ(gPost.strValue[FindString("sname")], "abc");
  EXPECT_EQ(gPost.VR[kNqc], 3.0);
  EXPECT_EQ(gPost.VP[FindNumeric("feed")], 7.0);
  const std::string header = "<prompt><clear><prompt>10025101601016010160";
  EXPECT_EQ(gTestHost.screen,
            "<clear><prompt><clear><prompt><prompt> Feed now F1.50, was F1.25 in mm?\n" + header +
                "<clear><prompt><clear><prompt><prompt> Name?\n" + header +
                "<clear><prompt><clear><prompt><prompt> Old?\n" + header);
}

TEST_F(ExecutorTest, AQuestionWithoutAPromptStops) {
  for (const char* declaration : {"", "fq 4 x\n", "fq 4 x    \n"}) {
    SCOPED_TRACE(declaration);
    ASSERT_TRUE(Compile(std::string(kHeader) + declaration + "psof\n  q4\n"));
    EXPECT_FALSE(Run(kPsof));
    EXPECT_EQ(gTestHost.screen,
              ContextStop("<clear><prompt><clear><prompt>10366 410273\n", "psof"));
  }
  // A question whose item is a postblock has nowhere to put the answer.
  ASSERT_TRUE(Compile(std::string(kHeader) + "fq 5 pother Which?\npsof\n  q5\npother\n  *x\n"));
  EXPECT_FALSE(Run(kPsof));
  EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt><clear><prompt>10366 510446\n", "psof"));
}

TEST_F(ExecutorTest, PromptReferences) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "fs 3 4.2\nfmt F 3 feed\nsunit mm\n"));
  gPost.VR[FindNumeric("feed")] = 2.345;
  gPost.VP[FindNumeric("feed")] = 1.0;
  struct Case {
    const char* prompt;
    const char* shown;
  };
  const Case cases[] = {
      {"Feed //feed// was //prv_feed//", "Feed F2.35 was F1.00"},
      {"in //sunit//.", "in mm."},
      {"a //nosuch// b //prv_nosuch// c", "a  b  c"},
      {"//abcdefghijklmnopqrstuvwxyz1//x", "x"},  // 27 characters: no reference
      {"a ////b", "a b"},                         // an empty reference
      {"open //feed and more", "open //feed and more"},
      {"no references", "no references"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    gTestHost.screen.clear();
    ShowPrompt(c.prompt);
    EXPECT_EQ(gTestHost.screen, std::string("<clear><prompt><prompt>") + c.shown + "\n");
  }
}

TEST_F(ExecutorTest, TheScopyfileAnswerIsReadAsTheExtFile) {
  const std::string copy = test::WriteFile(dir_, "copy.txt", "LINE1\nLINE2\n");
  const std::string post = std::string(kHeader) +
                           "fq 1 scopyfile Copy which file?\n"
                           "psof\n"
                           "  q1\n"
                           "  *x\n"
                           "  mergeext\n";
  ASSERT_TRUE(Compile(post));
  gTestHost.answers = {copy};
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "X1\r\nLINE1\r\nLINE2\r\n");
  EXPECT_STREQ(gPost.strValue[kScopyfile], copy.c_str());
  CloseRunFiles();
  EXPECT_EQ(test::ReadFile(copy), "LINE1\nLINE2\n") << "the answered file is only read";

  ASSERT_TRUE(Compile(post));
  gTestHost.answers = {dir_ + "missing.txt"};
  EXPECT_FALSE(Run(kPsof));
  EXPECT_TRUE(gTestHost.screen.ends_with("<clear><prompt>10068" + dir_ + "missing.txt\n<key>"))
      << gTestHost.screen;
  EXPECT_EQ(gRun.ExitCode, kExitFatal);
}

// The host's break test, pressed at its 1000th call; it notes i at that moment, because the break
// releases the tables.
int gBreakPolls = 0;
double gLoopCount = 0.0;
int BreakOnThousandthPoll() {
  if (++gBreakPolls == 1000) {
    gTestHost.breakPressed = true;
    gLoopCount = gPost.VR[kI];
  }
  return gTestHost.breakPressed ? 1 : 0;
}

TEST_F(ExecutorTest, TheUserBreakEndsAnEndlessWhile) {
  // The first loop ends by itself, but much later: without the break it would run through.
  for (const char* body :
       {"  while i < 1000000, i = i + 1\n", "  while 1, i = i + 1\n", "  while 1, pcount\n"}) {
    SCOPED_TRACE(body);
    // The compile looks at the break too: the one of the case before must not stop it.
    gTestHost.breakPressed = false;
    ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n" + body + "  *x\npcount\n  i = i + 1\n"));
    gHost.HostBreakPressed = BreakOnThousandthPoll;
    gBreakPolls = 0;
    gTestHost.breakPressed = false;
    ASSERT_FALSE(Run(kPsof));
    EXPECT_EQ(gRun.ExitCode, kExitBreak);
    EXPECT_GT(gLoopCount, 400.0) << "the loop ran until the break";
    EXPECT_EQ(gTestHost.screen, "");
    EXPECT_EQ(test::ReadFile(dir_ + "part.nci"), "");
    EXPECT_EQ(gExecutor.depth, 0);
  }
}

TEST_F(ExecutorTest, TraceLinesNameTheRunningPostblocksWhenTheyChange) {
  ASSERT_TRUE(Compile(std::string(kHeader) + "bug2 : -40\n"
                                             "psof\n"
                                             "  pa\n"
                                             "  *x\n"
                                             "pa\n"
                                             "  d = 1\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  const std::string blanks(40, ' ');
  EXPECT_EQ(NciOutput(), blanks + "psof\r\n" +         // the run starts
                             blanks + "psof pa\r\n" +  // pa's postline wrote nothing
                             blanks + "psof\r\n" +     // nor did the call's postline, back in psof
                             "X1" + std::string(38, ' ') + "psof\r\n");  // a written line
  // Trace lines go past the channel's count; only the written line counts.
  EXPECT_EQ(gPost.VR[kNchar], 44.0);

  // fastmode 1 makes none, and leaves the annotations off written lines.
  ASSERT_TRUE(Compile(std::string(kHeader) + "bug2 : -40\nfastmode : 1\npsof\n  pa\n  *x\npa\n"
                                             "  d = 1\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "X1\r\n");

  // bug2 made negative by the post: the name the trace last saw, while it was 0, is compared.
  ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n"
                                             "  pa\n"
                                             "  bug2 = -40\n"
                                             "  pa\n"
                                             "  *x\n"
                                             "pa\n"
                                             "  d = 1\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), blanks + "psof pa\r\n" + blanks + "psof\r\n" + "X1" +
                             std::string(38, ' ') + "psof\r\n");

  // fastmode set and cleared by the post itself: the calls made in between leave no trace line,
  // the first one after it does.
  ASSERT_TRUE(Compile(std::string(kHeader) + "bug2 : -40\n"
                                             "psof\n"
                                             "  pa\n"
                                             "  fastmode = 1\n"
                                             "  pa\n"
                                             "  fastmode = 0\n"
                                             "  pa\n"
                                             "  *x\n"
                                             "pa\n"
                                             "  d = 1\n"));
  ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), blanks + "psof\r\n" + blanks + "psof pa\r\n" + blanks + "psof\r\n" +
                             blanks + "psof pa\r\n" + blanks + "psof\r\n" + "X1" +
                             std::string(38, ' ') + "psof\r\n");
}

TEST_F(ExecutorTest, TheErrorContextNamesTheCallChainByBug2) {
  // A stop inside pb: the context names psof, with bug2 positive also pb, with bug2 negative the
  // chain.
  struct Case {
    double bug2;
    const char* context;
  };
  for (const Case c : {Case{0.0, "psof"}, Case{1.0, "psof pb"}, Case{-1.0, "psof pa pb"}}) {
    SCOPED_TRACE(c.bug2);
    ASSERT_TRUE(Compile(std::string(kHeader) + "psof\n  pa\npa\n  pb\npb\n  q9\n"));
    gPost.VR[kBug2] = c.bug2;
    EXPECT_FALSE(Run(kPsof));
    EXPECT_TRUE(gTestHost.screen.ends_with(ContextStop("10366 910273\n", c.context)))
        << gTestHost.screen;
  }
}

TEST_F(ExecutorTest, TheErrorContextFollowsCallsReturnsAndBug2ChangedOnTheWay) {
  // The context is looked at again only when something it is built from may have changed: a
  // return, a call, or bug2 set by the post itself in the middle of a postblock.
  struct Case {
    double bug2;
    const char* post;
    const char* context;
  };
  for (const Case c : {
           Case{1.0, "psof\n  pa\n  q9\npa\n  pb\npb\n  d = 1\n", "psof"},
           Case{0.0, "psof\n  pa\npa\n  bug2 = 1\n  q9\n", "psof pa"},
           Case{1.0, "psof\n  pa\npa\n  bug2 = 0\n  q9\n", "psof"},
           Case{0.0, "psof\n  pa\npa\n  bug2 = -1\n  pb\npb\n  q9\n", "psof pa pb"},
           Case{-1.0, "psof\n  pa\npa\n  pb\npb\n  bug2 = 1\n  q9\n", "psof pb"},
           Case{1.0, "psof\n  pa\n  pb\npa\n  d = 1\npb\n  q9\n", "psof pb"},
           // Assignments between the call or return and the stop, bug2 set among them.
           Case{0.0, "psof\n  pa\npa\n  d = 1\n  bug2 = 1\n  q9\n", "psof pa"},
           Case{1.0, "psof\n  pa\npa\n  d = 1\n  d = d + 2\n  q9\n", "psof pa"},
           Case{1.0, "psof\n  pa\n  d = 1\n  q9\npa\n  d = 2\n", "psof"},
           Case{1.0, "psof\n  newglobal = 1\n  pa\npa\n  d = 1\n  q9\n", "psof pa"},
           // While fastmode is set the context is not looked at; once it is cleared, it is.
           Case{0.0,
                "psof\n  pa\npa\n  d = 1\n  fastmode = 1\n  bug2 = 1\n  pb\npb\n  d = 2\n  q9\n",
                "psof"},
           Case{0.0, "psof\n  pa\npa\n  fastmode = 1\n  bug2 = 1\n  fastmode = 0\n  d = 2\n  q9\n",
                "psof pa"},
       }) {
    // Also with the formulas run from their decoded form, as the reverse post runs them: a first
    // run without the stop decodes them, the second runs them from that form.
    for (const bool decoding : {false, true}) {
      SCOPED_TRACE(c.post);
      SCOPED_TRACE(decoding);
      std::string post = c.post;
      post.replace(post.find("  q9\n"), 5, "  if i, q9\n");
      ASSERT_TRUE(Compile(std::string(kHeader) + post));
      if (decoding) StartFormulaDecoding();
      gPost.VR[kBug2] = c.bug2;
      ASSERT_TRUE(Run(kPsof)) << gTestHost.screen;
      gPost.VR[kI] = 1.0;
      gPost.VR[kBug2] = c.bug2;
      gPost.VR[kFastmode] = 0.0;
      gPost.VR[kNewglobal] = 0.0;
      EXPECT_FALSE(Run(kPsof));
      EXPECT_TRUE(gTestHost.screen.ends_with(ContextStop("10366 910273\n", c.context)))
          << gTestHost.screen;
    }
  }
}

}  // namespace
}  // namespace wirerev
