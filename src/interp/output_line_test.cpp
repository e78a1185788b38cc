// Output items and the output line, end to end: small posts compiled from text and run into a
// real NCI output file (and side files), whose bytes are checked. Labels and formats, the output
// modality and every modifier, previous-value updates, the sequence number, string items and
// selections, the commands among the variables without a format, channels, the leader, the
// annotations, and the bounds of the line.
#include "interp/output_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/passes.h"
#include "files/run_files.h"
#include "interp/executor.h"
#include "interp/number_format.h"
#include "post/post_tables.h"
#include "reverse/nc_reader.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::ContextStop;
using test::gTestHost;
using test::NciOutput;

class OutputLineTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = std::filesystem::absolute(test::TempDir()).string() + "/";
  }

  // Compiles `post` in a fresh run, opens the NCI output part.nci and names the side files
  // part.sub, part.aux, part.ext beside it (closed). The NCI output's base name is "part".
  bool Compile(const std::string& post) {
    const bool compiled = test::CompilePost(dir_, "test.pst", post);
    EXPECT_TRUE(compiled) << gTestHost.screen;
    if (!compiled) return false;
    ClosePostFile();
    test::OpenNciOutput(dir_ + "part.nci");
    CopyText(gFiles.progname, "part");
    CopyText(gPost.strValue[kSextsub], ".sub");
    CopyText(gPost.strValue[kSextaux], ".aux");
    CopyText(gPost.strValue[kSextext], ".ext");
    for (const StringVariable base : {kSnamesub, kSnameaux, kSnameext}) {
      CopyText(gPost.strValue[base], "part");
    }
    for (const StringVariable folder : {kSpathsub, kSpathaux, kSpathext}) {
      CopyText(gPost.strValue[folder], dir_);
    }
    gTestHost.screen.clear();
    return true;
  }

  // Compiles a post whose plin holds the postline `items` after the declarations `declarations`.
  bool CompileLine(const std::string& declarations, const std::string& items) {
    return Compile(declarations + "plin\n  " + items + "\n");
  }

  static bool Run(int16_t block = kPlin) {
    return !Aborts([block] { RunPostblock(block); });
  }

  static int16_t Var(const char* name) { return FindNumeric(name); }

  std::string dir_;
};

TEST_F(OutputLineTest, LabelsFormatsAndSeparators) {
  // x with letters X and y with Y through format 2; w has no letters.
  struct Case {
    const char* formats;
    const char* items;
    double spaces;
    double x;
    const char* expected;
  };
  const Case cases[] = {
      // A format with 4 decimals whose point stays and no trailing zeros.
      {"fs 2 4.4\n", "*x, *y", 1, 12.5, "X12.5 Y3.\r\n"},
      // No letters, a format other than 1: no separator.
      {"fs 2 4.4\nfs 3 4\nfmt 3 w\n", "*x, *w", 1, 12.5, "X12.57\r\n"},
      // Format 1 without letters shows the variable by its name, and always.
      {"fs 1 4.1\nfs 2 4.4\n", "*x, w", 1, 12.5, "X12.5 w 7.\r\n"},
      {"fs 2 4.4\n", "*x, *y", 0, 12.5, "X12.5Y3.\r\n"},
      {"fs 2 4.4\n", "*x, *y", 10, 12.5, "X12.5          Y3.\r\n"},
      {"fs 2 4.4\n", "*x, *y", 10.4, 12.5, "X12.5          Y3.\r\n"},
      // Through the variable's format: leading zeros, sign.
      {"fs 2 4.3l+\n", "*x", 1, 12.5, "X+0012.5\r\n"},
      // The largest value that can be rendered.
      {"fs 2 4.4\n", "*x", 1, 999999999999.0, "X999999999999.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formats << c.items << " spaces " << c.spaces);
    ASSERT_TRUE(CompileLine(std::string(c.formats) + "fmt X 2 x\nfmt Y 2 y\n", c.items));
    gPost.VR[kSpaces] = c.spaces;
    gPost.VR[kX] = c.x;
    gPost.VR[kY] = 3.0;
    gPost.VR[kW] = 7.0;
    ASSERT_TRUE(Run()) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
  }
}

TEST_F(OutputLineTest, SeparatorAndSizeStops) {
  for (const char* spaces : {"11", "-1"}) {
    SCOPED_TRACE(spaces);
    ASSERT_TRUE(CompileLine(std::string("fs 2 4\nfmt X 2 x\nspaces : ") + spaces + "\n", "*x"));
    EXPECT_FALSE(Run());
    EXPECT_TRUE(gTestHost.screen.starts_with("<clear><prompt>10172\n10158")) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), "");
  }
  ASSERT_TRUE(CompileLine("fs 2 4.4\nfmt X 2 x\n", "*x"));
  gPost.VR[kX] = 1000000000000.5;
  EXPECT_FALSE(Run());
  EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt>10240x\n", "plin"));
}

TEST_F(OutputLineTest, ModalityModifiersAndPreviousValues) {
  // x is 12.34567 before the run, through a 4.4 format unless a case gives another.
  struct Case {
    const char* format;
    const char* items;
    double previous;
    double noUpdprv;
    const char* expected;
    double current;  // x afterwards
    double previousAfter;
    double current0 = 12.34567;
    double bug4 = 0.0;
    double dum = 0.0;  // what dum holds afterwards
  };
  const Case cases[] = {
      {"4.4", "x", 0.0, 0, "X12.3457\r\n", 12.3457, 12.3457},
      // Unchanged since its last output (same rounded value): not written.
      {"4.4", "x", 12.3457, 0, "", 12.3457, 12.3457},
      {"4.4", "*x", 12.3457, 0, "X12.3457\r\n", 12.3457, 12.3457},
      {"4.4n", "x", 12.3457, 0, "X12.3457\r\n", 12.3457, 12.3457},
      // Update only: nothing written, the previous value set at once, whatever no_updprv says.
      {"4.4", "!x", 0.0, 0, "", 12.3457, 12.3457},
      {"4.4", "!x", 0.0, 2, "", 12.3457, 12.3457},
      // Rounded, but neither written nor updated.
      {"4.4", "@x", 0.0, 0, "", 12.3457, 0.0},
      // Through dum: x's letters with dum's text; x itself is left alone.
      {"4.4", "~x", 12.34567, 0, "X12.3457\r\n", 12.34567, 12.34567, 12.34567, 0.0, 12.3457},
      // With bug4 negative, in 12 digits and unrounded (and the line count at the end).
      {"4.4", "~x", 0.0, 0, "X12.3456789 0\r\n", 12.3456789, 0.0, 12.3456789, -1.0, 12.3456789},
      // The previous value, not rounded in place, not updated.
      {"4.4", "prv_x", 5.0, 0, "X5.\r\n", 12.34567, 5.0},
      // no_updprv 1 defers the update to the writing of the line, 2 skips it; the grave accent
      // always defers.
      {"4.4", "x", 0.0, 1, "X12.3457\r\n", 12.3457, 12.3457},
      {"4.4", "x", 0.0, 2, "X12.3457\r\n", 12.3457, 0.0},
      {"4.4", "`x", 0.0, 0, "X12.3457\r\n", 12.3457, 12.3457},
      {"4.4", "`x", 0.0, 2, "X12.3457\r\n", 12.3457, 0.0},
      // Incremental: the rounded difference is written, and only when it is not 0.
      {"4.3i", "x", 10.0, 0, "X2.5\r\n", 12.5, 12.5, 12.5},
      {"4.3i", "x", 12.5, 0, "", 12.5, 12.5, 12.5},
      // Non-zero mode: written whenever not 0.
      {"4.4d", "x", 5.0, 0, "", 0.0, 5.0, 0.0},
      {"4.4d", "x", 5.0, 0, "X5.\r\n", 5.0, 5.0, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.items << " prev " << c.previous
                                    << " no_updprv " << c.noUpdprv);
    ASSERT_TRUE(CompileLine(std::string("fs 2 ") + c.format + "\nfmt X 2 x\n", c.items));
    gPost.VR[kX] = c.current0;
    gPost.VP[kX] = c.previous;
    gPost.VR[kNoUpdprv] = c.noUpdprv;
    gPost.VR[kBug4] = c.bug4;
    ASSERT_TRUE(Run()) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
    EXPECT_DOUBLE_EQ(gPost.VR[kX], c.current);
    EXPECT_DOUBLE_EQ(gPost.VP[kX], c.previousAfter);
    EXPECT_DOUBLE_EQ(gPost.VR[kDum], c.dum);
  }
}

TEST_F(OutputLineTest, TheSequenceNumberAloneMakesNoLine) {
  // n is 7 (previous 0) and x 1; lines that hold only n are dropped with their waiting updates.
  struct Case {
    const char* items;
    double omitseq;
    double noUpdprv;
    const char* expected;
    double nPrevious;
  };
  const Case cases[] = {
      {"n", 0, 0, "", 7.0},           {"n", 0, 1, "", 0.0},
      {"*n", 0, 0, "N7\r\n", 7.0},    {"n, *x", 0, 1, "N7 X1\r\n", 7.0},
      {"n, *x", 1, 0, "X1\r\n", 0.0}, {"!n, *x", 0, 0, "X1\r\n", 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " omitseq " << c.omitseq);
    ASSERT_TRUE(CompileLine("spaces : 1\nfs 2 4\nfmt N 2 n\nfmt X 2 x\n", c.items));
    gPost.VR[kN] = 7.0;
    gPost.VR[kX] = 1.0;
    gPost.VR[kOmitseq] = c.omitseq;
    gPost.VR[kNoUpdprv] = c.noUpdprv;
    ASSERT_TRUE(Run()) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
    EXPECT_EQ(gPost.VP[kN], c.nPrevious);
  }
}

TEST_F(OutputLineTest, TheTwentySixthDeferredItemIsNotUpdated) {
  std::string declarations = "spaces : 1\nfs 2 4\n";
  std::string items;
  for (int k = 1; k <= 26; ++k) {
    const std::string name = "a" + std::to_string(k);
    declarations += "fmt A 2 " + name + "\n";
    items += (k == 1 ? "`" : ",\n  `") + name;  // a postline continued over 26 lines
  }
  ASSERT_TRUE(CompileLine(declarations, items));
  for (int k = 1; k <= 26; ++k) gPost.VR[Var(("a" + std::to_string(k)).c_str())] = k;
  ASSERT_TRUE(Run()) << gTestHost.screen;
  std::string expected;
  for (int k = 1; k <= 26; ++k) expected += (k == 1 ? "A" : " A") + std::to_string(k);
  EXPECT_EQ(NciOutput(), expected + "\r\n");
  for (int k = 1; k <= 26; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gPost.VP[Var(("a" + std::to_string(k)).c_str())], k <= 25 ? k : 0.0);
  }
}

TEST_F(OutputLineTest, ALineOfThreeHundredCharactersIsCutAt255) {
  std::string declarations = "spaces : 1\nfs 2 9\n";
  std::string items;
  std::string unbounded;
  for (int k = 1; k <= 30; ++k) {
    const std::string name = "b" + std::to_string(k);
    declarations += "fmt ABCDEFGHI 2 " + name + "\n";
    items += (k == 1 ? "*" : ",\n  *") + name;
    unbounded += (k == 1 ? "" : " ") + std::string("ABCDEFGHI123456789");
  }
  ASSERT_TRUE(Compile(declarations + "plin\n  " + items + "\n  *b1\n"));
  for (int k = 1; k <= 30; ++k) gPost.VR[Var(("b" + std::to_string(k)).c_str())] = 123456789.0;
  ASSERT_TRUE(Run()) << gTestHost.screen;
  ASSERT_GT(unbounded.size(), 300u);
  // The next line is whole again.
  EXPECT_EQ(NciOutput(), unbounded.substr(0, 255) + "\r\nABCDEFGHI123456789\r\n");
  EXPECT_EQ(gPost.VR[kNchar], 255.0 + 18.0);
}

TEST_F(OutputLineTest, StringItemsAndSelections) {
  // sgcode is chosen from sg0, sg1, sg2 by gsel, whose format has no n flag.
  constexpr const char* kStrings =
      "spaces : 1\nfs 2 4\nfmt X 2 x\nfmt 2 gsel\n"
      "sg0 G0\nsg1 G1\nsg2 G2\nsgcode\nfstrsel sg0 gsel sgcode\n";
  struct Case {
    const char* items;
    double gsel;
    double gselPrevious;
    double noUpdprv;
    const char* expected;
    double gselPreviousAfter;
  };
  const Case cases[] = {
      {"sgcode, *x", 1, 0, 0, " G1 X1\r\n", 1},
      // The selector did not change: not written, unless forced by * or ~.
      {"sgcode, *x", 1, 1, 0, "X1\r\n", 1},
      {"*sgcode, *x", 1, 1, 0, " G1 X1\r\n", 1},
      {"~sgcode, *x", 2, 0, 0, " G2 X1\r\n", 0},
      {"`sgcode, *x", 2, 0, 0, " G2 X1\r\n", 2},
      // A grave accent item does not count: alone it makes no line, and its update waits in vain.
      {"`sgcode", 2, 0, 0, "", 0},
      {"sgcode, *x", 2, 0, 1, " G2 X1\r\n", 2},
      {"sgcode, *x", 2, 0, 2, " G2 X1\r\n", 0},
      // Texts: a double-quoted one counts as an item, a single-quoted one does not.
      {"\"G90\"", 0, 0, 0, " G90\r\n", 0},
      {"'Q1'", 0, 0, 0, "", 0},
      {"*x, 'Q1'", 0, 0, 0, "X1 Q1\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " gsel " << c.gsel << "/" << c.gselPrevious);
    ASSERT_TRUE(CompileLine(kStrings, c.items));
    gPost.VR[kX] = 1.0;
    gPost.VR[Var("gsel")] = c.gsel;
    gPost.VP[Var("gsel")] = c.gselPrevious;
    gPost.VR[kNoUpdprv] = c.noUpdprv;
    ASSERT_TRUE(Run()) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
    EXPECT_EQ(gPost.VP[Var("gsel")], c.gselPreviousAfter);
  }

  for (const double outside : {3.0, -1.0}) {
    SCOPED_TRACE(outside);
    ASSERT_TRUE(CompileLine(kStrings, "sgcode"));
    gPost.VR[Var("gsel")] = outside;
    EXPECT_FALSE(Run());
    char value[16];
    std::snprintf(value, sizeof value, "%1.1f", outside);
    EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt><prompt>10294gsel10295" +
                                                std::string(value) + "\n10296\n",
                                            "plin"));
  }
}

TEST_F(OutputLineTest, ACommentIsWrittenOnce) {
  ASSERT_TRUE(CompileLine("spaces : 0\n", "scomm"));
  CopyText(gPost.strValue[kScomm], "(HELLO)");
  ASSERT_TRUE(Run());
  EXPECT_STREQ(gPost.strValue[kScomm], "");
  ASSERT_TRUE(Run());
  EXPECT_EQ(NciOutput(), "(HELLO)\r\n");
}

TEST_F(OutputLineTest, ProgramNameAndTheTextsWithoutFormat) {
  struct Case {
    const char* items;
    double progname;
    const char* expected;
    const char* nameAfter;
  };
  const Case cases[] = {
      {"progname", 0.0, " part\r\n", "part"},  // the separator in front on an empty line
      {"progname", 1.0, " PART\r\n", "PART"},  // upper case, and it stays so
      {"*x, progname", 0.0, "X1part\r\n", "part"},
      // time and its kind write their letters only.
      {"*x, time, date, tlname", 0.0, "X1\r\n", "part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    ASSERT_TRUE(CompileLine("spaces : 1\nfs 2 4\nfmt X 2 x\n", c.items));
    gPost.VR[kX] = 1.0;
    gPost.VR[kProgname] = c.progname;
    ASSERT_TRUE(Run()) << gTestHost.screen;
    EXPECT_EQ(NciOutput(), c.expected);
    EXPECT_STREQ(gFiles.progname, c.nameAfter);
  }
}

TEST_F(OutputLineTest, ExitpostEndsTheRunWithoutChangingTheExitCode) {
  ASSERT_TRUE(Compile("fs 2 4\nfmt X 2 x\nplin\n  *x\n  *x, exitpost\n  *x\n"));
  gPost.VR[kX] = 1.0;
  EXPECT_FALSE(Run());
  EXPECT_EQ(gRun.ExitCode, kExitNormal);
  EXPECT_EQ(test::ReadFile(dir_ + "part.nci"), "X1\r\n");
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(OutputLineTest, LinesGoToTheChannelThatSuboutNames) {
  // Routed to the sub file, then merged into the NCI output.
  ASSERT_TRUE(Compile(
      "fs 2 4\nfmt X 2 x\nsubprg : 1\nplin\n  subout = 1\n  *x\n  subout = 0\n  mergesub\n"));
  gPost.VR[kX] = 1.0;
  ASSERT_TRUE(Run()) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "X1\r\n");
  EXPECT_EQ(gPost.VR[kNchsub], 2.0);
  EXPECT_EQ(gPost.VR[kNchar], 2.0);
  CloseRunFiles();
  EXPECT_EQ(test::ReadFile(dir_ + "part.sub"), "X1\r\n");

  // The channel's file is off.
  ASSERT_TRUE(Compile("fs 2 4\nfmt X 2 x\nsubout : 1\nplin\n  *x\n"));
  EXPECT_FALSE(Run());
  EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt>10203\n", "plin"));

  // Merging a side file into itself.
  ASSERT_TRUE(Compile("subout : 1\nsubprg : 1\nplin\n  mergesub\n"));
  EXPECT_FALSE(Run());
  EXPECT_EQ(gTestHost.screen, ContextStop("<clear><prompt>10364\n", "plin"));

  // After the run files are closed a line reaches no file and opens none, but it counts.
  std::filesystem::remove(dir_ + "part.sub");
  ASSERT_TRUE(Compile("fs 2 4\nfmt X 2 x\nsubout : 1\nsubprg : 1\nplin\n  *x\n"));
  gPost.VR[kX] = 1.0;
  CloseRunFiles();
  ASSERT_TRUE(Run()) << gTestHost.screen;
  EXPECT_EQ(gPost.VR[kNchsub], 2.0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "part.sub"));
  EXPECT_EQ(test::ReadFile(dir_ + "part.nci"), "");

  // A channel that names no file counts nothing and writes nothing, but the line is done.
  ASSERT_TRUE(Compile("fs 2 4\nfmt X 2 x\nsubout : 7\nplin\n  `x\n"));
  gPost.VR[kX] = 1.0;
  ASSERT_TRUE(Run()) << gTestHost.screen;
  EXPECT_EQ(NciOutput(), "");
  EXPECT_EQ(gPost.VR[kNchar], 0.0);
  EXPECT_EQ(gPost.VP[kX], 1.0);
}

TEST_F(OutputLineTest, TheLeaderGoesStraightIntoTheNciOutput) {
  ASSERT_TRUE(Compile("fs 2 4\nfmt X 2 x\nncldr : 5\nldrcode : 298\nplin\n  fleader\n  *x\n"));
  gPost.VR[kX] = 1.0;
  ASSERT_TRUE(Run());
  EXPECT_EQ(NciOutput(), "*****X1\r\n");  // 298 is 42 in its low 8 bits
  EXPECT_EQ(gTestHost.screen, "");
  gPost.VR[kBug1] = 2.0;
  gPost.VR[kNcldr] = 2.0;
  ASSERT_TRUE(Run());
  EXPECT_EQ(gTestHost.screen, "**");
}

TEST_F(OutputLineTest, Annotations) {
  struct Case {
    double bug2;
    double bug4;
    const char* expected;
  };
  const Case cases[] = {
      {10.0, 0.0, "X1        plin\r\n"}, {-10.0, 0.0, "X1        plin\r\n"},
      {1.0, 0.0, "X1  plin\r\n"},  // at least two blanks
      {0.0, 1.0, "X1 17\r\n"},           {4.0, -1.0, "X1  plin 17\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bug2 << " " << c.bug4);
    ASSERT_TRUE(CompileLine("fs 2 4\nfmt X 2 x\n", "*x"));
    gPost.VR[kX] = 1.0;
    gPost.VR[kBug4] = c.bug4;
    gPost.VR[kBug2] = c.bug2;
    gNcReader.lineCounter = 17.0;
    SetErrorContext("plin");
    ClearOutputLine();
    OutputVariableItem(kX, kIdForcedNumeric);
    ASSERT_TRUE(WriteOutputLine());
    EXPECT_EQ(NciOutput(), c.expected);
  }

  // The annotations keep the line within 253 characters, the line count within 255.
  ASSERT_TRUE(CompileLine("fs 2 4\nfmt X 2 x\n", "*x"));
  gPost.VR[kBug2] = 1000.0;
  gPost.VR[kBug4] = 1.0;
  gNcReader.lineCounter = 123456.0;
  SetErrorContext("plin");
  ClearOutputLine();
  AppendToOutputLine("X1");
  gOutputLine.itemCount = kAlwaysWrite;
  ASSERT_TRUE(WriteOutputLine());
  EXPECT_EQ(NciOutput(), "X1" + std::string(251, ' ') + " 1\r\n");
}

}  // namespace
}  // namespace wirerev
