// Tool changes and the start of the program, as whole runs: the sequence numbering that the start
// scan finds, the first motion by opcode, tool-change blocks whose values stand on the lines after
// them (1002 for a new pass, 1000 for the same), a canned cycle right after a tool change, and a
// scan that runs out of memory.
#include "reverse/tool_change.h"

#include <gtest/gtest.h>

#include <string>

#include "files/run_files.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

std::string Rec(const std::string& code, const std::string& parameters) {
  return code + "\r\n" + parameters + "\r\n";
}

// A tool group: 1011 and 1012 all 0, then the 1013 and the tool change's parameter lines given.
std::string Group(const std::string& code, const std::string& toolData,
                  const std::string& toolChange) {
  return Rec("1011", "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") + Rec("1012", "0 0 0 0 0 0 0 0 0 0") +
         Rec("1013", toolData) + Rec("1015", "0 0 0 0 0 0 0. 0. 0. 0. 0. 0. 0. 0. 0.") +
         Rec(code, toolChange);
}

constexpr const char* kNoToolData = "0 0. 0. 0 0 0 0. 0. 0 0";
// progno, seqno, seqinc, pass, ccode, offset, plane, ...: nothing set, no numbered lines.
constexpr const char* kNoToolChange = "0 0 2 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.";

std::string Move(const std::string& code, const std::string& xy) {
  return Rec(code, "0 " + xy + " 0. 0. 0. 0 0 0.");
}

// N the sequence number, X Y the position, D the wire diameter, H the offset register, P the
// pass; M06 a tool change, G81 a canned cycle, comments in round brackets.
constexpr const char* kPost =
    "fs 1 4.3\n"
    "fmt @N 1 n\n"
    "fmt @X 1 x\n"
    "fmt @Y 1 y\n"
    "fmt @D 1 tldia\n"
    "fmt @H 1 offset\n"
    "fmt @P 1 pass\n"
    "fstrtbl 8\n"
    "  \"(\" comm 2\n"
    "  \")\" end_comm 2\n"
    "  G00 gcode 0\n"
    "  G01 gcode 1\n"
    "  G80 gcode 80\n"
    "  G81 gcode 81\n"
    "  M06 tlchng 1\n"
    "  M30 gcode 1003\n";

using ToolChangeRun = test::WholeRunTest;

TEST_F(ToolChangeRun, StartScanFixesTheSequenceNumbering) {
  std::string seventy;
  for (int n = 1; n <= 70; ++n) seventy += "N" + std::to_string(n) + "\n";
  struct Case {
    const char* name;
    std::string post;  // added to kPost
    std::string nc;
    const char* seqnoSeqinc;  // the two fields of the 1001 record
  };
  const Case cases[] = {
      {"the step of the first two numbered lines", "siz_sof : 3\n", "N10\nN20\nN25\n", "10 10"},
      {"a whole-line comment between them", "siz_sof : 3\n", "N10\n(N15)\nN20\n", "10 10"},
      {"no numbered line", "siz_sof : 3\n", "G01 X1\nX2\n", "0 2"},
      {"one numbered line gives no step", "siz_sof : 3\n", "N10 G01 X1\nX2\nX3\n", "10 2"},
      {"siz_sof 0 scans the first line alone", "", "N10\nN20\n", "10 2"},
      {"a seqinc of the post is kept", "siz_sof : 3\nseqinc : 5\n", "N10\nN20\n", "0 5"},
      {"more lines than the first position list holds", "siz_sof : 100\n", seventy, "1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    ASSERT_EQ(Run(kPost + c.post, c.nc), kExitNormal) << gTestHost.screen;
    const std::string group =
        Group("1001", kNoToolData,
              "0 " + std::string(c.seqnoSeqinc) + " 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.");
    EXPECT_EQ(Nci().substr(0, group.size()), group);
  }
}

TEST_F(ToolChangeRun, ScanParsesEveryLineButWholeLineComments) {
  // mi1 counts the lines the start scan parsed: three of the four. The D5 of a comment after
  // code is no word of its line, so the first tool's 1013 has no diameter.
  const std::string post = std::string(kPost) +
                           "siz_sof : 4\n"
                           "ppostparsetool\n"
                           "      mi1 = mi1 + 1\n";
  ASSERT_EQ(Run(post, "N10\n(N15)\nN20 (D5)\nX1\n"), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(), Rec("1011", "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Rec("1012", "3 0 0 0 0 0 0 0 0 0") + Rec("1013", kNoToolData) +
                       Rec("1015", "0 0 0 0 0 0 0. 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Rec("1001", "0 10 10 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Rec("1006", "N15") + Rec("1007", "D5"));
}

TEST_F(ToolChangeRun, FirstMotionByOpcode) {
  struct Case {
    const char* opcode;
    std::string motion;  // after the 1001 group, before the program's own X1
  };
  // The first tool stands at the home position (0, 0, 0).
  const Case cases[] = {
      {"1", Move("0", "0. 0.")},  // written though nothing moved
      {"214.9", Move("0", "0. 0.")},
      {"9", Move("20", "0. 0.") + Move("30", "0. 0.")},
      {"205", Rec("11", "0 0. 0. 0. 0. 0. 0. 0. 0")},
      {"3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    test::InstallTestHost();
    ASSERT_EQ(Run(kPost + std::string("opcode : ") + c.opcode + "\n", "G01 X1\n"), kExitNormal)
        << gTestHost.screen;
    const std::string toolData =
        "0 0. 0. 0 0 0 0. 0. " + std::to_string(int(std::stod(c.opcode))) + " 0";
    EXPECT_EQ(Nci(), Group("1001", toolData, kNoToolChange) + c.motion + Move("1", "1. 0."));
  }
}

TEST_F(ToolChangeRun, ToolChangeTakesItsValuesFromTheLinesAfterIt) {
  // siz_tlchng 4: the tool change block "M06 P1 G00 X9" is followed by the diameter, a comment,
  // the offset register and a move. Scanned last to first they give tldia 0.25 and offset 3
  // (the comment is passed over, the move's X2 Y2 is put back), and P1 is a new pass: 1002 with
  // both values, then a forced rapid to where the block stands. The second tool change keeps
  // pass 1: 1000, and a rapid to the thread point (0, 0).
  const std::string nc =
      "G01 X1 Y1\n"
      "M06 P1 G00 X9\n"
      "D0.25\n"
      "(NEW WIRE)\n"
      "H3\n"
      "G01 X2 Y2\n"
      "M06 X5\n";
  ASSERT_EQ(Run(std::string(kPost) + "siz_tlchng : 4\n", nc), kExitNormal) << gTestHost.screen;
  const char* wire = "0 0.25 0. 0 0 0 0. 0. 0 0";
  EXPECT_EQ(Nci(), Group("1001", kNoToolData, kNoToolChange) + Move("1", "1. 1.") +
                       Group("1002", wire, "0 0 2 1 0 3 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Move("0", "9. 1.") + Rec("1006", "NEW WIRE") + Move("1", "2. 2.") +
                       Group("1000", wire, "0 0 2 1 0 3 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Move("0", "0. 0."));
}

TEST_F(ToolChangeRun, CannedCycleRightAfterAToolChangeOpensNoSecondGroup) {
  // The tool change block starts the cycle: nextop is 81, so no rapid follows the 1002 group,
  // and the cycle's record follows the group without a 1000 group of its own.
  ASSERT_EQ(Run(kPost, "G01 X1 Y1\nM06 P2 G81 X5 Y5\nX6 Y6\nG80\n"), kExitNormal)
      << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001", kNoToolData, kNoToolChange) + Move("1", "1. 1.") +
                       Group("1002", kNoToolData, "0 0 2 2 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Rec("81", "0. 5. 5. 0. 0. 0 0. 0. 0. 0. 0. 0. ") +
                       Rec("100", "0. 6. 6. 0. 0.") + Rec("80", " "));
}

TEST_F(ToolChangeRun, ScanLeavesThePreviousValuesAsTheyWere) {
  // The scan reads X5 Y3 on the line after the tool change block; the block's own rapid from
  // (1, 1) to (5, 1) must still be seen as a move once the block's values are back. Then the
  // G81 after a rapid opens its own 1000 group.
  ASSERT_EQ(Run(kPost, "G01 X1 Y1\nM06 P2 G00 X5\nG81 X5 Y3\n"), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001", kNoToolData, kNoToolChange) + Move("1", "1. 1.") +
                       Group("1002", kNoToolData, "0 0 2 2 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Move("0", "5. 1.") +
                       Group("1000", kNoToolData, "0 0 2 2 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.") +
                       Rec("81", "0. 5. 3. 0. 0. 0 0. 0. 0. 0. 0. 0. "));
}

TEST_F(ToolChangeRun, MemoryShortInAScanStopsTheRunAndFreesIt) {
  // Three allocations belong to the scans: the start scan's line positions, the tool change's
  // value snapshot and its line positions. Each one refused stops the run with 10250, and
  // whatever refusal ends the run, nothing stays allocated.
  const std::string nc = "G01 X1\nM06 P1\nX2\n";
  ASSERT_EQ(Run(kPost, nc), kExitNormal);
  const int allocations = gTestHost.allocations;
  int stops = 0;
  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    test::InstallTestHost();
    gTestHost.failAt = k;
    EXPECT_EQ(Run(kPost, nc), kExitFatal);
    if (gTestHost.screen.find("<clear><prompt>10250\n") != std::string::npos) ++stops;
  }
  EXPECT_EQ(stops, 3);
}

}  // namespace
}  // namespace wirerev
