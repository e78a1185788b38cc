// The NC block reader, on small posts compiled from text and NC programs in real files: numbers
// by their formats, own matches of overlapping texts, occurrence counts, previous values and the
// incremental mode, comments and their records, the user postblock queue, the four-axis split,
// the look-ahead, and NC files as editors and machines leave them (CR LF, lone CR, tabs, control
// characters, bytes above 127, long lines).
#include "reverse/nc_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/console.h"
#include "base/file_io.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "interp/executor.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "reverse/subprograms.h"
#include "reverse/tool_change.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

// x, y in a format of 4 lead and 4 trail digits without a written point, trailing zeros kept.
constexpr const char* kTrailPost = "fs 1 44t\nfmt @X 1 x\nfmt @Y 1 y\n";

class NcReaderTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
  }

  // Compiles `post` in a fresh run and finishes the tables as the run does before the NC
  // program, with the NCI output open.
  void Compile(const std::string& post) {
    ASSERT_TRUE(test::CompilePost(dir_, "reader.pst", post)) << gTestHost.screen;
    ClosePostFile();
    FinishPostTables();
    nciPath_ = dir_ + "/part.nci";
    gFiles.byKind[kFileNciOutput].stream = std::fopen(nciPath_.c_str(), "wb");
    ASSERT_NE(gFiles.byKind[kFileNciOutput].stream, nullptr);
    gTestHost.screen.clear();
  }

  // The NC program, byte for byte.
  void OpenNc(const std::string& bytes) {
    FILE*& in = gFiles.byKind[kFileNcInput].stream;
    if (in != nullptr) std::fclose(in);
    in = std::fopen(test::WriteFile(dir_, "part.nc", bytes).c_str(), "r");
    ASSERT_NE(in, nullptr);
    ForgetNcInput();  // the new stream may have the address of the one just closed
  }

  std::string Nci() const {
    std::fflush(gFiles.byKind[kFileNciOutput].stream);
    return test::ReadFile(nciPath_);
  }

  // One block as the loop reads it: the line, its count, its comment, its words.
  static void NextBlock(int16_t previousMode = 1) {
    ReadNcLine();
    gNcReader.lineCounter += 1.0;
    DetectComment();
    char line[kNcLineSize];
    CopyText(line, gOutputLine.text);
    ParseNcBlock(line, previousMode);
  }

  // Every line left in the NC input, as ReadNcLine leaves them in the line buffer.
  static std::vector<std::string> AllLines() {
    std::vector<std::string> lines;
    while (!NcInputAtEnd() && lines.size() < 20) {
      ReadNcLine();
      lines.emplace_back(gOutputLine.text);
    }
    return lines;
  }

  static double& Var(const char* name) { return gPost.VR[FindNumeric(name)]; }
  static double& Prv(const char* name) { return gPost.VP[FindNumeric(name)]; }

  // What a stop in the NC program shows: its first line, then the NC line and the end of the run.
  static std::string StopScreen(const std::string& first, const char* line) {
    return "<clear><prompt>" + first + "10470" + line +
           "\n<key><clear><prompt><prompt>10163\n<key>";
  }

  std::string dir_;
  std::string nciPath_;
};

// ---- numbers ----

struct NumberCase {
  const char* post;  // declarations; x and y start at 5
  const char* line;
  double x;
};

TEST_F(NcReaderTest, NumbersAreReadByTheFormatOfTheirVariable) {
  const NumberCase cases[] = {
      // Trailing zeros: the last trail digits stand after the implied point.
      {kTrailPost, "X12345", 1.2345},
      {kTrailPost, "X-5", -0.0005},
      {kTrailPost, "X+5", 0.0005},
      {kTrailPost, "X12.5", 12.5},  // a written point wins
      // Leading zeros: the first lead digits stand before the implied point.
      {"fs 1 44l\nfmt @X 1 x\n", "X0012", 12.0},
      {"fs 1 44l\nfmt @X 1 x\n", "X00125", 12.5},
      {"fs 1 44l\nfmt @X 1 x\n", "X-00125", -12.5},
      {"fs 1 44l\nfmt @X 1 x\n", "X001", 10.0},
      // Six lead digits with the trailing zeros left out: "1" is 100000, not 10000.
      {"fs 1 63l\nfmt @X 1 x\n", "X1", 100000.0},
      {"fs 1 63l\nfmt @X 1 x\n", "X-12", -120000.0},
      // A format with a point mode reads the text as it stands.
      {"fs 1 4.4t\nfmt @X 1 x\n", "X12", 12.0},
      {"fs 1 4.4l\nfmt @X 1 x\n", "X0012", 12.0},
      // Neither zeros flag: as it stands.
      {"fs 1 44\nfmt @X 1 x\n", "X12", 12.0},
      // Blanks before the number are skipped, a comma is a decimal point, a blank ends it.
      {kTrailPost, "X 1,5", 1.5},
      {kTrailPost, "X\t2,5 7", 2.5},
      {kTrailPost, "X1.5Y2", 1.5},
      // At most 15 number characters; the rest of the number is passed over.
      {"fs 1 4.4\nfmt @X 1 x\n", "X1234567890123456789 Y1", 123456789012345.0},
      // The second unit set while met_tool is not 0.
      {"fs2 1 44 33t\nfmt @X 1 x\nmet_tool : 1\n", "X12345", 12.345},
      // Scales apply to x and to i, not to y.
      {"fs 1 4.4\nfmt @X 1 x\nscalex : 2\nscaley : 1\nscalez : 1\n", "X1.5", 3.0},
      // A word without a number: 0 with address0 1, nothing with address0 0, nothing when the
      // format keeps both kinds of zeros.
      {"fs 1 44t\nfmt @X 1 x\naddress0 : 1\n", "G1 X Y2", 0.0},
      {"fs 1 44t\nfmt @X 1 x\n", "G1 X Y2", 5.0},
      {"fs 1 44lt\nfmt @X 1 x\naddress0 : 1\n", "G1 X Y2", 5.0},
      // A sign without digits reads as 0, as the standard conversion does.
      {kTrailPost, "X-", 0.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.post) + " | " + c.line);
    Compile(c.post);
    Var("x") = 5.0;
    ParseNcBlock(c.line, 1);
    EXPECT_DOUBLE_EQ(Var("x"), c.x);
  }
}

// Numbers read as written give the value of the standard decimal conversion to the last bit,
// -0, the odd texts (a second point, a sign inside, a sign alone) and texts past the 15
// characters read included.
TEST_F(NcReaderTest, NumbersAsWrittenReadToTheLastBitAsTheStandardConversion) {
  Compile("fs 1 4.4\nfmt @X 1 x\n");
  std::mt19937 random(12);
  const std::string alphabet = "0123456789012345678901234567890123456789.-";
  std::vector<std::string> texts = {"-0",
                                    "0.1",
                                    "-.5",
                                    "5.",
                                    "0.30000000000000004",
                                    "1.2.3",
                                    "1-2",
                                    "-",
                                    ".",
                                    "-.",
                                    "999999999999999",
                                    "0.000000000000001",
                                    "123456789012.345",
                                    "-0.0000000000000"};
  for (int n = 0; n < 20000; ++n) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const size_t length = 1 + random() % 14;
    while (text.size() < length) {
      const char c = alphabet[random() % (n % 5 == 0 ? alphabet.size() : alphabet.size() - 2)];
      if (c != '.' || text.find('.') == std::string::npos || n % 7 == 0) text += c;
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // At most 15 number characters are read.
    const std::string taken = text.substr(0, 15);
    double expected = 0.0;
    const auto read = std::from_chars(taken.data(), taken.data() + taken.size(), expected);
    if (read.ec != std::errc{}) expected = 0.0;
    Var("x") = 7.0;
    ParseNcBlock(("X" + text).c_str(), 1);
    EXPECT_EQ(std::bit_cast<uint64_t>(Var("x")), std::bit_cast<uint64_t>(expected));
  }
}

TEST_F(NcReaderTest, TheScalesOfXYZApplyToIJK) {
  Compile(
      "fs 1 4.4\nfmt @I 1 i\nfmt @J 1 j\nfmt @K 1 k\nfmt @Q 1 q\n"
      "scalex : 2\nscaley : 3\nscalez : 4\n");
  ParseNcBlock("I1 J1 K1 Q1", 0);
  EXPECT_DOUBLE_EQ(Var("i"), 2.0);
  EXPECT_DOUBLE_EQ(Var("j"), 3.0);
  EXPECT_DOUBLE_EQ(Var("k"), 4.0);
  EXPECT_DOUBLE_EQ(Var("q"), 1.0);
}

TEST_F(NcReaderTest, SkipNumberPassesOneNumberOrNothing) {
  Compile("");
  struct {
    const char* line;
    int from, to;
  } const cases[] = {{"L12.5 X1", 1, 5}, {"L  -1,5X", 1, 7}, {"L X1", 1, 1}, {"L", 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(SkipNumber(c.line, c.from), c.to) << c.line;
  }
}

// ---- matching ----

TEST_F(NcReaderTest, AShorterTextInsideALongerOneIsNotItsOwn) {
  Compile(
      "fs 1 4.4\nfmt @H 1 h\nfmt @HH 1 hh\n"
      "cool : 0\nfstrtbl 2\n M9 cool 9\n M8 cool 8\n"
      "psub\n  x\nfusertbl 1\n M98 psub\n");
  const int16_t sub = FindPostblock("psub");
  struct {
    const char* line;
    double h, hh, cool;
    int16_t queued;  // count
  } const cases[] = {
      {"HH5 H3", 3, 5, 0, 0},   {"H3 HH5", 3, 5, 0, 0}, {"HH5", -1, 5, 0, 0},  // no H of its own
      {"M98 P7", -1, -1, 0, 1},  // M9 is part of M98: the user postblock, not the coolant
      {"M98 M9", -1, -1, 9, 1},  // both
      {"M9", -1, -1, 9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Var("h") = -1;
    Var("hh") = -1;
    Var("cool") = 0;
    ClearUserPostblockQueue();
    ParseNcBlock(c.line, 1);
    EXPECT_EQ(Var("h"), c.h);
    EXPECT_EQ(Var("hh"), c.hh);
    EXPECT_EQ(Var("cool"), c.cool);
    ASSERT_EQ(gNcReader.userQueueCount, c.queued);
    if (c.queued == 1) {
      EXPECT_EQ(gNcReader.userQueue[0], sub);
    }
  }
  // The position of the own occurrence is the one in the line.
  int position = 0;
  EXPECT_TRUE(IsOwnMatch("H", "HH5 H3", position));
  EXPECT_EQ(position, 4);
}

// Texts that contain one another across the tables, texts that share their first character,
// and the same text in two tables: each entry sees the first own occurrence of its text.
TEST_F(NcReaderTest, OwnMatchesHoldAcrossTheTablesAndTheirOrder) {
  Compile(
      "fs 1 4.4\nfmt @G 1 gword\nfmt @GX 1 gx\n"
      "plane : -1\ncool : -1\ncstop : -1\n"
      "fstrtbl 6\n G1 plane 1\n G17 plane 17\n G170 plane 170\n M9 cool 9\n M98 cstop 98\n"
      " GX1 cool 1\n"
      "psub\n  x\npaux\n  y\nfusertbl 3\n M98 psub\n M981 paux\n G17 paux\n");
  const int16_t sub = FindPostblock("psub");
  const int16_t aux = FindPostblock("paux");
  struct Case {
    const char* line;
    double plane, cool, cstop, gword, gx;
    std::vector<int16_t> queued;
  };
  const std::vector<Case> cases = {
      // A chain of three: each one only where it stands alone, the last entry found winning;
      // the pattern G is inside every one of them.
      {"G170", 170, -1, -1, -1, -1, {}},
      {"G17", 17, -1, -1, -1, -1, {aux}},
      {"G170 G17", 170, -1, -1, -1, -1, {aux}},
      {"G170 G1", 170, -1, -1, -1, -1, {}},
      {"G1 G170", 170, -1, -1, -1, -1, {}},
      {"G17G1", 17, -1, -1, -1, -1, {aux}},  // glued, the shorter text last
      {"G1G17", 17, -1, -1, -1, -1, {aux}},
      // A text of the string table inside one of the user table, and the same text in both.
      {"M981", -1, -1, -1, -1, -1, {aux}},
      {"M98", -1, -1, 98, -1, -1, {sub}},
      {"M981 M98", -1, -1, 98, -1, -1, {sub, aux}},
      {"M981 M9", -1, 9, -1, -1, -1, {aux}},
      {"M9 M981", -1, 9, -1, -1, -1, {aux}},
      // Patterns inside a string table text, and at the end of the line without a number.
      {"GX1", -1, 1, -1, -1, -1, {}},
      {"GX2 G", -1, -1, -1, -1, 2, {}},
      {"G5 GX1", -1, 1, -1, 5, -1, {}},
      // Words repeated: the first own one counts.
      {"G17 G17 G1", 17, -1, -1, -1, -1, {aux}},
      {"M9M9M98", -1, 9, 98, -1, -1, {sub}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* name : {"plane", "cool", "cstop", "gword", "gx"}) Var(name) = -1;
    ClearUserPostblockQueue();
    ParseNcBlock(c.line, 1);
    EXPECT_EQ(Var("plane"), c.plane);
    EXPECT_EQ(Var("cool"), c.cool);
    EXPECT_EQ(Var("cstop"), c.cstop);
    EXPECT_EQ(Var("gword"), c.gword);
    EXPECT_EQ(Var("gx"), c.gx);
    EXPECT_EQ(std::vector<int16_t>(gNcReader.userQueue.begin(),
                                   gNcReader.userQueue.begin() + gNcReader.userQueueCount),
              c.queued);
  }
}

TEST_F(NcReaderTest, AnOccurrenceCountReadsThatOccurrence) {
  // fmt 3.2: format 3, the second occurrence.
  Compile("fs 3 4.4\nfmt @X 3 x\nfmt @X 3.2 xsecond\nfmt @H 3.2 hsecond\nfmt @HH 3 hh\n");
  ParseNcBlock("X1 Y0 X2", 1);
  EXPECT_EQ(Var("x"), 1.0);
  EXPECT_EQ(Var("xsecond"), 2.0);
  // The second H of its own, past an HH.
  ParseNcBlock("H1 HH9 H2", 1);
  EXPECT_EQ(Var("hsecond"), 2.0);
  EXPECT_EQ(Var("hh"), 9.0);
  // No second occurrence: no value.
  Var("xsecond") = 7.0;
  ParseNcBlock("X4", 1);
  EXPECT_EQ(Var("xsecond"), 7.0);
  EXPECT_EQ(Var("x"), 4.0);
}

TEST_F(NcReaderTest, TheLastStringTableEntryThatMatchesWins) {
  Compile("fstrtbl 3\n G00 gcode 0\n G01 gcode 1\n G02 gcode 2\n");
  ParseNcBlock("G02 G00", 1);
  EXPECT_EQ(Var("gcode"), 2.0);
  ParseNcBlock("X1", 1);
  EXPECT_EQ(Var("gcode"), 2.0);  // modal: a line without the text leaves it
}

TEST_F(NcReaderTest, AFullStringTableIsReadInEntryOrderAcrossItsWhole) {
  // A hundred entries of one variable: the last one whose text the line holds wins, wherever in
  // the line and in the table the texts stand (entries on both sides of 64 among them).
  std::string post = "cool : 0\nfstrtbl 100\n";
  for (int k = 0; k < 100; ++k) {
    char entry[32];
    std::snprintf(entry, sizeof entry, " K%02d cool %d\n", k, k);
    post += entry;
  }
  Compile(post);
  struct Case {
    const char* line;
    double cool;
  };
  for (const Case c :
       {Case{"K70 K03 K65", 70.0}, Case{"K64 K63", 64.0}, Case{"K63", 63.0}, Case{"K99 K05", 99.0},
        Case{"K00", 0.0}, Case{"K64", 64.0}, Case{"X1", 64.0}}) {
    ParseNcBlock(c.line, 1);
    EXPECT_EQ(Var("cool"), c.cool) << c.line;
  }
}

TEST_F(NcReaderTest, PreviousValuesFollowTheMode) {
  Compile(std::string(kTrailPost) + "fstrtbl 1\n G01 gcode 1\n");
  struct {
    int16_t mode;
    double previousX, previousGcode;
  } const cases[] = {{0, -1, -1}, {1, 7, 8}, {2, 7, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Var("x") = 7;
    Prv("x") = -1;
    Var("gcode") = 8;
    Prv("gcode") = -1;
    ParseNcBlock("G01 X1", c.mode);
    EXPECT_EQ(Var("x"), 0.0001);
    EXPECT_EQ(Var("gcode"), 1.0);
    EXPECT_EQ(Prv("x"), c.previousX);
    EXPECT_EQ(Prv("gcode"), c.previousGcode);
  }
}

TEST_F(NcReaderTest, TheIncrementalModeAddsToXYZOnly) {
  Compile("fs 1 4.4\nfmt @X 1 x\nfmt @I 1 i\nincmode : 1\nx : 10\n");
  ParseNcBlock("X1 I1", 1);
  ParseNcBlock("X2 I2", 1);
  EXPECT_DOUBLE_EQ(Var("x"), 13.0);
  EXPECT_DOUBLE_EQ(Prv("x"), 11.0);
  EXPECT_DOUBLE_EQ(Var("i"), 2.0);
}

TEST_F(NcReaderTest, ValueInLineStoresNothing) {
  Compile("fs 1 4.4\nfmt @G 1 gcode\nfstrtbl 1\n G81 gcode 81\n");
  Var("gcode") = 3;
  EXPECT_EQ(ValueInLine(kGcode, "G1 X5"), 1.0);
  EXPECT_EQ(ValueInLine(kGcode, "G81 X5"), 81.0);  // the string table comes last
  EXPECT_EQ(ValueInLine(kGcode, "X5"), 3.0);
  EXPECT_EQ(Var("gcode"), 3.0);
}

// ---- comments ----

constexpr const char* kCommentPost =
    "fs 1 4.4\nfmt @X 1 x\nseen : 0\npcomment\n  seen = seen + 1\n  gcode = 77\n"
    "fstrtbl 4\n G01 gcode 1\n \"(\" comm 2\n \")\" end_comm 2\n \"/\" comm 3\n";

TEST_F(NcReaderTest, ACommentIsCutOffAndWrittenAsItsRecord) {
  struct {
    bool firstToolPending;
    const char* nc;
    double comm;
    const char* line;  // what stays for parsing
    const char* nci;
    double seen;
  } const cases[] = {
      {false, "G01 X1 (cut here)\n", 1, "G01 X1 ", "1007\r\ncut here\r\n", 1},
      {true, "G01 X1 (cut here)\n", 1, "G01 X1 ", "1006\r\ncut here\r\n", 1},
      {false, "(whole line)\n", 2, "", "1006\r\nwhole line\r\n", 1},
      {false, "(no end\n", 2, "", "1006\r\nno end\r\n", 1},
      // An ignored line: dropped, nothing written, pcomment does not run.
      {false, "G01 /X1\n", 3, "", "", 0},
      {false, "G01 X1\n", 0, "G01 X1", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nc);
    Compile(kCommentPost);
    gToolChange.firstToolPending = c.firstToolPending;
    OpenNc(c.nc);
    Var("gcode") = 3;
    ReadNcLine();
    DetectComment();
    EXPECT_EQ(Var("comm"), c.comm);
    EXPECT_STREQ(gOutputLine.text, c.line);
    EXPECT_EQ(Nci(), c.nci);
    EXPECT_EQ(Var("seen"), c.seen);
    EXPECT_EQ(Var("gcode"), 3.0);  // pcomment's and the record's gcode do not last
  }
}

TEST_F(NcReaderTest, AStartTextWithNumber1StaysInTheComment) {
  Compile("fstrtbl 2\n ; comm 1\n ! end_comm 2\n");
  OpenNc("G01 ;note! more\n");
  ReadNcLine();
  DetectComment();
  EXPECT_EQ(Nci(), "1006\r\n;note more\r\n");
}

TEST_F(NcReaderTest, TheCodeBeforeACommentIsParsedWithoutIt) {
  Compile(kCommentPost);
  OpenNc("G01 X1 (X9)\n");
  NextBlock();
  EXPECT_EQ(Var("x"), 1.0);
  EXPECT_EQ(Var("gcode"), 1.0);
}

// ---- user postblocks ----

TEST_F(NcReaderTest, QueuedUserPostblocksRunInTableOrderOnce) {
  Compile(
      "order : 0\npu1\n  order = order * 10 + 1\npu2\n  order = order * 10 + 2\n"
      "pu3\n  order = order * 10 + 3\nfusertbl 3\n U1 pu1\n U2 pu2\n U3 pu3\n");
  ParseNcBlock("U3 U1", 1);
  ASSERT_EQ(gNcReader.userQueueCount, 2);
  RunQueuedPostblocks();
  EXPECT_EQ(Var("order"), 13.0);
  EXPECT_EQ(gNcReader.userQueueCount, 0);
  RunQueuedPostblocks();
  EXPECT_EQ(Var("order"), 13.0);
}

TEST_F(NcReaderTest, The42ndQueuedPostblockReplacesThe41st) {
  std::string post;
  std::string table = "fusertbl 21\n";
  std::string line;
  for (int k = 1; k <= 21; ++k) {
    const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
    post += "pu" + n + "\n  x\n";
    table += " U" + n + " pu" + n + "\n";
    line += "U" + n + " ";
  }
  Compile(post + table);
  ParseNcBlock(line.c_str(), 1);
  ParseNcBlock(line.c_str(), 1);  // 42 in all
  ASSERT_EQ(gNcReader.userQueueCount, kUserPostblockQueueSize);
  EXPECT_EQ(gNcReader.userQueue[0], FindPostblock("pu01"));
  EXPECT_EQ(gNcReader.userQueue[39], FindPostblock("pu19"));
  EXPECT_EQ(gNcReader.userQueue[40], FindPostblock("pu21"));
}

// ---- four-axis lines ----

TEST_F(NcReaderTest, GuideSplitFindsTheUpperGuidesWords) {
  struct {
    const char* post;
    const char* line;
    const char* lower;
    const char* upper;
  } const cases[] = {
      // The start of the upper words, when the post names it.
      {"fstrtbl 1\n : start_upper 1\n", "X1 Y2 : X3 Y4", "X1 Y2 ", ": X3 Y4"},
      // After the last word that ends the lower guide.
      {"fstrtbl 1\n L end_lower 1\n", "X1 Y2 L 2 X3", "X1 Y2 L 2", " X3"},
      // After the word of the latest-starting pattern that occurs twice.
      {"fs 1 4.4\nfmt @X 1.1 x\nfmt @Y 1.1 y\n", "X1 Y2 X3 Y4", "X1 Y2", " X3 Y4"},
      // Whichever lies later.
      {"fs 1 4.4\nfmt @X 1.1 x\nfstrtbl 1\n L end_lower 1\n", "X1 X2 L5 Y1", "X1 X2 L5", " Y1"},
      // Neither: all of it is the upper guide's.
      {"fs 1 4.4\nfmt @X 1.1 x\n", "X1 Y2", "", "X1 Y2"},
      // A pattern of count 0 does not split.
      {"fs 1 4.4\nfmt @X 1 x\n", "X1 X2", "", "X1 X2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.post) + " | " + c.line);
    Compile(c.post);
    GuideParts parts;
    GuideSplit(c.line, parts);
    EXPECT_STREQ(parts.lower, c.lower);
    EXPECT_STREQ(parts.upper, c.upper);
  }
}

constexpr const char* kFourAxisPost =
    "fs 1 4.4\nfs 3 4.4\nfmt @X 1.1 x\nfmt @Y 1.1 y\nfmt @X 3.2 wx\nfmt @Y 3.2 wy\n"
    "fmt @G 1.1 gcode_l\nfmt @G 3.2 gcode_u\n"
    "fstrtbl 4\n G00 gcode_l 20\n G01 gcode_l 21\n G00 gcode_u 30\n G01 gcode_u 31\n"
    "wiredirect : 1\nincmode : 1\n";

TEST_F(NcReaderTest, FourAxisWordsGoToTheirGuideAsTheyStand) {
  Compile(kFourAxisPost);
  Var("x") = 100;
  Prv("x") = -1;
  ParseNcBlock("G00 X1 Y2 G01 X3 Y4", 1);
  EXPECT_EQ(Var("x"), 1.0);  // neither added (incmode) nor its previous value set
  EXPECT_EQ(Prv("x"), -1.0);
  EXPECT_EQ(Var("y"), 2.0);
  EXPECT_EQ(Var("wx"), 3.0);
  EXPECT_EQ(Var("wy"), 4.0);
  EXPECT_EQ(Var("gcode_l"), 20.0);
  EXPECT_EQ(Var("gcode_u"), 31.0);
}

// Each guide reads the words that lie within its part: a text the line holds first before the
// upper part is still found later in it, and one that runs across the split is in neither part.
TEST_F(NcReaderTest, EachGuideReadsOnlyTheTextsWithinItsPart) {
  const char* post =
      "fs 1 4.4\nfs 3 4.4\nfmt @X 1.1 x\nfmt @Y 1.1 y\nfmt @X 3.2 wx\nfmt @Y 3.2 wy\n"
      "fmt @G 1.1 gcode_l\nfmt @G 3.2 gcode_u\nwiredirect : 1\n"
      "fstrtbl 7\n : start_upper 1\n G00 gcode_l 20\n G01 gcode_l 21\n G00 gcode_u 30\n"
      " G01 gcode_u 31\n 2: gcode_l 22\n Y4 gcode_u 34\n";
  struct {
    const char* line;
    double x, wx, gcodeL, gcodeU;
  } const cases[] = {
      {"G00 X1 : G01 X3", 1, 3, 20, 31},
      {"X1 : X3 G00", 1, 3, 0, 30},  // G00 first stands in the upper part
      {"G01 X1 : X3 G00", 1, 3, 21, 30},
      {"X2: X5", 2, 5, 0, 0},       // "2:" runs across the split: read by no guide
      {"X2 X1 : Y4", 2, 0, 0, 34},  // the lower X taken first; Y4 only in the upper part
      {"Y4 : X7", 0, 7, 0, 0},      // Y4 stands before the upper part and not in it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Compile(post);
    ParseNcBlock(c.line, 1);
    EXPECT_EQ(Var("x"), c.x);
    EXPECT_EQ(Var("wx"), c.wx);
    EXPECT_EQ(Var("gcode_l"), c.gcodeL);
    EXPECT_EQ(Var("gcode_u"), c.gcodeU);
  }
}

// ---- look-ahead ----

TEST_F(NcReaderTest, LookAheadPeeksAtTheNextBlockWithoutConsumingIt) {
  Compile(
      "fs 1 4.4\nfmt @G 1 gcode\nnextop : 7\nnextccomp : 7\n"
      "fstrtbl 2\n G41 cc 1\n \"(\" comm 0\n");
  OpenNc("G01\nX2 G41 (G81)\nG02\n");
  NextBlock();
  LookAhead();
  EXPECT_EQ(Var("nextop"), 7.0);  // the G81 of the comment is no part of the block
  EXPECT_EQ(Var("nextccomp"), 1.0);
  EXPECT_EQ(Var("gcode"), 1.0);
  EXPECT_EQ(Var("cc"), 0.0);
  NextBlock();
  EXPECT_EQ(Var("cc"), 1.0);  // the line looked at is the next one read
  LookAhead();
  EXPECT_EQ(Var("nextop"), 2.0);
  NextBlock();
  EXPECT_EQ(Var("gcode"), 2.0);
  ASSERT_TRUE(NcInputAtEnd());
  LookAhead();  // at the end: nothing to see, nothing changes
  EXPECT_EQ(Var("nextop"), 2.0);
}

// The line looked at is kept for the next read, unless the translation changed in between: then
// the next read takes it from the input again, translated as the read asks.
TEST_F(NcReaderTest, TheLineLookedAtIsReadAsTheNextReadAsksForIt) {
  Compile(std::string(kTrailPost) + "fs 2 4.4\nfmt @G 2 gcode\n");
  for (int c = 0; c < kTranslationSize; ++c) gPost.translation[c] = static_cast<unsigned char>(c);
  gPost.translation['x'] = 'X';
  struct {
    double translateAtLook, translateAtRead;
    const char* read;
  } const cases[] = {{0, 0, "G2 x3"}, {1, 1, "G2 X3"}, {0, 1, "G2 X3"}, {1, 0, "G2 x3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    OpenNc("G1\nG2 x3\nG3\n");
    ReadNcLine();
    Var("transchr") = c.translateAtLook;
    LookAhead();
    EXPECT_EQ(Var("nextop"), 2.0);
    EXPECT_FALSE(NcInputAtEnd());
    Var("transchr") = c.translateAtRead;
    EXPECT_EQ(AllLines(), (std::vector<std::string>{c.read, "G3"}));
  }
}

TEST_F(NcReaderTest, LookAheadTellsTheGuidesApart) {
  Compile(kFourAxisPost);
  OpenNc("X0\nG01 X1 Y2 G00 X3 Y4\n");
  NextBlock();
  LookAhead();
  EXPECT_EQ(Var("next_gcode_l"), 21.0);
  EXPECT_EQ(Var("next_gcode_u"), 30.0);
  EXPECT_EQ(Var("gcode_l"), 0.0);
}

TEST_F(NcReaderTest, AnInputWithoutPositionsStopsTheLookAhead) {
  Compile(kTrailPost);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "X1\nX2\n", 6), 6);
  close(ends[1]);
  gFiles.byKind[kFileNcInput].stream = fdopen(ends[0], "r");
  ASSERT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
  EXPECT_TRUE(Aborts([] { LookAhead(); }));
  EXPECT_EQ(gTestHost.screen.rfind("<clear><prompt>10176\n10164", 0), 0u) << gTestHost.screen;
}

// ---- NC files as they come ----

TEST_F(NcReaderTest, LineEndsOfEveryKindEndALine) {
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } const cases[] = {
      {"G01 X1\nG01 X2\n", {"G01 X1", "G01 X2"}},
      {"G01 X1\r\nG01 X2\r\n", {"G01 X1", "G01 X2"}},
      {"G01 X1\rG01 X2\r", {"G01 X1", "G01 X2"}},
      {"A\r\n\r\nB\n\rC", {"A", "", "B", "", "C"}},
      {"A\nB", {"A", "B"}},
      {"", {}},
      {"\n", {""}},
      {std::string("X1\0Y2\n", 6), {"X1 Y2"}},  // a zero byte does not cut the line
      {"(\xC3\xA9)\x01\n", {"(\xC3\xA9)\x01"}},
  };
  Compile("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    OpenNc(c.bytes);
    EXPECT_EQ(AllLines(), c.lines);
  }
}

TEST_F(NcReaderTest, TheTranslationTableAppliesBeforeTheLineEnds) {
  Compile(std::string(kTrailPost) + "fs 2 4.4\nfmt @G 2 gcode\ntranschr : 1\nbug5 : 1\n");
  for (int c = 0; c < kTranslationSize; ++c) gPost.translation[c] = static_cast<unsigned char>(c);
  gPost.translation['x'] = 'X';
  gPost.translation['g'] = 'G';
  gPost.translation[';'] = '\n';
  OpenNc("G01 x12;g3 x3\r\rX4;");
  ReadNcLine();
  EXPECT_STREQ(gOutputLine.text, "G01 X12");
  LookAhead();  // sees the next line as it will be read
  EXPECT_EQ(Var("nextop"), 3.0);
  EXPECT_EQ(AllLines(), (std::vector<std::string>{"G3 X3", "", "X4"}));
  EXPECT_EQ(Nci(),
            "\r\nnc line ->  G01 X12\r\n\r\nnc line ->  G3 X3\r\n\r\nnc line ->  \r\n"
            "\r\nnc line ->  X4\r\n");
}

TEST_F(NcReaderTest, CarriageReturnsReachNeitherTheNumbersNorTheComments) {
  Compile(kCommentPost);
  gToolChange.firstToolPending = false;
  OpenNc("G01 X1\r\nG01 X2 (two)\r\nX3\r");
  NextBlock();
  EXPECT_EQ(Var("x"), 1.0);
  NextBlock();
  EXPECT_EQ(Var("x"), 2.0);
  NextBlock();
  EXPECT_EQ(Var("x"), 3.0);
  EXPECT_EQ(Nci(), "1007\r\ntwo\r\n");
}

TEST_F(NcReaderTest, StrayCharactersOutsideNumbersAreHarmless) {
  Compile(kCommentPost);
  OpenNc("G01\x01 X\t1 (caf\xE9)\n");
  EXPECT_FALSE(Aborts([] { NextBlock(); })) << gTestHost.screen;
  EXPECT_EQ(Var("x"), 1.0);
  EXPECT_EQ(Nci(), "1006\r\ncaf\xE9\r\n");
}

TEST_F(NcReaderTest, AnIllegalCharacterInANumberStopsAtItsNcLine) {
  struct {
    const char* nc;
    std::string shown;  // the character and its code
  } const cases[] = {
      {"X1\nG01 X\x01\n",
       "\x01"
       "104711"},
      {"X1\nX2\xE9\n",
       "\xE9"
       "10471233"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nc);
    Compile(kTrailPost);
    OpenNc(c.nc);
    NextBlock();
    gTestHost.screen.clear();
    EXPECT_TRUE(Aborts([] { NextBlock(); }));
    EXPECT_EQ(gTestHost.screen, StopScreen("10134" + c.shown + "\n", "   2"));
  }
}

TEST_F(NcReaderTest, AStopInTheLineLookedAtNamesThatLine) {
  Compile("fs 1 4.4\nfmt @G 1 gcode\n");
  OpenNc("G1\nG\x02\n");
  NextBlock();
  gTestHost.screen.clear();
  EXPECT_TRUE(Aborts([] { LookAhead(); }));
  EXPECT_EQ(gTestHost.screen, StopScreen("10134\x02"
                                         "104712\n",
                                         "   2"));
  EXPECT_EQ(gNcReader.linesAhead, 0);
}

TEST_F(NcReaderTest, ALongLineKeepsItsCodeAndCutsItsComment) {
  const std::string remark(292, 'r');
  struct {
    std::string nc;
    double comm;
    std::string line;
    std::string comment;
    double x;
  } const cases[] = {
      // The code fits; the comment is cut to 255 characters.
      {"G01 X1 (" + remark + ")\nX2\n", 1, "G01 X1 ", remark.substr(0, 255), 1},
      {"(" + remark + remark + ")\nX2\n", 2, "", remark.substr(0, 255), 0},
      // Exactly 255 characters without a comment.
      {"X1" + std::string(253, ' ') + "\nX2\n", 0, "X1" + std::string(253, ' '), "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nc.size());
    Compile(kCommentPost);
    OpenNc(c.nc);
    NextBlock();
    EXPECT_EQ(Var("comm"), c.comm);
    EXPECT_EQ(gOutputLine.text, c.line);
    EXPECT_EQ(Var("x"), c.x);
    EXPECT_EQ(Nci(), c.comment.empty() ? "" : "1006\r\n" + c.comment + "\r\n");
    NextBlock();  // the rest of the long line is not read as a line of its own
    EXPECT_EQ(Var("x"), 2.0);
    EXPECT_TRUE(NcInputAtEnd());
  }
}

TEST_F(NcReaderTest, CodeLongerThan255CharactersStops) {
  for (const std::string& nc :
       {"X1" + std::string(254, ' ') + "\n", "X1" + std::string(300, ' ') + "(remark)\n"}) {
    SCOPED_TRACE(nc.size());
    Compile(kCommentPost);
    OpenNc(nc);
    EXPECT_TRUE(Aborts([] { NextBlock(); }));
    EXPECT_EQ(gTestHost.screen, StopScreen("10472\n", "   1"));
  }
}

TEST_F(NcReaderTest, AReadErrorStopsAndIsNoEndOfTheProgram) {
  struct Case {
    const char* name;
    void (*read)();
  };
  const Case cases[] = {
      {"reading a line", [] { ReadNcLine(); }},
      {"looking for the end", [] { static_cast<void>(NcInputAtEnd()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Compile(kTrailPost);
    // A directory opens as a stream, but every read of it fails.
    gFiles.byKind[kFileNcInput].stream = std::fopen(dir_.c_str(), "r");
    ASSERT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
    EXPECT_TRUE(Aborts(c.read));
    EXPECT_EQ(gTestHost.screen.rfind("<clear><prompt>10176\n10164", 0), 0u) << gTestHost.screen;
  }
}

// The lines of `bytes` as the reader must cut them, one byte at a time: a line feed, a carriage
// return and line feed or a lone carriage return ends a line (after translation through `table`
// when given), a zero is a blank, at most `held` characters are kept.
std::vector<std::string> LinesByteByByte(const std::string& bytes, const unsigned char* table,
                                         size_t held) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto raw = static_cast<unsigned char>(bytes[i]);
    const char c = static_cast<char>(table != nullptr ? table[raw] : raw);
    open = true;
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        if ((table != nullptr ? table[next] : next) == '\n') ++i;
      }
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    if (line.size() < held) line += c == '\0' ? ' ' : c;
  }
  if (open) lines.push_back(line);
  return lines;
}

// Line ends, zero bytes and long lines where the input is read in pieces: on both sides of every
// edge between the pieces, with and without the translation table.
TEST_F(NcReaderTest, LinesAreCutTheSameWhereverThePiecesOfTheInputEnd) {
  Compile("");
  std::array<unsigned char, kTranslationSize> table{};
  for (int c = 0; c < kTranslationSize; ++c) table[c] = static_cast<unsigned char>(c);
  table['x'] = 'X';
  table[';'] = '\r';
  const size_t edge = kNcChunkSize;
  // `tail` put so that its first byte is the last one before the first edge.
  const auto across = [edge](const std::string& tail) {
    std::string bytes;
    while (bytes.size() + 31 < edge - 1) bytes += "G01 X1.25 Y-3.5 (FILL 0123456)\n";
    bytes += std::string(edge - 1 - bytes.size(), 'x');
    return bytes + tail;
  };
  const std::string cases[] = {
      across("\r\nG02 X1\n"),                    // CR before the edge, LF after it
      across("\n\nG03\r"),                       // LF before the edge, a lone CR at the end
      across("\r\rX2"),                          // two lone CRs, no end at the end
      across(std::string("A\0B\n", 4)),          // a zero right after the edge
      across(";\nX3;;"),                         // translated: ';' is a carriage return
      across(std::string(700, 'y') + "\nX4\n"),  // a long line across the edge
      std::string(edge, 'z'),                    // exactly one piece, no line end
      std::string(edge - 1, 'z') + "\n",         // the line end is the piece's last byte
      std::string(3 * edge + 5, '\n'),           // empty lines over several pieces
  };
  for (const std::string& bytes : cases) {
    for (const bool translated : {false, true}) {
      SCOPED_TRACE(std::to_string(bytes.size()) + (translated ? " translated" : ""));
      OpenNc(bytes);
      if (translated) {
        for (int c = 0; c < kTranslationSize; ++c) gPost.translation[c] = table[c];
      }
      Var("transchr") = translated ? 1.0 : 0.0;
      std::vector<std::string> lines;
      while (!NcInputAtEnd()) {
        ReadNcLine();
        lines.emplace_back(gNcReader.held);
      }
      EXPECT_EQ(lines,
                LinesByteByByte(bytes, translated ? table.data() : nullptr, kNcHeldSize - 1));
    }
  }
}

// A position taken anywhere gives back the same line later, in any order and after the input went
// far away; going back to a line still held in memory reads nothing from the file.
TEST_F(NcReaderTest, PositionsGiveBackTheirLinesAndHeldOnesCostNoRead) {
  Compile("");
  std::string bytes;
  std::vector<std::string> expected;
  for (int n = 0; bytes.size() < 6 * kNcChunkSize; ++n) {
    expected.push_back("N" + std::to_string(n) + " G01 X" + std::to_string(n % 977) + ".5");
    bytes += expected.back() + (n % 3 == 0 ? "\r\n" : "\n");
  }
  OpenNc(bytes);
  std::vector<NcOffset> starts;
  for (size_t n = 0; n < expected.size(); ++n) {
    starts.push_back(NcPosition());
    ReadNcLine();
    ASSERT_EQ(gOutputLine.text, expected[n]);
  }
  EXPECT_TRUE(NcInputAtEnd());
  // Back and forth over the whole file: a line far from the last one read is read again.
  for (size_t k = 0, n = 7; k < 200; ++k, n = (n * 7919 + 13) % expected.size()) {
    GoToNcPosition(starts[n]);
    ReadNcLine();
    ASSERT_EQ(gOutputLine.text, expected[n]) << n;
  }
  // Near the last line read, and a line after it, as a call and its return do.
  const size_t here = expected.size() / 2;
  GoToNcPosition(starts[here]);
  ReadNcLine();
  const int64_t calls = gIoFailure.calls;
  for (const size_t n : {here + 1, here - 40, here + 3, here}) {
    GoToNcPosition(starts[n]);
    ReadNcLine();
    EXPECT_EQ(gOutputLine.text, expected[n]);
  }
  LookAhead();
  ReadNcLine();
  EXPECT_EQ(gOutputLine.text, expected[here + 1]);
  EXPECT_EQ(gIoFailure.calls, calls);
}

// The break key is asked for before every 65,536th byte of one line (its line end, or the end of
// the input, counts as a byte), however the line lies in the input's pieces.
TEST_F(NcReaderTest, BreakIsAskedForEvery64KiBOfOneLine) {
  struct {
    size_t before;  // bytes of short lines before the long one
    size_t length;
    const char* end;
    int polls;
  } const cases[] = {
      {0, 65534, "\n", 0},       {0, 65535, "\n", 1},      {0, 65535, "", 1},
      {0, 65536, "\r\n", 1},     {0, 131071, "\n", 2},     {0, 131070, "\n", 1},
      {200000, 300000, "\n", 4}, {262140, 65535, "\r", 1}, {262143, 65534, "", 0},
  };
  Compile("");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + "+" + std::to_string(c.length));
    std::string shortLines;
    if (c.before > 0) {
      while (shortLines.size() + 10 < c.before) shortLines += "G01 X1.5\n";
      shortLines += std::string(c.before - shortLines.size() - 1, 'Y') + "\n";
    }
    // Without a line end the long line ends the input.
    OpenNc(shortLines + std::string(c.length, 'X') + c.end + (*c.end != '\0' ? "X2\n" : ""));
    while (static_cast<size_t>(NcInputOffset()) < shortLines.size()) ReadNcLine();
    gTestHost.breakPolls = 0;
    ReadNcLine();
    EXPECT_EQ(gNcReader.physicalLength, static_cast<int32_t>(c.length));
    EXPECT_EQ(gTestHost.breakPolls, c.polls);
  }
}

TEST_F(NcReaderTest, BreakStopsALineThatNeverEnds) {
  Compile(kTrailPost);
  // Zero bytes without a line end: the line would be read for ever.
  gFiles.byKind[kFileNcInput].stream = std::fopen("/dev/zero", "r");
  ASSERT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
  gTestHost.breakPressed = true;
  EXPECT_TRUE(Aborts([] { ReadNcLine(); }));
  EXPECT_EQ(gRun.ExitCode, kExitBreak);
}

TEST(EntriesByVariable, FindsTheFirstEntryOfEveryVariableAlsoWhenTheirSlotsCollide) {
  // Variables that hash to the same slot (and the slots after it, up to the table's end and
  // round to its start) next to ordinary ones, the variable 0, and variables with no entry.
  std::vector<int16_t> variables;
  for (int v = 0; v < 32000 && variables.size() < 40; ++v) {
    if (EntriesByVariable::Slot(static_cast<int16_t>(v)) == EntriesByVariable::kSlots - 1) {
      variables.push_back(static_cast<int16_t>(v));
    }
  }
  for (int16_t v = 0; variables.size() < kStringTableSize / 2; v = static_cast<int16_t>(v + 7)) {
    if (std::find(variables.begin(), variables.end(), v) == variables.end()) variables.push_back(v);
  }
  EntriesByVariable by;
  std::vector<int16_t> firstOf(32768, -1);
  for (size_t k = 0; k < variables.size(); ++k) {
    by.AddFirst(variables[k], static_cast<int16_t>(2 * k));
    firstOf[static_cast<size_t>(variables[k])] = static_cast<int16_t>(2 * k);
  }
  for (int v = 0; v < 32768; ++v) {
    ASSERT_EQ(by.FirstOf(static_cast<int16_t>(v)), firstOf[static_cast<size_t>(v)]) << v;
  }
  EXPECT_EQ(by.FirstOf(-1), -1);
  EXPECT_EQ(EntriesByVariable{}.FirstOf(0), -1) << "an empty table has no entry of 0";
}

}  // namespace
}  // namespace wirerev
