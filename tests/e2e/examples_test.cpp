// Whole runs of the shipped examples: each NC program through its post with the command, the NCI
// compared byte for byte with the file kept under expected/. The expected files were checked
// record by record against the NC programs (end points, arc centres, guide heights, the start
// group and the end record); the notes beside each case say where the key records come from.
// Record numbers count from 1: records 1 to 5 are the start group 1011, 1012, 1013, 1015, 1001.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

struct Example {
  const char* name;  // the NC program examples/nc/<name>.nc and the file expected/<name>.nci
  const char* post;  // examples/posts/<post>.pst
};

// Names a failing case in the test output.
void PrintTo(const Example& example, std::ostream* os) {
  *os << example.name << " with " << example.post;
}

const Example kExamples[] = {
    // N10 G90 G92 X0 Y0: thread point (0, 0); 1001 = "1000 10 10 0 0 1 0 0. 3. ..." (O1000, N10
    // and N20 give seqno 10 and step 10, D1, F3. from N30). N20 M60 (THREAD ...) → 1007, then
    // rapid 0 of no length with flag 10000. N30 G01 G41 D1 Y-15. → record 13, "41 0. -15.".
    // N50 G03 X20. Y-10. J5. from (15, -15) → record 15 to (20, -10) about (15, -10).
    // N70 G03 Y4. I-3. J4. from (20, -4) → record 17 to (20, 4) about (17, 0), R5 both ends.
    // N160 M00 → 1007 then record 27 of no length with flag 1; N170 M50 → flag 20000.
    // N200 M98 P2000: O2000 follows in place: G91 G01 G41 D1 Y-2. from (35, 0) → record 33
    // "41 35. -2."; G03 Y4. J2. → record 35 to (37, 2) about (37, 0); G03 Y-4. J-2. → record 37
    // to (33, -2) about (33, 0); G40 Y2. → record 39 "40 35. 0."; after M99, N210 M50 and
    // N220 G00 X0 Y0 in G90 again; M30 → 1003 at the thread point "0. 0. 0.".
    {"punch_die_2x", "fanuc_wire2x"},
    // G91 G92 X-12. Y-12.: the G92 words are absolute, thread point (-12, -12); no N words, so
    // 1001 has seqno 0 and step 2; no F, so the feed is 0 throughout. G01 G41 D1 X6. → record
    // 12 to (-6, -12). G02 X12. Y0 R-10. from (-6, -8) → record 14 to (6, -8) about (0, 0): of
    // the two centres (0, 0) and (0, -16), the negative radius takes the one that turns
    // clockwise 286 degrees over the top. G02 X-2. Y-2. R2. from (6, -16) → record 16 to
    // (4, -18) about (4, -16), a quarter turn; the last corner → record 18 about (-4, -16).
    // M01 → flag 10 on record 21; G40 X-6. → record 23 "40 -12. -12."; M30 → 1003 "-12. -12. 0.".
    {"incremental_2x", "fanuc_wire2x"},
    // N0010G90G92X-25000Y0: thread point (-25, 0); N0020C012H001 → 1013 power 12 and 1001
    // offset 1; F2500 is 2.5. N0060G02X-12000Y10000I-12000J7000 → record 16 to (-12, 10)
    // about the point (-12, 7). N0080G02X15000Y0I5000J0 → record 18 about (5, 0); N0090X5000
    // Y-10000 keeps G02 and the centre → record 19 "0 0 5. -10. 5. 0. ...". N0050, N0110 go
    // on in G01. N0140M01(...) → 1007, then record 25 with flag 10; M02 → 1003 "-25. 0. 0.".
    {"insert_punch_iso", "iso_wire_implied"},
    // G90G92X0Y0, C014H002 → power 14, offset 2; no N words: seqno 0, step 2.
    // G03X6000Y0I0J0 from (6, 0) ends where it starts about (0, 0): records 15 and 16, two half
    // circles through (-6, 0) and back to (6, 0). G00X25000 → record 21 to the second start
    // hole; the oval from (33, 0): records 24 to 28 counter-clockwise to (31, 4) about (28, 0),
    // (19, 4) about (25, -4), (19, -4) about (22, 0), (31, -4) about (25, 4), (33, 0) about
    // (28, 0); the last four blocks have no G word. M30 → 1003 at the first G92, "0. 0. 0.".
    {"die_plate_iso", "iso_wire_implied"},
    // N10 G90 G92 X0 Y0 Z0 : X0 Y0 Z30. → 1001 xyheight 0, uvheight 30; opcode 9 (1013) makes
    // the start rapids 20 at (0, 0, 0) and 30 at (0, 0, 30) (records 6, 7). N30 without a colon
    // moves both guides: records 18, 19 to (10, 0), each showing offset 41. N40 G01 X0 Y10. :
    // G03 X0 Y10. I-10. J0 → record 20 line to (0, 10) at Z0, record 21 arc 33 to (0, 10) about
    // (10, 0) + (-10, 0) = (0, 0) at Z30. N50 to N70 keep G01 below and G03 above: records 23,
    // 25, 27 turn about (0, 0) through (-10, 0), (0, -10), (10, 0). N90 M00 → record 31 with
    // flag 1, its upper record 32 without; M30 → 1003 "0. 0. 0.".
    {"diamond_round_4x", "taper_4axis"},
    // N10 G90 G92 X-25. Y0 Z0 : X-25. Y0 Z25. → thread point (-25, 0, 0), uvheight 25; start
    // rapids at (-25, 0, 0) and (-25, 0, 25). N40 X-15. Y8. : X-15. Y5. → records 21, 22.
    // N50 G02 X-13. Y10. I2. J0 : G01 X-10. Y10. → record 23 lower arc 22 to (-13, 10) about
    // (-15, 8) + (2, 0) = (-13, 8), record 24 upper line 31 to (-10, 10) (the chamfer).
    // N70 G02 X15. Y8. I0 J-2. : G02 X15. Y5. I0 J-5. → record 27 about (13, 8) at Z0 and record
    // 28 upper arc 32 to (15, 5) about (10, 10) + (0, -5) = (10, 5) at Z25. N140 G40 X-25.
    // without a colon → records 42, 43 "40 -25. 0." on both guides; M30 → 1003 "-25. 0. 0.".
    {"chamfer_punch_4x", "taper_4axis"},
    // N10 G90 G92 X0 Y0: O0300, N10 and N20 → 1001 "300 10 10 0 0 1 0 0. 2.5 ...". N20 G38 M28:
    // neither G3 nor M2 is read from them, so no arc and no end. G03X-12.Y5.I-9.J5. from
    // (-9, 8) → record 14 about the point (-9, 5); G38G3X-9.Y-8.J-5. leaves out I → record 16
    // about (-9, -5), the I of the last centre kept. N60 G91G01G41D1X4.Y0 switches to G91 in
    // the block of its words → record 28 to (34, 0), not (4, 0); G03X0Y0I-4.J0 in G91 → two
    // half circles about (30, 0) through (26, 0) (records 29, 30); G90 G40 G01 X30. Y0 → record
    // 31 at (30, 0), not (64, 0). M02 → 1003 at the thread point.
    {"stripper_plate_charmilles", "charmilles_iso"},
    // N1 G90 G92 X0 Y0, N2 → seqno 1 step 1; D2 is the first offset read (N12), F2.
    // N4 M98 P100 → the body at N100 follows in place: G91 G01 G41 D1 Y-5. from (0, 0) →
    // record 11 "41 0. -5."; G03 X2. Y2. J2. leaves out I → record 13 to (5, -3) about (3, -3).
    // N8 M98 P100 again from (25, 10) → records 27 to 37, the same square moved by (25, 10).
    // N14 G03 R1.5 → record 45, a half circle about (-15, 4). T90 → flag 10000, T91 →
    // 20000, T84 and T85 write nothing. M02 → 1003 "0. 0. 0.".
    {"bushing_plate_mitsubishi", "mitsubishi"},
    // No O line: the five comment lines above the first code line are written before the start
    // group as well as in the loop. The C000 = ... and H001 = ... table lines select nothing:
    // 1013 has power 1 from C001;, 1001 offset 1 from G42H001 in the subprogram, thread point
    // (-20, 0) from G92X-20.Y0Z0;. M98P0001; → N0001; follows in place. G91G01X12.; → record 20
    // to (6, 6); G90G02X10.Y2.J-4.; → record 21 to (10, 2) about (6, 2), not (16, 8).
    // M00(TAKE OUT THE PUNCH); → 1007 with the ";" that follows the comment.
    {"punch_sodick", "sodick"},
    // N10 G90 G92 X0 Y0 U0 V0 Z0 W40. → 1001 xyheight 0, uvheight 40; start rapids 20 at
    // (0, 0, 0) and 30 at (0, 0, 40). N30 ... X10. Y0 U1. V0 → records 21 (10, 0, 0), 31
    // (11, 0, 40). N50 G03 X8. Y10. I-2. U0 V1. → lower 23 to (8, 10) about (8, 8), upper 33
    // from (11, 8) to (8, 11) about the same centre (the R3 corner above the R2 one).
    // N190 G03 X-10. I-5. U-1. in G91 → lower 23 to (25, 0) about (30, 0), upper 33 to
    // (24.5, 0) about (30, 0). N210 G90 G40 G01 X30. Y0 U0 V0 → both guides at (30, 0).
    {"taper_die_uv", "fanuc_uv_taper"},
    // BBB5000GXL1 → record 6 to (5, 0): no direction given, along +X for L1.
    // B5000B0B10000GYSR2 from (5, 10): centre (10, 10), counted 5 + 5 along Y → record 8 to
    // (15, 10). B3B4B8000GYL3 → record 10 to (15, 0) + (-6, -8): the x:y ratio with J along Y.
    // B0B4000B12000GYNR4 from (9, -8): centre (9, -4), three quarters counted 8 + 4 → record
    // 11 to (5, -4). D → record 13 with the stop flag. B5000B0B20000GXSR2 from (20, 0), J four
    // radii → two half circles about (25, 0) through (30, 0). DD → 1003.
    {"punch_3b", "china_3b"},
    // N10 G90 G92 X0 Y0: thread point (0, 0); O1203, N10 and N20 → 1001 "1203 10 10 ..."; the
    // D1 of the subprogram stands past the lines read ahead, so the offset is 0. N30 T90 → record
    // 8, a rapid of no length with flag 10000. N40 M98 P300: O300 in place, its words in whole
    // micrometres: G41 D1 G01 X0 Y-2000 → record 9 "41 0. -2.", the 4 x 4 square to record 15
    // "40 0. 0.". N60 G00 X12. → record 17; N70 G92 X0 Y0 moves the origin to (12, 0) and writes
    // nothing, so the second call cuts the same square about (12, 0): record 19 "41 12. -2." to
    // record 25 "40 12. 0.". N110 G00 Y12. → record 27 at (12, 12), N160 G00 X-12. → record 37 at
    // (0, 12): each move counts from the origin of the last G92. M30 → 1003 "0. 0. 0.".
    {"grid_holes_mitsubishi", "mitsubishi"},
    // A blank line after the comments. N1 G90 G92 X0 Y0 → 1001 "0 1 2 ... 1 ... 3." (one N word:
    // seqno 1, step 2; D1, F3.). G3 X5. Y0 I0 J0 from (5, 0) → records 11 and 12, two halves about
    // (0, 0) through (-5, 0). G0 X+10. Y-.5 → record 15 at (10, -0.5); G1 Y.5, X10.5, Y-.500,
    // X+10. → records 17 to 20 round the slot. G0 X20. Y0 then G92 X0 Y0: the origin moves to
    // (20, 0); G42 D1 G1 X-4. Y0 → record 24 "42 16. 0."; G2 X-4. Y0 I0 J0 (the centre a point of
    // the new origin) → records 25 and 26 about (20, 0) through (24, 0). G0 X-20. Y0 → record 29
    // at (0, 0), back above the first hole. M30 → 1003 "0. 0. 0.".
    {"two_origins_charmilles", "charmilles_iso"},
    // The head: one comment, the offset and condition tables; N0010; is the only N, so 1001 has
    // seqno 10 and step 2, offset 1 from G41H001 in the subprogram, power 0 from C000;.
    // M98P0010; → N0010; in place, three times. M21; → record 8 of no length with flag 10000.
    // G91; and G41H001; on lines of their own; G01X3.Y0; → record 9 "41 3. 0."; G03I-3.; has no
    // X Y: a full circle about (0, 0), records 10 and 11 through (-3, 0). G40; G90; M20; → record
    // 13 "40 0. 0." with flag 20000. G00X15.Y0; → record 14, the second hole about (15, 0)
    // (records 16 to 20), G00X15.Y10.; → record 21, the third about (15, 10). M02 → 1003.
    {"round_holes_sodick", "sodick"},
    // Numbered blocks, blanks after each B, the end point after ";". The first line's ";" text
    // goes out before the start group (record 1, 1006) and again in the loop (record 7, 1007);
    // N   1: → 1001 seqno 1, step 2. B 3000 B 4000 B 4000 GY L1 → record 8 to (3, 4).
    // NR1 from (3, 4) about (0, 0), J 9000 along Y (1 up, 8 down) → record 10 to (-4, -3).
    // SR1 with the start (4, 3) from the centre → centre (-8, -6); J 9000 along X (1 + 5 + 3) →
    // record 12 to (-11, -10). L2 J 8000 → record 14 at (-11, -2). SR3 from (0, -5): centre
    // (-11, 3), three quarters counted 5 + 5 + 5 along Y → record 16 to (-6, 3). B 6000 B 3000
    // L4 along X → record 18 at (0, 0). N   7: DD → 1003.
    {"numbered_3b", "china_3b"},
    // N10 G90 G92 X0 Y0 U0 V0 Z0 W30. → 1001 xyheight 0, uvheight 30, start rapids 20 and 30
    // (records 6, 7). N30 G01 G41 D1 X3. Y0 U.3 V0 → record 11 (3, 0, 0), record 12 (3.3, 0, 30).
    // N40 G03 I-3., no X Y: a full circle, lower 23 about (0, 0) and upper 33 from (3.3, 0) about
    // (0.3, 0): U V do not change, so the upper circle is the lower one moved by U. N70 G91 G00
    // X15. Y5. → records 19, 20 at (15, 5); N80 G90 G92 X0 Y0 moves the origin there, so N100 →
    // records 23 (18, 5) and 24 (18.3, 5), and N110 G03 X3. Y0 I-3. J0 → 25 about (15, 5) and 26
    // about (15.3, 5). N120 G04 X2. writes nothing. M30 → 1003 "0. 0. 0.".
    {"leaning_holes_uv", "fanuc_uv_taper"},
    // Blocks end in ";", words parted by tabs in one block, the stop and end codes short.
    // O1300(...); → the comment before the start group (record 1) and in the loop (record 7);
    // 1001 "1300 0 2 ... 1 ... 2." (no N words, D1, F2.). T84 T90; → record 10 of no length with
    // flag 10000. G03 X5. Y0 I-5. J0; → records 12 and 13, two halves about (0, 0). M0; → record
    // 15 with the stop flag 1. G00 X10. Y-2.; → record 17; /M01; is read as if block delete were
    // off → record 19 with flag 10. G91 G01 X6.; Y4.; X-6.; → records 20 to 22 round the slot,
    // G90 Y-2.; → record 23 at (10, -2). M2; → 1003 "0. 0. 0.".
    {"short_codes_mitsubishi", "mitsubishi"},
};

// Where two NCI texts first differ: the line, its record, and both lines with CR shown.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  size_t start = 0;
  for (int line = 1;; ++line) {
    const size_t endE = expected.find('\n', start);
    const size_t endA = actual.find('\n', start);
    const std::string e = expected.substr(start, endE == std::string::npos ? endE : endE - start);
    const std::string a = actual.substr(start, endA == std::string::npos ? endA : endA - start);
    if (e != a || endE != endA) {
      auto show = [](std::string text) {
        for (size_t p = text.find('\r'); p != std::string::npos; p = text.find('\r', p + 2))
          text.replace(p, 1, "\\r");
        return "\"" + text + "\"";
      };
      return "line " + std::to_string(line) + " (record " + std::to_string((line + 1) / 2) +
             "): expected " + show(e) + ", written " + show(a);
    }
    if (endE == std::string::npos) return "";
    start = endE + 1;
  }
}

class ShippedExample : public ::testing::TestWithParam<Example> {};

TEST_P(ShippedExample, WritesTheCheckedNci) {
  const Example& example = GetParam();
  const std::string source = WIREREV_SOURCE_DIR;
  const std::string nc = source + "/examples/nc/" + example.name + ".nc";
  const std::string post = source + "/examples/posts/" + example.post + ".pst";
  const std::string expected =
      test::ReadFile(source + "/tests/e2e/expected/" + example.name + ".nci");
  ASSERT_FALSE(expected.empty()) << "no expected file for " << example.name;

  const std::string dir = test::TempDir();
  const std::string nci = dir + "/" + example.name + ".nci";
  const test::ProgramResult run = test::RunCommand({"-q", nc, nci, post}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("memory still held"), std::string::npos) << run.err;

  const std::string written = test::ReadFile(nci);
  EXPECT_TRUE(written == expected) << FirstDifference(expected, written);
}

INSTANTIATE_TEST_SUITE_P(Examples, ShippedExample, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example>& example) {
                           return std::string(example.param.name);
                         });

// The codes of a control that begin like a motion, dwell or end code (G14 like G1, G48 like G4,
// M05 like M0, M28 like M2) must not be read as that code. Each line of the program holds one
// such code and a rapid move one millimetre further along X, so every line must write a rapid
// (code 0, or 20 for the lower guide) to its own X with no stop or end: a G48 read as a dwell
// loses the move, a G14 read as G1 makes it a cut, an M28 read as M2 ends the program.
struct CodeSweep {
  const char* post;
  const char* blockEnd;      // what each block ends in
  int rapid;                 // the code of a rapid record (of the lower guide on four axes)
  std::set<int> meaningful;  // the G and M codes (M as 100 + n) that do change the path
};

void PrintTo(const CodeSweep& sweep, std::ostream* os) {
  *os << sweep.post;
}

class PostCodeSweep : public ::testing::TestWithParam<CodeSweep> {};

TEST_P(PostCodeSweep, ReadsNoCodeAsTheShorterCodeInsideIt) {
  const CodeSweep& sweep = GetParam();
  const std::string dir = test::TempDir();
  std::string nc =
      std::string("G90 G92 X0 Y0") + sweep.blockEnd + "\nG00 X0" + sweep.blockEnd + "\n";
  std::vector<std::string> codes;
  for (int n = 0; n < 200; ++n) {
    if (sweep.meaningful.count(n) != 0) continue;
    char code[8];
    std::snprintf(code, sizeof code, "%c%02d", n < 100 ? 'G' : 'M', n % 100);
    codes.push_back(code);
    nc += code + std::string(" X") + std::to_string(codes.size()) + "." + sweep.blockEnd + "\n";
  }
  nc += std::string("M30") + sweep.blockEnd + "\n";
  const std::string ncPath = test::WriteFile(dir, "codes.nc", nc);
  const std::string post =
      std::string(WIREREV_SOURCE_DIR) + "/examples/posts/" + sweep.post + ".pst";
  const test::ProgramResult run = test::RunCommand({"-q", ncPath, "codes.nci", post}, dir);
  ASSERT_EQ(run.status, 0) << run.err;

  // The motion records: a code line, then cc x y z feed ... flags.
  std::istringstream nci(test::ReadFile(dir + "/codes.nci"));
  std::string codeLine, fields;
  std::vector<std::string> moves;
  while (std::getline(nci, codeLine) && std::getline(nci, fields)) {
    const int code = std::stoi(codeLine);
    if (code > 1 && code != 20 && code != 21) continue;
    std::istringstream f(fields);
    std::string cc, x, y, z, feed, wt, wc, flags;
    f >> cc >> x >> y >> z >> feed >> wt >> wc >> flags;
    if (x == "0.") continue;  // the start rapid of a four-axis post, at the thread point
    moves.push_back(std::to_string(code) + " X" + x + " flags " + flags);
  }
  ASSERT_EQ(moves.size(), codes.size());
  for (size_t k = 1; k <= codes.size(); ++k) {
    EXPECT_EQ(moves[k - 1], std::to_string(sweep.rapid) + " X" + std::to_string(k) + ". flags 0")
        << codes[k - 1];
  }
}

// Besides the motion, dwell, plane, unit, offset and mode codes: the stops and ends, the wire
// codes, the subprogram calls.
const std::set<int> kPathCodes = {0,  1,  2,  3,  4,   17,  20,  21,  40,  41,
                                  42, 90, 91, 92, 100, 101, 102, 130, 198, 199};

std::set<int> With(std::set<int> codes, std::initializer_list<int> more) {
  codes.insert(more);
  return codes;
}

INSTANTIATE_TEST_SUITE_P(
    Posts, PostCodeSweep,
    ::testing::Values(CodeSweep{"charmilles_iso", "", 0, With(kPathCodes, {120, 121})},
                      CodeSweep{"sodick", ";", 0, With(kPathCodes, {120, 121})},
                      CodeSweep{"mitsubishi", "", 0, kPathCodes},
                      CodeSweep{"fanuc_uv_taper", "", 20, With(kPathCodes, {150, 160})}),
    [](const ::testing::TestParamInfo<CodeSweep>& sweep) { return std::string(sweep.param.post); });

}  // namespace
}  // namespace wirerev
