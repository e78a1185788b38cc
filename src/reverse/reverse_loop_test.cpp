// The reverse-post main loop, mostly as whole runs: small posts and NC programs written here, the
// NCI compared byte for byte with what the post and the program say by hand. Full circles, radius
// arcs, canned cycles and their cancel, continuation lines with comments among them, the end of
// program, the four-axis classes, the skiptotool1 restart, the stops, and NC files that are empty,
// binary or without a line end. The motion test of four-axis blocks as a unit.
#include "reverse/reverse_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "files/run_files.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

// One NCI record: its code line and its parameter line.
std::string Rec(const std::string& code, const std::string& parameters) {
  return code + "\r\n" + parameters + "\r\n";
}

// The tool group of a post that sets none of its values: everything 0, and seqinc 2 because the
// program has no numbered lines.
// `toolData` is the 1013 record's parameter line.
std::string Group(const std::string& code,
                  const std::string& toolData = "0 0. 0. 0 0 0 0. 0. 0 0") {
  return Rec("1011", "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") + Rec("1012", "0 0 0 0 0 0 0 0 0 0") +
         Rec("1013", toolData) + Rec("1015", "0 0 0 0 0 0 0. 0. 0. 0. 0. 0. 0. 0. 0.") +
         Rec(code, "0 0 2 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.");
}

// A rapid or linear record at (x, y), z 0, no compensation, feed or flags.
std::string Move(const std::string& code, const std::string& xy) {
  return Rec(code, "0 " + xy + " 0. 0. 0. 0 0 0.");
}

// An arc record in plane 0: end point, centre, z 0 and nothing else.
std::string Arc(const std::string& code, const std::string& end, const std::string& centre) {
  return Rec(code, "0 0 " + end + " " + centre + " 0. 0. 0. 0 0 0. 0 0.");
}

// A two-axis dialect: X Y I J R written with their decimal point, G00 to G03, a canned cycle
// G81 with its cancel G80, M06 a tool change, M30, comments in round brackets. The arc type is
// the case's own.
constexpr const char* kPost =
    "fs 1 4.3\n"
    "fmt @X 1 x\n"
    "fmt @Y 1 y\n"
    "fmt @I 1 i\n"
    "fmt @J 1 j\n"
    "fmt @R 1 arcrad\n"
    "fstrtbl 10\n"
    "  \"(\" comm 2\n"
    "  \")\" end_comm 2\n"
    "  G00 gcode 0\n"
    "  G01 gcode 1\n"
    "  G02 gcode 2\n"
    "  G03 gcode 3\n"
    "  G80 gcode 80\n"
    "  G81 gcode 81\n"
    "  M06 tlchng 1\n"
    "  M30 gcode 1003\n";

using ReverseLoopRun = test::WholeRunTest;

// ---- whole runs ----

struct RunCase {
  const char* name;
  std::string post;  // added to kPost
  std::string nc;
  std::string nci;  // after the first tool group
};

TEST_F(ReverseLoopRun, BlocksBecomeTheirRecords) {
  const RunCase cases[] = {
      // The circle from (10, 0) around (0, 0) ends where it starts: with breakarc360 it goes out
      // as a half circle to the opposite point (-10, 0) and a half circle back, both around the
      // centre that I-10 J0 give from the start.
      {"full circle split in two", "breakarc360 : 1\narctype : 2\n",
       "G00 X10 Y0\nG02 X10 Y0 I-10 J0\n",
       Move("0", "10. 0.") + Arc("2", "-10. 0.", "0. 0.") + Arc("2", "10. 0.", "0. 0.")},
      {"full circle kept whole", "arctype : 2\n", "G00 X10 Y0\nG02 X10 Y0 I-10 J0\n",
       Move("0", "10. 0.") + Arc("2", "10. 0.", "0. 0.")},
      // An arc that does not close is never split.
      {"open arc not split", "breakarc360 : 1\narctype : 2\n", "G00 X10 Y0\nG03 X0 Y10 I-10 J0\n",
       Move("0", "10. 0.") + Arc("3", "0. 10.", "0. 0.")},
      // Radius arcs over a chord of 10 with radius 10, counter-clockwise: R+ is the short arc,
      // its centre left of the chord at height 10 sin 60 = 8.660254; R- the long arc, the centre
      // on the right.
      {"radius arcs below and above half a turn", "arctype : 5\n",
       "G01 X10 Y0\nG03 X20 Y0 R10\nG03 X30 Y0 R-10\n",
       Move("1", "10. 0.") + Arc("3", "20. 0.", "15. 8.660254") +
           Arc("3", "30. 0.", "25. -8.660254")},
      // G81 after a linear move opens its own tool group (1000); the next position is a repeat
      // (100), the G80 cancels the running cycle. A G80 after a linear move cancels nothing.
      {"canned cycle and its cancel", "", "G01 X1 Y1\nG81 X5 Y5\nX6 Y6\nG80\nG01 X7\nG80\n",
       Move("1", "1. 1.") + Group("1000") + Rec("81", "0. 5. 5. 0. 0. 0 0. 0. 0. 0. 0. 0. ") +
           Rec("100", "0. 6. 6. 0. 0.") + Rec("80", " ") + Move("1", "7. 6.")},
      // With siz_lin 3 a linear block takes the next two code lines; the comment between them is
      // reported at once and passed over, and the block's record has the last Y.
      {"comment among continuation lines", "siz_lin : 3\n", "G01 X1\nY2\n(NOTE)\nY3\nG01 X4\n",
       Rec("1006", "NOTE") + Move("1", "1. 3.") + Move("1", "4. 3.")},
      // The end of program ends the run, whatever follows it.
      {"end of program", "", "G01 X1\nM30\nG01 X2\n", Move("1", "1. 0.") + Rec("1003", "0. 0. 0.")},
      // gcode 1.7 is linear; -1 (no G word yet) is no class at all.
      {"codes by their integer part", "ppostparse\n      if x = 2, gcode = 1.7\n", "X1\nX2\n",
       Move("1", "2. 0.")},
      {"no line end at all", "", "G01 X1", Move("1", "1. 0.")},
      {"empty program", "", "", ""},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    EXPECT_EQ(Run(kPost + c.post, c.nc), kExitNormal) << gTestHost.screen;
    EXPECT_EQ(Nci(), Group("1001") + c.nci);
  }
}

TEST_F(ReverseLoopRun, FourAxisBlocksWriteBothGuidesWhenOneMoved) {
  // A and B give the guide codes, X Y I J the lower guide, U V Q W the upper one; centre words
  // are offsets from the start.
  const std::string post =
      "fs 1 4.3\nfmt @X 1 x\nfmt @Y 1 y\nfmt @I 1 i\nfmt @J 1 j\n"
      "fmt @U 1 wx\nfmt @V 1 wy\nfmt @Q 1 wi\nfmt @W 1 wj\n"
      "fmt @A 1 gcode_l\nfmt @B 1 gcode_u\narctype : 2\n"
      "ppostparse\n      gcode = gcode_l\n";
  const std::string nc =
      "A21 B31 X1 Y1 U2 V2\n"  // lower linear, upper linear
      "A20 B31 X5 Y5 U5 V5\n"  // a lower rapid with an upper linear move: nothing
      "A20 B30 X6 Y6 U7 V7\n"  // both rapid
      "A20 B30 X6 Y6 U7 V7\n"  // both rapid, nothing moved: nothing
      "A21 B31 X6 Y6 U8 V8\n"  // only the upper guide moved: both records
      // A clockwise lower arc from (6, 6) around (11, 6), a counter-clockwise upper arc from
      // (8, 8) around (8, 13): each centre rebuilt from its own guide's words.
      "A22 B33 X16 Y6 I5 J0 U8 V18 Q0 W5\n";
  EXPECT_EQ(Run(post, nc), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001") + Move("21", "1. 1.") + Move("31", "2. 2.") + Move("20", "6. 6.") +
                       Move("30", "7. 7.") + Move("21", "6. 6.") + Move("31", "8. 8.") +
                       Arc("22", "16. 6.", "11. 6.") + Arc("33", "8. 18.", "8. 13."));
}

TEST_F(ReverseLoopRun, SkiptotoolOneWithoutToolChangeStartsTheOutputAnew) {
  // No tool change anywhere: nothing is written on the first pass; at the end the first tool
  // group and a rapid to the reference point (xr, yr) open the output, and the program is read
  // once more with output on.
  EXPECT_EQ(Run(std::string(kPost) + "skiptotool1 : 1\nxr : 3\nyr : 4\n", "G01 X1\nG01 X2\n"),
            kExitNormal)
      << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001") + Move("0", "3. 4.") + Move("1", "1. 4.") + Move("1", "2. 4."));
}

TEST_F(ReverseLoopRun, SkiptotoolOneStartsTheOutputAtTheFirstToolChange) {
  // The lines before the tool change write nothing; its block writes the first tool group. With
  // opcode 1 the tool's first motion is a rapid to where the block stands; with opcode 0 there
  // is none, and the block's own linear move goes out. Everything after it follows.
  const std::string post = std::string(kPost) + "skiptotool1 : 1\n";
  const std::string nc = "G01 X1\nM06 X2\nG01 X3\n";
  ASSERT_EQ(Run(post + "opcode : 1\n", nc), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(),
            Group("1001", "0 0. 0. 0 0 0 0. 0. 1 0") + Move("0", "2. 0.") + Move("1", "3. 0."));
  test::InstallTestHost();
  ASSERT_EQ(Run(post, nc), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001") + Move("1", "2. 0.") + Move("1", "3. 0."));
}

TEST_F(ReverseLoopRun, ArcTypeOutsideItsRangeStopsInTheArcBlock) {
  EXPECT_EQ(Run(std::string(kPost) + "arctype : 7\n", "G01 X1\nG02 X2 Y1 I1 J0\nG01 X5\n"),
            kExitFatal);
  EXPECT_NE(gTestHost.screen.find("<clear><prompt>10328\n10164pcir\n<key>"), std::string::npos)
      << gTestHost.screen;
  EXPECT_EQ(Nci(), Group("1001") + Move("1", "1. 0."));
}

TEST_F(ReverseLoopRun, StopsInTheProgramNameTheirLine) {
  struct Case {
    const char* name;
    std::string nc;
    const char* line;  // as the stop shows it
    std::string nci;   // what was written before the stop
  };
  const std::string comments = Rec("1006", "A") + Rec("1006", "B");
  const Case cases[] = {
      // Bytes that match nothing pass; an X followed by a control byte is no number (seen first
      // by the look-ahead from line 1).
      {"binary program", std::string("\x7f\x80\xfe\n\0\0X\x01\n", 9), "   2", Group("1001")},
      // The comments before the first code line are reported before the first tool group and
      // again when the loop reads them, but counted once.
      {"after comments at the start", "(A)\n(B)\nG01 X1\nX\x01\n", "   4",
       comments + Group("1001") + comments},
      // Continuation lines are not counted, yet a stop in one names its own line.
      {"in a continuation line", "G01 X1\nY2\nY\x01\n", "   3", Group("1001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    EXPECT_EQ(Run(std::string(kPost) + "siz_lin : 3\n", c.nc), kExitFatal);
    EXPECT_NE(gTestHost.screen.find("<clear><prompt>10134"), std::string::npos) << gTestHost.screen;
    EXPECT_NE(gTestHost.screen.find("10470" + std::string(c.line) + "\n"), std::string::npos)
        << gTestHost.screen;
    EXPECT_EQ(Nci(), c.nci);
  }
}

// ---- the motion test of four-axis blocks ----

class ReverseLoopUnit : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    CreatePostTables();
  }
};

TEST_F(ReverseLoopUnit, GuideMotionChangedByCodeAndArcType) {
  struct Case {
    const char* name;
    double lower, upper, arctype;
    NumericVariable changed;  // the one variable whose current value differs from its previous
    bool moved;
  };
  const Case cases[] = {
      {"lower line by its end point", 21, 31, 1, kY, true},
      {"lower line not by a centre word", 21, 31, 1, kI, false},
      {"lower arc by a centre word", 22, 30, 3, kJ, true},
      {"lower arc of radius type by its radius", 23, 30, 5, kArcrad, true},
      {"lower arc of radius type not by a centre word", 23, 30, 5, kI, false},
      {"lower arc of centre type by its centre", 22, 30, 6, kXc, true},
      {"lower arc of centre type not by its radius", 22, 30, 6, kArcrad, false},
      {"lower arc of no known type never", 22, 30, 7, kX, false},
      {"upper line by its end point", 20, 30, 1, kWz, true},
      {"upper line not by a centre word", 20, 30, 1, kWi, false},
      {"upper arc by its own centre word", 20, 32, 2, kWj, true},
      {"upper arc by the shared centre word", 20, 33, 2, kK, true},
      {"upper arc of radius type by its radius", 20, 32, 5, kWarcrad, true},
      {"upper arc of centre type by its centre", 20, 33, 6, kWyc, true},
      {"lower code out of range", 24, 31, 1, kX, false},
      {"upper code out of range", 21, 29, 1, kX, false},
      {"a code between two codes moves nothing", 20.5, 30, 1, kX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int16_t v = 0; v < gPost.vn; ++v) gPost.VP[v] = gPost.VR[v];
    gPost.VR[kGcodeL] = c.lower;
    gPost.VR[kGcodeU] = c.upper;
    gPost.VR[kArctype] = c.arctype;
    gPost.VP[c.changed] = gPost.VR[c.changed] + 0.001;
    gPost.VR[kMotst] = 5.0;
    EXPECT_EQ(GuideMotionChanged(), c.moved);
    EXPECT_EQ(gPost.VR[kMotst], c.moved ? 1.0 : 0.0);
  }
  // skipmotest 1 answers at once, without a motion status.
  gPost.VR[kSkipmotest] = 1.0;
  gPost.VR[kGcodeL] = 99.0;
  EXPECT_TRUE(GuideMotionChanged());
  EXPECT_EQ(gPost.VR[kMotst], 0.0);
}

}  // namespace
}  // namespace wirerev
