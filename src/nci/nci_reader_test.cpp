// NCI records read back: every record kind the writer writes comes back with the values it was
// written from (the in-plane coordinates of arcs in each plane included), with LF as with CR LF;
// a file that is no NCI stops the reader at the line that shows it.
#include "nci/nci_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

// Gives a reference into the global table the writer takes its fields from, so an assignment here
// feeds the next record written. The value stays for later records until it is set again.
double& Var(NumericVariable v) {
  return gPost.VR[v];
}

// A run with the NCI output open on a fresh file, as the writer has it.
class NciReaderTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
    inDir_ = std::make_unique<test::InDir>(dir_);
    // The output is opened last, on a fresh run, and path_ is set first because the tests read the
    // written file back through it.
    test::FreshRunWithTables();
    path_ = dir_ + "/part.nci";
    test::OpenNciOutput(path_);
  }

  void TearDown() override {
    // The base class cleans up while inDir_ still exists; resetting it first would end it before
    // that clean-up.
    MessagesAndTablesTest::TearDown();
    inDir_.reset();
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<test::InDir> inDir_;
};

// Puts a whole record on one line for a failure message.
std::string Describe(const NciRecord& r) {
  std::string text = std::to_string(r.code) + " line " + std::to_string(r.line) + " plane " +
                     std::to_string(r.plane) + " [" + r.text + "]";
  for (const NciValue& v : r.values) {
    // Flag digits carry variable -1, which must not be used as an index into varName.
    const std::string name = v.variable >= 0 ? gPost.varName[v.variable] : "flags";
    text += " " + name + "=" + std::to_string(v.value);
  }
  return text;
}

struct WriteCase {
  const char* name;
  // Writes exactly one record: the test pairs case, record and snapshot by index, so a case
  // writing none or two would shift those after it.
  std::function<void()> write;
  int32_t code;
  NciRecordKind kind;
  size_t plainValues;  // fields carrying a variable's own value
  // The plane the reader should report, -1 when the record has no in-plane fields.
  int plane;
  const char* text;
};

TEST_F(NciReaderTest, RecordsReadBackToTheValuesTheyWereWrittenFrom) {
  // Every variable a value of its own, negative for odd indexes, with few enough decimals to
  // come back exactly; the steering variables as the writer needs them.
  for (int16_t v = 0; v < kPredefinedNumerics; ++v) {
    // Gives 0.125, -1.125, 2.125 and so on. An eighth is exact both in binary and in three
    // decimals, so the values can be compared for equality after the trip through text.
    gPost.VR[v] = (v % 2 == 0 ? 1.0 : -1.0) * (v + 0.125);
    // No value set above is -1, since they all end in .125, so each variable differs from its VP
    // entry.
    gPost.VP[v] = -1.0;
  }
  // These settings must follow the loop, which would overwrite them.
  for (const NumericVariable v : {kSubout, kBug2, kBug4, kSkiptotool1, kSkipmotest}) Var(v) = 0.0;
  Var(kArctype) = 1.0;
  // Comes back in the line's compensation field as 2000 added to the whole part of cc.
  Var(kCantext) = 2.0;
  for (const NumericVariable v : {kCstop, kCgstop, kCend, kCstart}) Var(v) = 1.0;
  Var(kThrdCut) = 2.0;

  // Both variables keep their values after the call, so a later case that depends on one has to
  // set it itself.
  const auto arc = [](double gcode, double plane) {
    Var(kGcode) = gcode;
    Var(kPlane) = plane;
    WriteNciArc(1);
  };
  // The order matters: the checks after the loop pick records 0, 3 and 4 by position. An arc in
  // planes 0 to 2 has three more plain values than one without a plane, 12 against 9, or 11
  // against 8 for the lower arc.
  const WriteCase cases[] = {
      {"line",
       [] {
         Var(kGcode) = 1.0;
         WriteNciLine(1);
       },
       1, NciRecordKind::kLine, 7, -1, ""},
      {"arc XY", [&] { arc(2.0, 0.0); }, 2, NciRecordKind::kArc, 12, 0, ""},
      {"arc YZ", [&] { arc(3.0, 1.0); }, 3, NciRecordKind::kArc, 12, 1, ""},
      {"arc XZ, its depth -y", [&] { arc(2.0, 2.0); }, 2, NciRecordKind::kArc, 12, 2, ""},
      {"arc of no plane", [&] { arc(3.0, 7.0); }, 3, NciRecordKind::kArc, 9, -1, ""},
      {"taper", [] { WriteNciTaper(); }, 11, NciRecordKind::kTaper, 7, -1, ""},
      {"lower line",
       [] {
         Var(kGcodeL) = 21.0;
         WriteNciLowerLine();
       },
       21, NciRecordKind::kLowerLine, 7, -1, ""},
      {"lower arc",
       [] {
         Var(kGcodeL) = 22.0;
         Var(kPlane) = 0.0;
         WriteNciLowerArc();
       },
       22, NciRecordKind::kLowerArc, 11, 0, ""},
      {"lower arc of no plane",
       [] {
         // The lower arc's line has no plane field of its own. The reader finds out that the
         // coordinates were left out from the line being short by exactly those fields, and
         // reports plane -1.
         Var(kGcodeL) = 23.0;
         Var(kPlane) = 5.0;
         WriteNciLowerArc();
       },
       23, NciRecordKind::kLowerArc, 8, -1, ""},
      {"upper line",
       [] {
         Var(kGcodeU) = 31.0;
         WriteNciUpperLine();
       },
       31, NciRecordKind::kUpperLine, 7, -1, ""},
      {"upper arc XZ",
       [] {
         // The upper arc goes by this variable and not by kPlane, which the case before set to 5.
         Var(kGcodeU) = 33.0;
         Var(kWplane) = 2.0;
         WriteNciUpperArc();
       },
       33, NciRecordKind::kUpperArc, 12, 2, ""},
      {"cancel canned", [] { WriteNciCancelCanned(); }, 80, NciRecordKind::kCancelCanned, 0, -1,
       ""},
      {"canned", [] { WriteNciCanned(); }, 81, NciRecordKind::kCanned, 11, -1, ""},
      {"repeat", [] { WriteNciRepeat(); }, 100, NciRecordKind::kRepeat, 3, -1, ""},
      {"tool change", [] { WriteNciToolChange(kNciFirstToolChange); }, 1001,
       NciRecordKind::kToolChange, 18, -1, ""},
      {"end of file", [] { WriteNciEndOfFile(); }, 1003, NciRecordKind::kEndOfFile, 3, -1, ""},
      {"cancel compensation", [] { WriteNciCancelComp(); }, 1004, NciRecordKind::kCancelComp, 0, -1,
       ""},
      {"comment",
       [] {
         // The two blanks inside and the one at the end must survive: a comment is taken as the
         // whole line, not split into words.
         Var(kGcode) = 1006.0;
         WriteNciComment("(CUT  2 & <3>) ");
       },
       1006, NciRecordKind::kComment, 0, -1, "(CUT  2 & <3>) "},
      {"empty comment",
       [] {
         // Written as a single blank, which the reader turns back into an empty text.
         Var(kGcode) = 1007.0;
         WriteNciComment("");
       },
       1007, NciRecordKind::kComment, 0, -1, ""},
      {"cut length", [] { WriteNciCutLength(); }, 1009, NciRecordKind::kCutLength, 1, -1, ""},
      {"misc reals", [] { WriteNciMiscReals(); }, 1011, NciRecordKind::kMiscReals, 10, -1, ""},
      {"misc ints", [] { WriteNciMiscInts(); }, 1012, NciRecordKind::kMiscInts, 10, -1, ""},
      {"tool data, numbered tool", [] { WriteNciToolData(); }, 1013, NciRecordKind::kToolData, 9,
       -1, ""},
      {"tool data, named tool",
       [] {
         // A name that does not parse as a number goes to the record's text instead of its values,
         // hence 8 plain values here and 9 for the numbered tool.
         CopyText(gPost.strValue[kStrtool], "BRASS 0.25");
         WriteNciToolData();
       },
       1013, NciRecordKind::kToolData, 8, -1, "BRASS 0.25"},
      {"sub parameters", [] { WriteNciSubParams(); }, 1015, NciRecordKind::kSubParams, 15, -1, ""},
  };
  // What each record was written from, taken right after writing it.
  std::vector<std::vector<double>> sources;
  std::vector<NciRecord> expected;
  for (const WriteCase& c : cases) {
    ASSERT_FALSE(test::Aborts(c.write)) << c.name << test::gTestHost.screen;
    // A copy, because the cases share one table and later ones change it; comparing with the final
    // state would fail for the earlier records.
    sources.emplace_back(gPost.VR.data, gPost.VR.data + kPredefinedNumerics);
  }
  // Closing comes before reading, so that output still buffered in the stream reaches the file.
  CloseRunFiles();
  const std::string crlf = test::ReadFile(path_);
  // Without CR LF in the written file, the two passes below would read the same text.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  // The XZ arc's depth stands negated in the file: y is -1.125 and written as 1.125.
  const size_t xzLine = crlf.find("2\r\n2 ");
  ASSERT_NE(xzLine, std::string::npos) << crlf;
  // Searching from 3 characters on skips the code line's own line feed, so the piece ends with the
  // parameter line.
  const std::string xzFields = crlf.substr(xzLine, crlf.find('\n', xzLine + 3) - xzLine);
  // The blanks on both sides make this match a whole field and not the tail of one such as 21.125.
  EXPECT_NE(xzFields.find(" 1.125 "), std::string::npos) << xzFields;
  EXPECT_EQ(xzFields.find("-1.125"), std::string::npos) << xzFields;

  std::string lf;
  for (const char ch : crlf) {
    if (ch != '\r') lf += ch;
  }
  for (const std::string* text : std::vector<const std::string*>{&crlf, &lf}) {
    SCOPED_TRACE(text == &crlf ? "CR LF" : "LF");
    const NciReadResult read = ReadNciText(*text);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    // Must stop the test on a mismatch, since the loop indexes the records by case.
    ASSERT_EQ(read.records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const WriteCase& c = cases[i];
      const NciRecord& r = read.records[i];
      SCOPED_TRACE(c.name + (": " + Describe(r)));
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.kind, c.kind);
      EXPECT_EQ(r.line, 2 * i + 1);
      EXPECT_EQ(r.plane, c.plane);
      EXPECT_EQ(r.text, c.text);
      size_t plain = 0;
      for (const NciValue& v : r.values) {
        // Derived fields equal no variable's own value, and the -1 of the flag digits would index
        // outside the snapshot.
        if (v.kind == NciFieldKind::kCompensation || v.kind == NciFieldKind::kChangedCode ||
            v.kind == NciFieldKind::kFlagDigits) {
          continue;
        }
        ++plain;
        const double source = sources[i][static_cast<size_t>(v.variable)];
        // These are written without their fraction, cut toward zero: -7.125 comes back as -7, not
        // -8.
        const bool whole = v.kind == NciFieldKind::kInteger || v.kind == NciFieldKind::kToolName;
        EXPECT_EQ(v.value, whole ? std::trunc(source) : source) << gPost.varName[v.variable];
      }
      // The loop checks just the fields that were read; the count shows when one is missing.
      EXPECT_EQ(plain, c.plainValues);
    }
    // The in-plane fields name their axes: the XZ arc's second field is z, its depth y.
    const NciRecord& xz = read.records[3];
    EXPECT_EQ(xz.Value(kZ), sources[3][kZ]);
    // The file holds 1.125, and the reader negates the depth in plane 2 to give back -1.125.
    EXPECT_EQ(xz.Value(kY), sources[3][kY]);
    EXPECT_FALSE(read.records[4].Value(kX).has_value()) << "no plane, no coordinates";
    // The derived fields come back as written: the line's compensation field carries cc, which
    // changed, and the canned-text code 2; its flag digits are 2 1 1 1 1.
    const NciRecord& line = read.records[0];
    ASSERT_EQ(line.values.front().kind, NciFieldKind::kCompensation);
    EXPECT_EQ(line.values.front().value, std::trunc(sources[0][kCc]) + 2000.0);
    // Index 7 counts from the compensation field at 0, with six plain values between them.
    EXPECT_EQ(line.values[7].kind, NciFieldKind::kFlagDigits);
    EXPECT_EQ(line.values[7].value, 21111.0);
    EXPECT_FALSE(line.Value(kCc).has_value()) << "a derived field is not cc's own value";
  }
}

TEST(NciReaderText, ToleratesWhatOtherWritersDo) {
  // Tabs and extra blanks between fields, blanks around the code, a plus sign, integers written
  // as reals, blank lines at the end.
  const NciReadResult read =
      ReadNciText(" 1 \n0\t1.5  +2 3e1 100 0 0. 0 0.  \n1003\r\n0. 0. 0.\r\n\r\n  \n");
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].Value(kX), 1.5);
  // std::from_chars accepts no leading plus, so the reader strips it before parsing.
  EXPECT_EQ(read.records[0].Value(kY), 2.0);
  EXPECT_EQ(read.records[0].Value(kZ), 30.0);
  EXPECT_EQ(read.records[1].line, 3u);

  // The end of input where a code belongs is a normal end, so no records is not an error.
  const NciReadResult empty = ReadNciText("");
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.records.empty());
}

TEST(NciReaderText, StopsAtTheLineThatIsNoNci) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    // A std::string, built with the s suffix where the text holds zero bytes: made from a plain
    // literal it would stop at the first zero.
    std::string text;
    // Errors in the fields name the parameter line, 2 for a first record; a bad code or a missing
    // parameter line names the code line.
    size_t line;
    const char* message;
  };
  const std::string end = "1003\r\n0. 0. 0.\r\n";
  // The expected count depends on the plane read. With plane 0 the coordinates are required, so 11
  // words fall short of 14. With plane 7 they are not expected, so 14 words are too many for 11.
  // Literals count as fields too, though their values are not kept.
  const Case cases[] = {
      {"binary",
       "\x7f"
       "ELF\x02\x01\x01\0\0\0"s,
       1, "binary data: this is not an NCI file"},
      {"binary in a parameter line", "1003\r\n0. \0\0\r\n"s, 2, "binary data"},
      {"NC code", "%\r\nO1000\r\n", 1, "'%' is not a record code"},
      {"a real as the code", end + "1.\r\n0. 0. 0.\r\n", 3, "'1.' is not a record code"},
      {"unknown code", end + "57\r\n \r\n", 3, "57 is not an NCI record code"},
      {"too few fields", "1\r\n0 1. 2. 3.\r\n", 2, "record 1 has 4 fields where its layout has 9"},
      {"too many fields", "1003\r\n0. 0. 0. 4.\r\n", 2,
       "record 1003 has 4 fields where its layout has 3"},
      {"literal missing", "1009\r\n12.5 0.\r\n", 2,
       "record 1009 has 2 fields where its layout has 3"},
      {"a parameter where none belongs", "80\r\n5\r\n", 2,
       "record 80 has 1 field where its layout has 0"},
      {"a field not a number", "1\r\n0 1. X2. 3. 100. 0. 0 0 0.\r\n", 2,
       "field 3 of record 1, 'X2.', is not a number"},
      {"not a number", "1\r\n0 1. nan 3. 100. 0. 0 0 0.\r\n", 2, "'nan', is not a number"},
      {"an XY arc without its coordinates", "2\r\n0 0 5. 0. 100. 0. 0 0 0. 0 0.\r\n", 2,
       "record 2 has 11 fields where its layout has 14"},
      {"no plane, yet coordinates", "2\r\n7 0 1. 2. 5. 0. 0. 100. 0. 0 0 0. 0 0.\r\n", 2,
       "record 2 has 14 fields where its layout has 11"},
      {"the last parameter line missing", end + "1003\r\n", 3, "record 1003 has no parameter line"},
      {"an empty line between records", end + "\r\n" + end, 3,
       "an empty line where a record code belongs"},
      {"an empty tool name", "1013\r\n0 0. 0. 0 0 0 0. 0. 0  \r\n", 2,
       "record 1013 has 9 fields where its layout has 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NciReadResult read = ReadNciText(c.text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, c.line);
    EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
  }
  // The records before the bad line are kept.
  EXPECT_EQ(ReadNciText(end + "57\r\n \r\n").records.size(), 1u);
}

TEST(NciReaderText, AFileThatCannotBeReadSaysSo) {
  const std::string dir = test::TempDir();
  // The absent file fails when opened. On Linux a directory can be opened for reading and fails at
  // the first read, so the second path reaches the reader's own error.
  for (const std::string& path : {dir + "/absent.nci", dir}) {
    SCOPED_TRACE(path);
    const NciReadResult read = ReadNciFile(path);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, 0u);
    EXPECT_NE(read.error.find("cannot read it"), std::string::npos) << read.error;
  }
}

// A file is read through a buffer of 64 KiB: lines that run across its end, a CR LF split by
// it, read as the same records as the text itself; a line too long for an NCI file, and binary
// data of any size, are refused at their line.
TEST(NciReaderText, AFileReadsAsItsTextAcrossTheBufferEnds) {
  const std::string dir = test::TempDir();
  const std::string end = "1003\r\n0. 0. 0.\r\n";
  // The first line's CR is at offset 65532 + shift, and the first buffer ends at offset 65535.
  // Shift 2 ends the line exactly with the buffer, shift 3 puts CR and LF in different buffers,
  // shift 4 leaves both to the next one, and shift 5 moves a letter over as well.
  for (size_t shift = 0; shift < 6; ++shift) {
    SCOPED_TRACE(shift);
    // The first line ends just before, at or just after the buffer's end; the second crosses
    // two of them.
    const std::string text = "1006\r\n" + std::string(65536 - 8 - 2 + shift, 'a') + "\r\n" +
                             "1007\r\n" + std::string(140000, 'b') + "\r\n" + end + " \r\n\r\n";
    const std::string path = test::WriteFile(dir, "edge.nci", text);
    const NciReadResult fromFile = ReadNciFile(path);
    const NciReadResult fromText = ReadNciText(text);
    ASSERT_TRUE(fromFile.ok()) << fromFile.errorLine << ": " << fromFile.error;
    ASSERT_EQ(fromFile.records.size(), 3u);
    ASSERT_EQ(fromText.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(fromFile.records[i].code, fromText.records[i].code);
      EXPECT_EQ(fromFile.records[i].line, fromText.records[i].line);
      EXPECT_EQ(fromFile.records[i].text, fromText.records[i].text);
    }
    // Checked against the known length too, since a mistake common to both ways of reading would
    // pass the comparison above.
    EXPECT_EQ(fromFile.records[0].text.size(), 65536 - 10 + shift);
    EXPECT_EQ(fromFile.records[1].text, std::string(140000, 'b'));
  }

  struct Case {
    const char* name;
    std::string text;
    size_t line;
    const char* message;
  };
  // The file reader allows one character over the limit, for the CR, so the first case exceeds it
  // by one. The text without a line end is refused in the 17th buffer, when the gathered part
  // passes 1048576, not after all 3 MiB. The zeros are refused in the first.
  const Case cases[] = {
      {"a line too long", end + "1006\r\n" + std::string(kLongestNciLine + 1, 'c') + "\r\n", 4,
       "a line longer than 1048576 characters"},
      {"no line end at all", std::string(3 * kLongestNciLine, 'd'), 1, "a line longer than"},
      {"zeros", end + std::string(5 * kLongestNciLine, '\0'), 3, "binary data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::WriteFile(dir, "bad.nci", c.text);
    const NciReadResult read = ReadNciFile(path);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, c.line);
    EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
    // The good record in front may be kept, but nothing of the refused line.
    EXPECT_LE(read.records.size(), 1u);
  }
}

// The record's parameter line is a lone blank, which looks like a blank line at the end of the
// file. The reader takes it as a parameter line because it directly follows a code; the check for
// trailing blank lines applies where a code is expected.
TEST_F(NciReaderTest, AnEmptyCommentAsTheLastRecordReadsBack) {
  // What the writer makes of an NC program whose last line is "()".
  for (const double code : {1006.0, 1007.0}) {
    SCOPED_TRACE(code);
    // Opened again for each code, as the file must hold a single record for the count below.
    test::OpenNciOutput(path_);
    Var(kGcode) = code;
    WriteNciComment("");
    // The output stays open here, so the record has to be flushed before the file is read through
    // a second stream.
    std::fflush(gFiles.byKind[kFileNciOutput].stream);
    const NciReadResult read = ReadNciFile(path_);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].code, static_cast<int32_t>(code));
    EXPECT_EQ(read.records[0].text, "");
  }
  // Blank lines after it are still no record.
  const NciReadResult trailing = ReadNciText("1006\r\n \r\n\r\n  \r\n");
  ASSERT_TRUE(trailing.ok()) << trailing.error;
  EXPECT_EQ(trailing.records.size(), 1u);
}

// The range is checked before the value is used: the plane is converted to int, and converting a
// double that does not fit is undefined in C++.
TEST(NciReaderText, IntegerFieldsOutsideTheirRangeAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // null: read
  };
  // The limits themselves are accepted and 2147483648, one above the top, is refused. The same 3e9
  // fails as a plane but passes as a coordinate, because real fields have no such limit.
  const Case cases[] = {
      {"a plane of 3e9", "2\r\n3e9 0 0. 0. 5. 0. 0. 100. 0. 0 0 0. 0 0.\r\n",
       "field 1 of record 2, '3e9', is outside -2147483648 to 2147483647"},
      {"a plane of -3e9", "2\r\n-3e9 0 0. 0. 5. 0. 0. 100. 0. 0 0 0. 0 0.\r\n",
       "field 1 of record 2, '-3e9', is outside"},
      {"a tool number of 1e300", "1013\r\n0 0. 0. 0 1e300 0 0. 0. 0 1\r\n",
       "field 5 of record 1013, '1e300', is outside"},
      {"the compensation code past the range", "1\r\n2147483648 1. 2. 3. 100. 0. 0 0 0.\r\n",
       "field 1 of record 1, '2147483648', is outside"},
      {"a real field is no integer", "1\r\n0 3e9 2. 3. 100. 0. 0 0 0.\r\n", nullptr},
      {"the ends of the range", "1\r\n-2147483648 1. 2. 3. 100. 0. 2147483647 0 0.\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NciReadResult read = ReadNciText(c.text);
    // These texts must read without error; the null message must not reach find below.
    if (c.message == nullptr) {
      EXPECT_TRUE(read.ok()) << read.error;
      continue;
    }
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, 2u);
    EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
  }
}

}  // namespace
}  // namespace wirerev
