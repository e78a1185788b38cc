// NCI records written to a real NCI output file: every record kind from the variables to its two
// lines, the number forms, the compensation and flag-digit fields, the plane coordinates of the
// arcs, the motion tests, the previous-value updates, the skiptotool1 suppression and the stops.
#include "nci/nci_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;
using test::Stop;

constexpr double kUnset = -1.0;  // the previous value of every variable before a record

double& Var(NumericVariable v) {
  return gPost.VR[v];
}
double& Prv(NumericVariable v) {
  return gPost.VP[v];
}

// Every numeric variable holds its own index plus 0.25 and the previous value -1, so that a real
// field shows which variable it came from (fr, 213, gives "213.25"), an integer field that it was
// truncated (wc, 47, gives "47"), and each previous value that a record updates stands out. The
// variables that steer the writing get working values: the NCI channel, no annotations, planes
// 0, arctype 1, the canned-text code 2 and the flag digits cstop 1, cgstop 2, cend 3, cstart 4,
// thrd_cut 2 (24321).
void Fill() {
  for (int16_t v = 0; v < kPredefinedNumerics; ++v) {
    gPost.VR[v] = v + 0.25;
    gPost.VP[v] = kUnset;
  }
  for (const NumericVariable v :
       {kSubout, kBug2, kBug4, kSkiptotool1, kSkipmotest, kPlane, kWplane}) {
    Var(v) = 0.0;
  }
  Var(kArctype) = 1.0;
  Var(kCantext) = 2.0;
  Var(kCstop) = 1.0;
  Var(kCgstop) = 2.0;
  Var(kCend) = 3.0;
  Var(kCstart) = 4.0;
  Var(kThrdCut) = 2.0;
}

std::string Join(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The words of `names`, sorted.
std::string Sorted(const std::string& names) {
  std::istringstream in(names);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return Join(words);
}

// The names of the variables whose previous value is no longer kUnset, sorted.
std::string UpdatedPrevious() {
  std::vector<std::string> names;
  for (int16_t v = 0; v < kPredefinedNumerics; ++v) {
    if (gPost.VP[v] != kUnset) names.emplace_back(gPost.varName[v]);
  }
  return Join(names);
}

// A run with the NCI output open on a fresh file and every table fresh (all values 0).
class NciWriterTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
    inDir_ = std::make_unique<test::InDir>(dir_);
    StartRun();
  }

  void TearDown() override {
    MessagesAndTablesTest::TearDown();
    inDir_.reset();
  }

  // A fresh run; also again after a case that stopped.
  void StartRun() {
    test::FreshRunWithTables();
    path_ = dir_ + "/part.nci";
    test::OpenNciOutput(path_);
    SetErrorContext("ptest");
  }

  // What the NCI output holds so far: the buffered lines are written out first.
  std::string Nci() const {
    if (FILE* nci = gFiles.byKind[kFileNciOutput].stream) std::fflush(nci);
    return test::ReadFile(path_);
  }

  // The lines written so far, without their CR LF (which every line must end with).
  std::vector<std::string> NciLines() const {
    std::vector<std::string> lines;
    const std::string text = Nci();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "a line without CR LF: " << text;
    return lines;
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<test::InDir> inDir_;
};

// ---- Every record kind ----

struct RecordCase {
  const char* name;
  void (*write)();
  const char* nci;      // both lines
  const char* updated;  // the variables whose previous value the record updates
  double cantextAfter;
};

TEST_F(NciWriterTest, EachRecordWritesItsFieldsAndUpdatesItsPreviousValues) {
  const RecordCase cases[] = {
      {"line",
       [] {
         Var(kGcode) = 1.75;
         WriteNciLine(0);
       },
       "1\r\n2024 0.25 1.25 2.25 213.25 46.25 47 24321 278.25\r\n",
       "gcode cc x y z fr wt wc wc_rad cstop cgstop cend cstart thrd_cut cantext", 0.0},
      {"arc",
       [] {
         Var(kGcode) = 3.0;
         WriteNciArc(0);
       },
       "3\r\n0 2024 0.25 1.25 15.25 16.25 2.25 213.25 46.25 47 24321 278.25 279 280.25\r\n",
       "gcode x y z xc yc zc i j k plane cc fr wt wc wc_rad warc_ctyp warc_rad cstop cgstop cend "
       "cstart thrd_cut cantext",
       0.0},
      {"taper", [] { WriteNciTaper(); },
       "11\r\n24 0.25 1.25 2.25 12.25 13.25 14.25 213.25 24321\r\n",
       "gcode x y z u v w fr cc cstop cgstop cend cstart thrd_cut", 2.0},
      {"lower line",
       [] {
         Var(kGcodeL) = 21.0;
         WriteNciLowerLine();
       },
       "21\r\n2024 0.25 1.25 2.25 213.25 46.25 47 24321 281.25\r\n",
       "gcode_l cc x y z fr wt wc wcor_rad cstop cgstop cend cstart thrd_cut cantext", 0.0},
      {"lower arc",
       [] {
         Var(kGcodeL) = 22.0;
         WriteNciLowerArc();
       },
       "22\r\n0 2024 0.25 1.25 15.25 16.25 2.25 213.25 46.25 47 24321 281.25 282 283.25\r\n",
       "gcode_l x y z xc yc zc i j k plane cc fr wt wc cstop cgstop cend cstart thrd_cut "
       "wcor_rad warc_cortyp warc_radius cantext",
       0.0},
      {"upper line",
       [] {
         Var(kGcodeU) = 30.0;
         WriteNciUpperLine();
       },
       "30\r\n2065 66.25 67.25 68.25 72.25 73.25 74 24321 281.25\r\n",
       "gcode_u wcc wx wy wz wfr wtpr wcor wcor_rad cstop cgstop cend cstart thrd_cut cantext",
       0.0},
      {"upper arc",
       [] {
         Var(kGcodeU) = 33.0;
         WriteNciUpperArc();
       },
       "33\r\n0 2065 66.25 67.25 69.25 70.25 68.25 72.25 73.25 74 24321 281.25 282 283.25\r\n",
       "gcode_u wplane wcc wx wy wz wxc wyc wfr wtpr wcor cstop cgstop cend cstart thrd_cut "
       "wcor_rad warc_cortyp warc_radius cantext",
       0.0},
      {"cancel canned", [] { WriteNciCancelCanned(); }, "80\r\n \r\n", "gcode", 2.0},
      {"canned", [] { WriteNciCanned(); },
       "81\r\n52.25 0.25 1.25 2.25 53.25 0 56.25 57.25 58.25 59.25 54.25 55.25 \r\n",
       "gcode cancyc x y z canned1 canned2 canned3 canned4 canned5 canned6 canned7", 2.0},
      {"repeat", [] { WriteNciRepeat(); }, "100\r\n0. 0.25 1.25 2.25 0.\r\n", "gcode x y z", 2.0},
      // seqno goes out as its previous value, so its own update changes nothing that shows.
      {"tool change",
       [] {
         Prv(kSeqno) = 7.0;
         WriteNciToolChange(kNciToolChange);
       },
       "1002\r\n101 7 105 31 33 32 0 29.25 213.25 25 3.25 4.25 5.25 6.25 7.25 8.25 48.25 "
       "49.25\r\n",
       "gcode progno seqno seqinc pass ccode offset plane inittaper fr water threadx thready "
       "threadz startx starty startz xyheight uvheight",
       2.0},
      {"end of file", [] { WriteNciEndOfFile(); }, "1003\r\n3.25 4.25 5.25\r\n",
       "gcode threadx thready threadz", 2.0},
      {"cancel compensation", [] { WriteNciCancelComp(); }, "1004\r\n \r\n", "gcode", 2.0},
      {"comment",
       [] {
         Var(kGcode) = 1007.0;
         WriteNciComment(" (X1.5  Y2) ");
       },
       "1007\r\n (X1.5  Y2) \r\n", "", 2.0},
      {"cut length", [] { WriteNciCutLength(); }, "1009\r\n62.25 0. 0.\r\n", "gcode cutlength",
       2.0},
      {"misc reals", [] { WriteNciMiscReals(); },
       "1011\r\n158.25 159.25 160.25 161.25 162.25 163.25 164.25 165.25 166.25 167.25\r\n",
       "gcode mr1 mr2 mr3 mr4 mr5 mr6 mr7 mr8 mr9 mr10", 2.0},
      {"misc ints", [] { WriteNciMiscInts(); },
       "1012\r\n148 149 150 151 152 153 154 155 156 157\r\n",
       "gcode mi1 mi2 mi3 mi4 mi5 mi6 mi7 mi8 mi9 mi10", 2.0},
      {"tool data", [] { WriteNciToolData(); },
       "1013\r\n24 205.25 207.25 0 51 50 34.25 35.25 27 204\r\n",
       "gcode cc tldia tcr opcode wire power wox woy", 2.0},
      {"sub parameters", [] { WriteNciSubParams(); },
       "1015\r\n178 177 285 88 87 76 36.25 37.25 63.25 64.25 81.25 82.25 83.25 84.25 85.25\r\n",
       "gcode subtyp subno wtrim skimpass cutx cuty trimplane1 trimplane2 reg1 reg2 reg3 reg4 "
       "reg5",
       2.0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    Fill();
    ASSERT_FALSE(test::Aborts(c.write)) << gTestHost.screen;
    EXPECT_EQ(Nci(), c.nci);
    EXPECT_EQ(UpdatedPrevious(), Sorted(c.updated));
    EXPECT_EQ(Var(kCantext), c.cantextAfter);
  }
}

TEST_F(NciWriterTest, ToolChangeWritesItsCodeAndSetsSeqnoBackToItsPreviousValue) {
  for (const int16_t code : {kNciNullToolChange, kNciFirstToolChange, kNciToolChange}) {
    SCOPED_TRACE(code);
    StartRun();
    Var(kSeqno) = 30.0;
    Prv(kSeqno) = 20.0;
    WriteNciToolChange(code);
    const std::vector<std::string> lines = NciLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::to_string(code));
    EXPECT_EQ(lines[1], "0 20 0 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.");
    EXPECT_EQ(Var(kSeqno), 20.0);
  }
}

TEST_F(NciWriterTest, RecordsFollowOneAnotherThroughTheOutputLine) {
  Var(kGcode) = 1006.0;
  WriteNciComment("");  // an empty comment keeps its parameter line, as one blank
  WriteNciCancelComp();
  Var(kCutlength) = 12.5;
  WriteNciCutLength();
  EXPECT_EQ(Nci(), "1006\r\n \r\n1004\r\n \r\n1009\r\n12.5 0. 0.\r\n");
  // The lines went through the output line, which counts what it writes to the NCI output.
  EXPECT_EQ(Var(kNchar), 4 + 1 + 4 + 1 + 4 + 10);
}

TEST_F(NciWriterTest, ToolDataEndsWithTheToolTextWhenThereIsOne) {
  Var(kTlname) = 12.9;
  WriteNciToolData();
  CopyText(gPost.strValue[kStrtool], "WIRE 0.25 BRASS");
  WriteNciToolData();
  EXPECT_EQ(
      Nci(),
      "1013\r\n0 0. 0. 0 0 0 0. 0. 0 12\r\n1013\r\n0 0. 0. 0 0 0 0. 0. 0 WIRE 0.25 BRASS\r\n");
}

TEST_F(NciWriterTest, ACommentOfAFullLineIsWrittenWhole) {
  const std::string text(kOutputLineLength, 'c');
  Var(kGcode) = 1007.0;
  WriteNciComment(text.c_str());
  EXPECT_EQ(Nci(), "1007\r\n" + text + "\r\n");
}

// A parameter line of exactly the line's length is written; one character more stops the run
// after the code line, whichever field brings it past the end (here the tool text).
TEST_F(NciWriterTest, AParameterLineIsWrittenUpToTheLinesLengthAndStopsPastIt) {
  NciFieldText huge;
  ASSERT_TRUE(NciRealText(1e100, huge));
  const std::string fields = std::string("0 ") + huge + " " + huge + " 0 0 0 0. 0. 0 ";
  ASSERT_LT(fields.size(), static_cast<size_t>(kOutputLineLength));
  const size_t fits = kOutputLineLength - fields.size();
  ASSERT_LT(fits, static_cast<size_t>(kTextSize - 1)) << "the tool text must reach the end";
  for (const size_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    StartRun();
    Var(kTldia) = 1e100;
    Var(kTcr) = 1e100;
    const std::string name(length, 'w');
    CopyText(gPost.strValue[kStrtool], name.c_str());
    if (length == fits) {
      WriteNciToolData();
      EXPECT_EQ(Nci(), "1013\r\n" + fields + name + "\r\n");
    } else {
      EXPECT_EQ(Stop(WriteNciToolData), "<clear><prompt>104651013\n");
      EXPECT_EQ(Nci(), "1013\r\n");
    }
  }
}

// ---- Number forms ----

TEST_F(NciWriterTest, FieldsTakeTheirNumberForms) {
  struct Case {
    double value;
    const char* real;
    const char* integer;  // nullptr: no 32-bit integer
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, "0.", "0"},
      {5.0, "5.", "5"},
      {100.0, "100.", "100"},
      {-0.25, "-0.25", "0"},
      {1.23456789, "1.2345679", "1"},
      {123.4, "123.4", "123"},
      {2.9999, "2.9999", "2"},
      {-2.5, "-2.5", "-2"},
      {0.99999996, "1.", "0"},  // rounding carries into the units
      {0.00000004, "0.", "0"},
      {-0.00000004, "0.", "0"},  // rounds to zero: no sign
      {-0.0, "0.", "0"},
      {-12345678.1234567, "-12345678.1234567", "-12345678"},
      {2147483647.5, "2147483647.5", "2147483647"},
      {-2147483648.5, "-2147483648.5", "-2147483648"},
      {2147483648.0, "2147483648.", nullptr},
      {-2147483649.0, "-2147483649.", nullptr},
      {1e20, "100000000000000000000.", nullptr},
      {nan, nullptr, nullptr},
      {inf, nullptr, nullptr},
      {-inf, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    NciFieldText text;
    EXPECT_EQ(NciRealText(c.value, text), c.real != nullptr);
    EXPECT_STREQ(text, c.real != nullptr ? c.real : "");
    EXPECT_EQ(NciIntegerText(c.value, text), c.integer != nullptr);
    EXPECT_STREQ(text, c.integer != nullptr ? c.integer : "");
  }
}

// The real form takes a short way for the usual values; it must write what the general fixed
// conversion writes for every value, near rounding ties and at the edge of the short way too.
TEST(NciRealTextTest, WritesWhatTheGeneralConversionWritesNearTiesAndEdges) {
  const auto general = [](double value) {
    char text[kNciFieldTextSize];
    char* end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 7).ptr;
    while (end[-1] == '0') --end;
    *end = '\0';
    return std::string(text) == "-0." ? std::string("0.") : std::string(text);
  };
  std::vector<double> values;
  // Decimal values as NC programs write them, and their negatives.
  for (int k = 0; k <= 200000; k += 7) {
    for (const double scale : {1.0, 0.1, 0.001, 0.0001, 1e-7, 1e-8}) values.push_back(k * scale);
  }
  // Values next to a tie of the seventh decimal (x.xxxxxxx5), where the rounding of the scaled
  // product could tip the other way.
  for (const double tie : {0.00000005, 0.00000015, 1.00000005, 12.34567895, 99999.99999995,
                           109951.16277755, 2.5e-7, 0.5e-7}) {
    double v = tie;
    for (int step = 0; step < 40; ++step) v = std::nextafter(v, 0.0);
    for (int step = 0; step < 80; ++step, v = std::nextafter(v, 1e9)) values.push_back(v);
  }
  // Around the largest value of the short way, and beyond it.
  for (const double edge : {109951.1627776, 109951.1627775, 1e6, 123456789.0, 2147483647.5}) {
    double v = edge;
    for (int step = 0; step < 20; ++step, v = std::nextafter(v, 1e300)) values.push_back(v);
  }
  // Values of every size from a fixed sequence.
  uint64_t state = 88172645463325252ULL;
  for (int k = 0; k < 20000; ++k) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back(unit * std::pow(10.0, (k % 14) - 8));
  }
  int different = 0;
  for (const double magnitude : values) {
    for (const double value : {magnitude, -magnitude}) {
      NciFieldText text;
      ASSERT_TRUE(NciRealText(value, text));
      if (general(value) != text && ++different <= 5) {
        ADD_FAILURE() << std::setprecision(17) << value << ": " << text << " instead of "
                      << general(value);
      }
    }
  }
  EXPECT_EQ(different, 0);
}

// ---- Compensation and canned text ----

TEST_F(NciWriterTest, CompensationFieldCarriesTheCannedTextOnceAndTheCodeWhereItChanges) {
  struct Step {
    double cc;
    double cantext;
    const char* field;
  };
  const Step steps[] = {
      {0.0, 3.0, "3000"},   // cc unchanged: the canned text alone
      {41.0, 0.0, "41"},    // cc changed
      {42.0, 1.0, "1042"},  // both
      {42.0, 0.0, "0"},     // cc unchanged, and the canned text of the last record is gone
  };
  for (const Step& s : steps) {
    Var(kX) += 1.0;
    Var(kCc) = s.cc;
    Var(kCantext) = s.cantext;
    WriteNciLine(0);
    EXPECT_EQ(Var(kCantext), 0.0);
    EXPECT_EQ(Prv(kCantext), s.cantext);
  }
  const std::vector<std::string> lines = NciLines();
  ASSERT_EQ(lines.size(), 2 * std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(lines[2 * i + 1].substr(0, lines[2 * i + 1].find(' ')), steps[i].field) << i;
  }
}

TEST_F(NciWriterTest, UpperGuideCompensatesByWccAndTaperIgnoresTheCannedText) {
  Var(kCc) = 41.0;
  Var(kWcc) = 42.0;
  Var(kCantext) = 3.0;
  WriteNciTaper();  // cc changed: the code alone; cantext stays for the next motion record
  EXPECT_EQ(Var(kCantext), 3.0);
  WriteNciTaper();  // cc unchanged now
  Var(kGcodeU) = 31.0;
  WriteNciUpperLine();
  EXPECT_EQ(Var(kCantext), 0.0);
  const std::vector<std::string> lines = NciLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "41 0. 0. 0. 0. 0. 0. 0. 0");
  EXPECT_EQ(lines[3], "0 0. 0. 0. 0. 0. 0. 0. 0");
  EXPECT_EQ(lines[5], "3042 0. 0. 0. 0. 0. 0 0 0.");
}

// ---- Flag digits ----

TEST_F(NciWriterTest, FlagDigitsPutEachFlagInItsPlace) {
  Var(kCstop) = 1.0;
  Var(kCend) = 1.0;
  Var(kThrdCut) = 2.0;
  EXPECT_EQ(NciFlagDigits(), 20101);
  Var(kCstop) = 9.0;
  Var(kCend) = 9.0;
  Var(kCstart) = 9.0;
  EXPECT_EQ(NciFlagDigits(), 29909);
}

TEST_F(NciWriterTest, AFlagThatIsNotAWholeDigitStopsAfterTheCodeLine) {
  struct Case {
    NumericVariable flag;
    double value;
    int message;
  };
  const Case cases[] = {
      {kCstop, 10.0, 10348},
      {kCstop, 0.5, 10348},
      {kCgstop, -1.0, 10350},
      {kCend, 2.9999999, 10352},
      {kCstart, 9.5, 10354},
      {kThrdCut, 3.0, 10355},
      {kThrdCut, std::numeric_limits<double>::quiet_NaN(), 10355},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    StartRun();
    Var(c.flag) = c.value;
    Var(kThrdCut) = c.flag == kThrdCut ? c.value : 3.0;  // a later bad flag is not reached
    Var(kGcode) = 1.0;
    EXPECT_EQ(Stop([] { WriteNciLine(1); }), "<clear><prompt>" + std::to_string(c.message) + "\n");
    EXPECT_EQ(Nci(), "1\r\n");
  }
}

// ---- Plane coordinates of the arcs ----

TEST_F(NciWriterTest, ArcsWriteTheirCoordinatesInPlaneOrder) {
  constexpr const char* kMainTail = " 213.25 46.25 47 24321 278.25 279 280.25";
  constexpr const char* kLowerTail = " 213.25 46.25 47 24321 281.25 282 283.25";
  constexpr const char* kUpperTail = " 72.25 73.25 74 24321 281.25 282 283.25";
  struct Case {
    const char* name;
    void (*write)();
    double plane;
    double wplane;
    double y;
    std::string line;
  };
  const Case cases[] = {
      {"main YZ", [] { WriteNciArc(1); }, 1.0, 0.0, 1.25,
       std::string("1 2024 1.25 2.25 15.25 16.25 0.25") + kMainTail},
      {"main XZ: depth -y", [] { WriteNciArc(1); }, 2.0, 0.0, 1.25,
       std::string("2 2024 0.25 2.25 15.25 16.25 -1.25") + kMainTail},
      {"main XZ at y 0", [] { WriteNciArc(1); }, 2.0, 0.0, 0.0,
       std::string("2 2024 0.25 2.25 15.25 16.25 0.") + kMainTail},
      {"main, plane by its integer part", [] { WriteNciArc(1); }, 2.7, 0.0, 1.25,
       std::string("2 2024 0.25 2.25 15.25 16.25 -1.25") + kMainTail},
      {"main, no such plane", [] { WriteNciArc(1); }, 3.0, 0.0, 1.25,
       std::string("3 2024 15.25 16.25") + kMainTail},
      {"lower XZ: depth +y, plane 0", [] { WriteNciLowerArc(); }, 2.0, 0.0, 1.25,
       std::string("0 2024 0.25 2.25 15.25 16.25 1.25") + kLowerTail},
      {"lower, no such plane", [] { WriteNciLowerArc(); }, -1.0, 0.0, 1.25,
       std::string("0 2024 15.25 16.25") + kLowerTail},
      {"upper XZ by wplane", [] { WriteNciUpperArc(); }, 1.0, 2.0, 1.25,
       std::string("2 2065 66.25 68.25 69.25 70.25 67.25") + kUpperTail},
      {"upper YZ by wplane", [] { WriteNciUpperArc(); }, 2.0, 1.0, 1.25,
       std::string("1 2065 67.25 68.25 69.25 70.25 66.25") + kUpperTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    Fill();
    Var(kPlane) = c.plane;
    Var(kWplane) = c.wplane;
    Var(kY) = c.y;
    ASSERT_FALSE(test::Aborts(c.write)) << gTestHost.screen;
    const std::vector<std::string> lines = NciLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.line);
  }
}

// ---- Motion tests ----

TEST_F(NciWriterTest, LineIsWrittenOnlyWhenItMovesOrIsForced) {
  struct Case {
    const char* name;
    NumericVariable moved;  // kFr: no coordinate moves
    double skipmotest;
    int16_t force;
    bool written;
  };
  const Case cases[] = {
      {"standing still", kFr, 0.0, 0, false}, {"forced", kFr, 0.0, 1, true},
      {"no motion test", kFr, 1.0, 0, true},  {"x moved", kX, 0.0, 0, true},
      {"z moved", kZ, 0.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    for (const NumericVariable v : {kX, kY, kZ}) Var(v) = Prv(v) = 2.0;
    Var(kFr) = 5.0;
    Var(c.moved) += 1.0;
    Var(kSkipmotest) = c.skipmotest;
    Var(kCantext) = 1.0;
    WriteNciLine(c.force);
    if (c.written) {
      EXPECT_EQ(NciLines().size(), 2u);
      EXPECT_EQ(Prv(kFr), Var(kFr));
    } else {
      EXPECT_EQ(Nci(), "");
      EXPECT_EQ(Prv(kFr), 0.0);
      EXPECT_EQ(Var(kCantext), 1.0);
    }
  }
}

TEST_F(NciWriterTest, ArcChangesByWhatItsArctypeReads) {
  struct Case {
    double arctype;
    NumericVariable changed;  // kFr: nothing the arc reads
    bool expected;
  };
  const Case cases[] = {
      {1.0, kI, true},   {4.0, kK, true},       {4.9, kZ, true},   {4.0, kArcrad, false},
      {4.0, kXc, false}, {5.0, kArcrad, true},  {5.0, kZc, true},  {5.0, kI, false},
      {6.0, kZc, true},  {6.7, kArcrad, false}, {6.0, kFr, false}, {0.0, kFr, true},
      {7.0, kFr, true},  {-1.0, kFr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arctype " << c.arctype << ", " << gPost.varName[c.changed]);
    StartRun();
    Var(kArctype) = c.arctype;
    Var(c.changed) = 0.5;
    EXPECT_EQ(NciArcChanged(), c.expected);
  }
}

TEST_F(NciWriterTest, ArcStandingStillIsWrittenOnlyWhenForced) {
  Var(kGcode) = 2.0;
  Var(kArctype) = 2.0;
  WriteNciArc(0);
  EXPECT_EQ(Nci(), "");
  WriteNciArc(1);
  EXPECT_EQ(Nci(), "2\r\n0 0 0. 0. 0. 0. 0. 0. 0. 0 0 0. 0 0.\r\n");
}

// ---- skiptotool1 ----

TEST_F(NciWriterTest, WhileSkippingToTheFirstToolNoRecordIsWritten) {
  struct Case {
    const char* name;
    void (*write)();
  };
  const Case cases[] = {
      {"line", [] { WriteNciLine(1); }},
      {"arc", [] { WriteNciArc(1); }},
      {"taper", [] { WriteNciTaper(); }},
      {"lower line", [] { WriteNciLowerLine(); }},
      {"lower arc", [] { WriteNciLowerArc(); }},
      {"upper line", [] { WriteNciUpperLine(); }},
      {"upper arc", [] { WriteNciUpperArc(); }},
      {"cancel canned", [] { WriteNciCancelCanned(); }},
      {"canned", [] { WriteNciCanned(); }},
      {"repeat", [] { WriteNciRepeat(); }},
      {"tool change", [] { WriteNciToolChange(kNciFirstToolChange); }},
      {"end of file", [] { WriteNciEndOfFile(); }},
      {"cancel compensation", [] { WriteNciCancelComp(); }},
      {"cut length", [] { WriteNciCutLength(); }},
      {"misc ints", [] { WriteNciMiscInts(); }},
      {"tool data", [] { WriteNciToolData(); }},
      {"sub parameters", [] { WriteNciSubParams(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    Fill();
    Var(kSkiptotool1) = 1.0;
    c.write();
    EXPECT_EQ(Nci(), "");
    EXPECT_EQ(UpdatedPrevious(), "");
    EXPECT_EQ(Var(kCantext), 2.0);
    EXPECT_EQ(Var(kSeqno), 104.25);
  }
}

TEST_F(NciWriterTest, TheToolChangeGroupEndsTheSkipAndIsWrittenWhole) {
  Var(kSkiptotool1) = 1.0;
  Var(kGcode) = 1006.0;
  WriteNciComment("(first)");  // comments are never skipped, and leave the skip as it was
  EXPECT_EQ(Var(kSkiptotool1), 1.0);
  WriteNciMiscReals();
  EXPECT_EQ(Var(kSkiptotool1), 0.0);
  WriteNciMiscInts();
  WriteNciToolData();
  WriteNciSubParams();
  WriteNciToolChange(kNciFirstToolChange);
  Var(kGcode) = 0.0;
  Var(kX) = 1.0;
  WriteNciLine(0);
  const std::vector<std::string> lines = NciLines();
  ASSERT_EQ(lines.size(), 14u);
  const char* codes[] = {"1006", "1011", "1012", "1013", "1015", "1001", "0"};
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(lines[2 * i], codes[i]);
}

TEST_F(NciWriterTest, OnlyASkipOfExactlyOneSuppresses) {
  Var(kSkiptotool1) = 0.5;
  WriteNciCancelComp();
  EXPECT_EQ(Nci(), "1004\r\n \r\n");
}

// ---- Values a field cannot hold ----

TEST_F(NciWriterTest, AValueAFieldCannotHoldStopsTheRun) {
  struct Case {
    const char* name;
    void (*write)();
    std::string screen;
    const char* nci;  // what was written before the stop
  };
  const Case cases[] = {
      {"integer above 32 bits",
       [] {
         Var(kTlname) = 3e9;
         WriteNciToolData();
       },
       "<clear><prompt>10466tlname\n", "1013\r\n"},
      {"integer below 32 bits",
       [] {
         Var(kMi3) = -2147483649.0;
         WriteNciMiscInts();
       },
       "<clear><prompt>10466mi3\n", "1012\r\n"},
      {"code line",
       [] {
         Var(kGcode) = 1e10;
         WriteNciComment("x");
       },
       "<clear><prompt>10466gcode\n", ""},
      {"real not a number",
       [] {
         Var(kX) = std::nan("");
         WriteNciLine(0);
       },
       "<clear><prompt>10420x\n", "0\r\n"},
      {"compensation not a number",
       [] {
         Var(kCc) = std::nan("");
         WriteNciLowerLine();
       },
       "<clear><prompt>10420cc\n", "0\r\n"},
      {"infinite real",
       [] {
         Var(kFr) = std::numeric_limits<double>::infinity();
         WriteNciLine(1);
       },
       "<clear><prompt>10240fr\n", "0\r\n"},
      {"parameter line too long",
       [] {
         for (const NumericVariable v : {kThreadx, kThready, kThreadz, kStartx, kStarty, kStartz,
                                         kXyheight, kUvheight, kFr, kInittaper}) {
           Var(v) = 1e30;
         }
         WriteNciToolChange(kNciToolChange);
       },
       "<clear><prompt>104651002\n", "1002\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    EXPECT_EQ(Stop(c.write), c.screen);
    EXPECT_EQ(Nci(), c.nci);
  }
}

}  // namespace
}  // namespace wirerev
