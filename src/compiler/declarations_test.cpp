// The declarations, compiled from small posts through both passes: what each one leaves in the
// tables, and every stop with its messages and post line.
#include "compiler/declarations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "compiler/passes.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

// Each test writes a small post, runs it through both passes with Compile, and then reads the
// global gPost or the captured screen. Since every Compile is a fresh run, a test may compile many
// posts in a row and check absolute counts and slots, but it must check one post's results before
// it compiles the next.
class DeclTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
  }

  // Compiles `post` in a fresh run; true when both passes ran through.
  bool Compile(const std::string& post) { return test::CompilePost(dir_, "decl.pst", post); }

  // The screen of a stop: what the message printed, then the post line.
  static std::string StopScreen(const std::string& shown, int line) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", line);
    return "<clear><prompt>" + shown + "10158" + number + "\n";
  }

  // Compiles `post` and expects it to stop showing `shown` at post line `line`.
  void ExpectStop(const std::string& post, const std::string& shown, int line) {
    SCOPED_TRACE(post);
    EXPECT_FALSE(Compile(post));
    // rfind with position 0 can match only at the start, so this is a prefix test: nothing may be
    // shown before the expected message, while text that follows the post line is not examined.
    EXPECT_EQ(gTestHost.screen.rfind(StopScreen(shown, line), 0), 0u) << gTestHost.screen;
  }

  // The index is negative when the name is not declared. A test that uses it directly as a
  // subscript therefore depends on its post declaring that variable.
  static int16_t Numeric(const char* name) { return FindNumeric(name); }

  std::string dir_;
};

// ---- formats

struct FormatFields {
  // The order of these fields is shared by FieldsOf and by the braces of every expected case,
  // which fill them by position. A field added here needs the same place there, and belongs in the
  // output operator too.
  int16_t lead, trail, round, leadM, trailM, roundM, point, pointM, leadZeros, trailZeros, n, sign,
      value;
};

// Picks out of the format table the fields a format statement can set, so that a whole format
// compares in one expectation. The braces reject narrowing, so a table field that became wider
// than int16_t would fail to compile here instead of being cut.
FormatFields FieldsOf(int number) {
  const PostFormat& f = gPost.formats[number];
  return {f.leadDigits,  f.trailDigits, f.roundDigit, f.leadDigitsM, f.trailDigitsM,
          f.roundDigitM, f.pointMode,   f.pointModeM, f.leadZeros,   f.trailZeros,
          f.nFlag,       f.signMode,    f.valueMode};
}

bool operator==(const FormatFields& a, const FormatFields& b) {
  // Comparing bytes is valid only while all members have the same integer type, which leaves no
  // padding between them. A member of another size could bring in padding bytes with unspecified
  // contents and make equal formats differ.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// GoogleTest prints a failed comparison through this operator and finds it because it stands in
// the namespace of FormatFields. The format "4.3" reads "430/430 point 11 l0 t0 n0 sign 0 value
// 0".
std::ostream& operator<<(std::ostream& out, const FormatFields& f) {
  return out << f.lead << f.trail << f.round << "/" << f.leadM << f.trailM << f.roundM << " point "
             << f.point << f.pointM << " l" << f.leadZeros << " t" << f.trailZeros << " n" << f.n
             << " sign " << f.sign << " value " << f.value;
}

// Digits are taken one at a time: "10.4" means lead 1, trail 0 and round 4, not ten leading
// digits. The separator sets the point mode: 1 for a point, 2 for a comma, 3 for "^" and 0 for a
// blank. With fs the second set always equals the first. In "4 3.1 2.2" the blank after a single
// digit does not yet begin the second set, so the first set becomes 4, 3, 1.
TEST_F(DeclTest, FormatStatementsSetTheirFieldsDigitByDigit) {
  struct Case {
    const char* statement;
    FormatFields fields;
  };
  // lead trail round / leadM trailM roundM, point pointM, l t n, sign, value
  const Case cases[] = {
      {"fs 2 4.3", {4, 3, 0, 4, 3, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"fs2 2 2.4 3.3", {2, 4, 0, 3, 3, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"fs 2 10.4", {1, 0, 4, 1, 0, 4, 1, 1, 0, 0, 0, 0, 0}},
      {"fs 2 5,3 lt", {5, 3, 0, 5, 3, 0, 2, 2, 1, 1, 0, 0, 0}},
      {"fs 2 2^4n+", {2, 4, 0, 2, 4, 0, 3, 3, 0, 0, 1, 1, 0}},
      {"FS 2 3 4 S I", {3, 4, 0, 3, 4, 0, 0, 0, 0, 0, 0, 2, 1}},
      {"fs 2 4.3d", {4, 3, 0, 4, 3, 0, 1, 1, 0, 0, 0, 0, 2}},
      {"fs 2 4.3b", {4, 3, 0, 4, 3, 0, 1, 1, 0, 0, 0, 0, 3}},
      {"fs 2 4.3v", {4, 3, 0, 4, 3, 0, 1, 1, 0, 0, 0, 0, 4}},
      // In fs2 a blank after two digits starts the second set; the point goes with its set.
      {"fs2 2 4.3 2,1", {4, 3, 0, 2, 1, 0, 1, 2, 0, 0, 0, 0, 0}},
      {"fs2 2 4.32 21", {4, 3, 2, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"fs2 2 4 3.1 2.2", {4, 3, 1, 2, 2, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"fs2 2 4.3", {4, 3, 0, 4, 3, 0, 1, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_TRUE(Compile(c.statement)) << gTestHost.screen;
    EXPECT_EQ(FieldsOf(2), c.fields);
  }
}

TEST_F(DeclTest, ALaterFormatReplacesTheEarlierOneAndFmtSeesTheLast) {
  // fmt stands before the formats: they are compiled in pass one, fmt in pass two.
  ASSERT_TRUE(Compile("fmt X 3 x\nfs 3 4.3lt\nfs 3 2.1\n")) << gTestHost.screen;
  // The l and t flags of the first "fs 3" are back to 0 as well, so the later statement replaces
  // the whole format and not just the digits it names.
  EXPECT_EQ(FieldsOf(3), (FormatFields{2, 1, 0, 2, 1, 0, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gPost.fmtno[kX], 3);
}

// The number in a fmt statement carries two values: "3.2" is format 3 with 2 occurrences, and a
// plain "3" gives 0 occurrences. Letters keep their case, while the variable name is matched in
// lower case, so "Dwell" finds dwell.
TEST_F(DeclTest, VariableFormatsSetLettersFormatAndPatternAddresses) {
  const std::string formats = "fs 2 4.3\nfs 3 2.0\n";
  struct Case {
    const char* statement;
    const char* variable;
    int16_t format;
    const char* letters;
    const char* pattern;  // null: no pattern address
    int16_t occurrences;
  };
  const Case cases[] = {
      {"fmt X 2 x", "x", 2, "X", nullptr, 0},
      {"fmt 2 y", "y", 2, "", nullptr, 0},
      {"fmt \"A B\" 3 feed", "feed", 3, "A B", nullptr, 0},
      {"fmt Dw 2 Dwell", "dwell", 2, "Dw", nullptr, 0},
      {"fmt \"@G\" 3.2 gcode", "gcode", 3, "@G", "G", 2},
      {"fmt @M 3.5 mi1", "mi1", 3, "@M", "M", 5},
      {"fmt @T 3 t", "t", 3, "@T", "T", 0},
      // 2.3 is just below 2.3 in double arithmetic: its first decimal is 2.
      {"fmt @S 2.3 mi2", "mi2", 2, "@S", "S", 2},
      // Only 15 letters fit the variable; the pattern keeps all of them.
      {"fmt @ABCDEFGHIJKLMNOPQ 2 mi3", "mi3", 2, "@ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOPQ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // Formats 2 and 3 go in front of each statement because fmt stops on a format without digits.
    ASSERT_TRUE(Compile(formats + c.statement)) << gTestHost.screen;
    const int16_t v = Numeric(c.variable);
    ASSERT_GE(v, 0);
    EXPECT_EQ(gPost.fmtno[v], c.format);
    EXPECT_STREQ(gPost.letters[v], c.letters);
    if (c.pattern == nullptr) {
      EXPECT_EQ(gPost.patternCount, 0);
      continue;
    }
    ASSERT_EQ(gPost.patternCount, 1);
    EXPECT_STREQ(gPost.patterns[0].pattern, c.pattern);
    EXPECT_EQ(gPost.patterns[0].variableIndex, v);
    EXPECT_EQ(gPost.patterns[0].occurrences, c.occurrences);
  }
}

// The first fmt has no "@" and adds no pattern address, so three statements leave two. All three
// name x, whose letters come from the last one, while the address added for "@X" stays in the
// table.
TEST_F(DeclTest, EveryFmtWithAnAtAddsAPatternAddressUpToAHundred) {
  std::string post = "fs 2 4.3\nfmt X 2 x\nfmt @X 2 x\nfmt @Y 2 x\n";
  ASSERT_TRUE(Compile(post)) << gTestHost.screen;
  EXPECT_EQ(gPost.patternCount, 2);
  EXPECT_STREQ(gPost.patterns[1].pattern, "Y");
  EXPECT_STREQ(gPost.letters[kX], "@Y");

  std::string full = "fs 2 4.3\n";
  for (int i = 0; i < 100; ++i) full += "fmt @P" + std::to_string(i) + " 2 x\n";
  ASSERT_TRUE(Compile(full)) << gTestHost.screen;
  EXPECT_EQ(gPost.patternCount, 100);
  ExpectStop(full + "fmt @Q 2 y\n", "10330\n", 102);
}

// ---- strings

TEST_F(DeclTest, StringDeclarationsSetTheirValue) {
  struct Case {
    const char* post;
    const char* string;
    const char* value;
  };
  // A value without quotes ends at the first blank, so "Hello there" keeps only "Hello"; either
  // kind of quote keeps the blanks. scomm may be given twice, and the later line wins even when
  // its value is empty, whereas a second line for a user string such as sabc is a stop.
  const Case cases[] = {
      {"sabc Hello there", "sabc", "Hello"},
      {"sabc \"Hello there\"", "sabc", "Hello there"},
      {"SABC 'Mixed Case'", "sabc", "Mixed Case"},
      {"sabc", "sabc", ""},
      {"smsg\n  \"Hello world\"\n", "smsg", "Hello world"},
      {"sextnci .NCX", "sextnci", ".NCX"},  // a predefined string takes a value
      {"scomm first\nscomm second", "scomm", "second"},
      {"scomm first\nscomm", "scomm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    ASSERT_TRUE(Compile(c.post)) << gTestHost.screen;
    const int16_t s = FindString(c.string);
    ASSERT_GE(s, 0);
    EXPECT_STREQ(gPost.strValue[s], c.value);
  }
  ASSERT_TRUE(Compile("sextnci .NCX\n"));
  // Giving a value to a predefined string reuses its slot, so the string count does not grow.
  EXPECT_EQ(gPost.Sn, kPredefinedStrings);
}

TEST_F(DeclTest, AValueOnTheNextLineIsNotCompiledAgainAsAStatement) {
  // Pass two steps over the value's line: compiled as a statement it would declare a global
  // formula on time or stop.
  ASSERT_TRUE(Compile("smsg\n  Time:10\nsnext\n  \"x = 1\"\nfoo : 2\n")) << gTestHost.screen;
  EXPECT_STREQ(gPost.strValue[FindString("smsg")], "Time:10");
  EXPECT_STREQ(gPost.strValue[FindString("snext")], "x = 1");
  EXPECT_EQ(gPost.FMLX[kTime], 0);
  EXPECT_EQ(gPost.VR[kTime], 0.0);
  // foo gets its value only if pass two steps over exactly one value line for each of the two
  // strings and then picks up at the next statement.
  EXPECT_EQ(gPost.VR[Numeric("foo")], 2.0);
}

TEST_F(DeclTest, AStatementAfterAnEmptyValueIsCompiled) {
  // The line after smsg does not begin with a blank, so it is a statement of its own and not the
  // value of smsg.
  ASSERT_TRUE(Compile("smsg\nsdef x\n")) << gTestHost.screen;
  EXPECT_STREQ(gPost.strValue[FindString("smsg")], "");
  EXPECT_STREQ(gPost.strValue[FindString("sdef")], "x");
}

// ---- global formulas and initial values

TEST_F(DeclTest, AGlobalFormulaStaysInTheStream) {
  ASSERT_TRUE(Compile("foo = x + 1\n")) << gTestHost.screen;
  const int16_t foo = Numeric("foo");
  ASSERT_GE(foo, 0);
  // Stream positions start at 1, which leaves 0 to mean that a variable has no formula. The
  // formula x + 1 takes five tokens: the operator, its two operands, the result and the end of
  // line. They fill positions 1 to 5, so the next free position lies beyond 5.
  EXPECT_EQ(gPost.FMLX[foo], 1);
  EXPECT_GT(gPost.ptxin, 5);
  EXPECT_EQ(gPost.tokens[1].idtyp, kIdOperator);
  EXPECT_EQ(gPost.tokens[2].idtyp, kIdNumeric);
  EXPECT_EQ(gPost.tokens[2].index, kX);
}

TEST_F(DeclTest, AnInitialValueIsEvaluatedAndLeavesNothingBehind) {
  ASSERT_TRUE(Compile("x : 2 * pi\ny: 3\nz :-4\n")) << gTestHost.screen;
  const double twoPi = 2 * 3.141592653589793;
  EXPECT_DOUBLE_EQ(gPost.VR[kX], twoPi);
  EXPECT_DOUBLE_EQ(gPost.VP[kX], twoPi);
  EXPECT_DOUBLE_EQ(gPost.VP[kXnci], twoPi);
  // Only the previous value of xnci follows the initial value of x; its current value stays 0.
  EXPECT_EQ(gPost.VR[kXnci], 0.0);
  EXPECT_EQ(gPost.VP[kYnci], 3.0);
  EXPECT_EQ(gPost.VP[kZnci], -4.0);
  EXPECT_EQ(gPost.FMLX[kX], 0);
  EXPECT_EQ(gPost.ptxin, 1);
  // The formula scanner makes a numeric variable for every constant, so these lines add some while
  // they compile. The count is back at the predefined variables, and the first slot after them has
  // neither name nor value, so the next declaration starts from a clean slot.
  EXPECT_EQ(gPost.vn, kPredefinedNumerics);
  EXPECT_STREQ(gPost.varName[kPredefinedNumerics], "");
  EXPECT_EQ(gPost.VR[kPredefinedNumerics], 0.0);
}

TEST_F(DeclTest, InitialValuesMayRepeatButNotContradict) {
  struct Case {
    const char* post;
    bool compiles;
    const char* shown;  // when it stops
    int line;
  };
  // A second value must agree with the first within a small tolerance: 5.0000005 passes after 5,
  // but 6 does not. vtol follows another rule: 0.001 may replace 0.0005, yet once 0.001 is set
  // even the same value again is a stop. A variable with a global formula accepts neither another
  // formula nor an initial value.
  const Case cases[] = {
      {"x : 5\nx : 5\n", true, "", 0},
      {"x : 5\nx : 5.0000005\n", true, "", 0},
      {"x : 5\nx : 6\n", false, "10216x\n", 2},
      {"pi : 3\n", false, "10216pi\n", 1},
      {"pi : 3.1415926535\n", true, "", 0},
      {"x : 0\nx : 7\n", true, "", 0},  // 0 was no value yet
      {"vtol : 0.001\n", true, "", 0},
      {"vtol : 0.0005\nvtol : 0.001\n", true, "", 0},
      {"vtol : 0.001\nvtol : 0.001\n", false, "10216vtol\n", 2},
      {"vtol : 0.001\nvtol : 0.002\n", false, "10216vtol\n", 2},
      {"foo = 1\nfoo = 2\n", false, "10214foo\n", 2},
      {"foo = 1\nfoo : 1\n", false, "10214foo\n", 2},
  };
  for (const Case& c : cases) {
    if (c.compiles) {
      SCOPED_TRACE(c.post);
      EXPECT_TRUE(Compile(c.post)) << gTestHost.screen;
    } else {
      ExpectStop(c.post, c.shown, c.line);
    }
  }
  // An initial value is worked out at its own line, so b sees the 2 that the line above gave to a:
  // 2 * 3 + 1 is 7.
  ASSERT_TRUE(Compile("a : 2\nb : a * 3 + 1\n"));
  EXPECT_EQ(gPost.VR[Numeric("b")], 7.0);
  ASSERT_TRUE(Compile("vtol : 0.001\n"));
  EXPECT_EQ(gPost.VR[kVtol], 0.001);
}

TEST_F(DeclTest, ANameLongerThanTwentyFiveCharactersIsOneVariable) {
  // Both lines name the same first 25 characters, under which the variable is stored.
  const std::string name(30, 'n');
  ASSERT_TRUE(Compile(name + " : 2\n" + name + "x : 2\n")) << gTestHost.screen;
  EXPECT_EQ(gPost.vn, kPredefinedNumerics + 1);
  EXPECT_EQ(gPost.VR[kPredefinedNumerics], 2.0);
  // The names have 30 and 31 characters, but the message shows the 25 that are stored. The stop
  // comes from the values 2 and 3, which contradict each other under that one name.
  ExpectStop(name + " : 2\n" + name + "x : 3\n", "10216" + std::string(25, 'n') + "\n", 2);
}

// ---- lookup tables

TEST_F(DeclTest, LookupTablesKeepTheirRowsOneAfterAnother) {
  // The comment and the blank line between the rows do not count as rows. All tables share the two
  // row arrays, so table 2 begins at row 3, right after the three rows of table 7.
  ASSERT_TRUE(
      Compile("flktbl 7 3\n1 10\n2 20  # two\n\n3 30\n"
              "flktbl 2 1\n -5.5 0.25\nfoo : 4\n"))
      << gTestHost.screen;
  ASSERT_EQ(gPost.lookupCount, 2);
  EXPECT_EQ(gPost.lookupRows, 4);
  const LookupDirectoryEntry& a = gPost.lookupDirectory[0];
  const LookupDirectoryEntry& b = gPost.lookupDirectory[1];
  EXPECT_EQ(a.tableNumber, 7);
  EXPECT_EQ(a.rowCount, 3);
  EXPECT_EQ(a.firstRow, 0);
  EXPECT_EQ(b.tableNumber, 2);
  EXPECT_EQ(b.rowCount, 1);
  EXPECT_EQ(b.firstRow, 3);
  const double first[] = {1, 2, 3, -5.5};
  const double second[] = {10, 20, 30, 0.25};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(gPost.lookupFirst[r], first[r]) << r;
    EXPECT_EQ(gPost.lookupSecond[r], second[r]) << r;
  }
  // Pass two skipped exactly the rows: the line after them was compiled.
  EXPECT_EQ(gPost.VR[Numeric("foo")], 4.0);
}

TEST_F(DeclTest, ATableWithoutRowsSkipsNoLine) {
  ASSERT_TRUE(Compile("flktbl 1 0\nfoo : 3\n")) << gTestHost.screen;
  // The empty table still gets its directory entry.
  EXPECT_EQ(gPost.lookupCount, 1);
  EXPECT_EQ(gPost.VR[Numeric("foo")], 3.0);
}

// ---- buffers

TEST_F(DeclTest, BuffersTakeModeWidthAndLoadFlag) {
  ASSERT_TRUE(Compile("fbuf 1 0 5\nfbuf 10 2 80 0\nfbuf 3 1 20 7 9\n")) << gTestHost.screen;
  const BufferFile& one = gPost.buffers[0];
  EXPECT_EQ(one.mode, 0);
  EXPECT_EQ(one.width, 5);
  EXPECT_EQ(one.loadFlag, 1);
  // Buffers are numbered from 1 and stored from 0, so buffer 10 is in slot 9. Question slots, in
  // contrast, are indexed by the question number itself.
  const BufferFile& ten = gPost.buffers[9];
  EXPECT_EQ(ten.mode, 2);
  EXPECT_EQ(ten.width, 80);
  EXPECT_EQ(ten.loadFlag, 0);
  EXPECT_EQ(gPost.buffers[2].loadFlag, 1);  // five numbers: the load flag is not given
}

// ---- string selections, questions, answers

TEST_F(DeclTest, AStringSelectionPointsTheTargetAtItsThreeTokens) {
  ASSERT_TRUE(Compile("sg0 G0\nsg1 G1\nsgcode\nfstrsel sg0 gcode sgcode\n")) << gTestHost.screen;
  const int16_t target = FindString("sgcode");
  ASSERT_EQ(gPost.strFormula[target], 1);
  // The selection takes exactly positions 1 to 3. Unlike a global formula it has no end-of-line
  // token after it.
  EXPECT_EQ(gPost.ptxin, 4);
  EXPECT_EQ(gPost.tokens[1].idtyp, kIdStringSelect);
  EXPECT_EQ(gPost.tokens[1].index, 2);
  EXPECT_EQ(gPost.tokens[2].idtyp, kIdString);
  EXPECT_EQ(gPost.tokens[2].index, FindString("sg0"));
  EXPECT_EQ(gPost.tokens[3].idtyp, kIdNumeric);
  EXPECT_EQ(gPost.tokens[3].index, kGcode);
}

TEST_F(DeclTest, QuestionsTakeTheirItemAndPrompt) {
  // The prompt is everything after the item's name, including the blank that separates them and
  // any blank at the end. An item written prv_x is stored as the index of x with the
  // previous-value type, so the type alone tells it from x.
  ASSERT_TRUE(
      Compile("feed : 0\nsname\n"
              "fq 1 feed Enter the //feed// (was //prv_feed//): \n"
              "fq 20 sname Your name? //sname// //seqno//\n"
              "fq 3 prv_x First\n"
              "FQ 3 y Second //x//\n"
              "fq 4 prv_x\n"))
      << gTestHost.screen;
  const QuestionSlot& one = gPost.questions[1];
  EXPECT_EQ(one.qItemIndex, Numeric("feed"));
  EXPECT_EQ(one.qItemType, kIdNumeric);
  EXPECT_STREQ(one.qPrompt, " Enter the //feed// (was //prv_feed//): ");
  const QuestionSlot& twenty = gPost.questions[20];
  EXPECT_EQ(twenty.qItemIndex, FindString("sname"));
  EXPECT_EQ(twenty.qItemType, kIdString);
  const QuestionSlot& three = gPost.questions[3];  // replaced by the later fq 3
  EXPECT_EQ(three.qItemIndex, kY);
  EXPECT_EQ(three.qItemType, kIdNumeric);
  EXPECT_STREQ(three.qPrompt, " Second //x//");
  EXPECT_EQ(gPost.questions[4].qItemIndex, kX);
  EXPECT_EQ(gPost.questions[4].qItemType, kIdPrevious);
  EXPECT_STREQ(gPost.questions[4].qPrompt, "");
  EXPECT_STREQ(gPost.questions[2].qPrompt, "");
}

TEST_F(DeclTest, QuestionPromptReferencesMustNameDeclaredVariables) {
  // A reference fails when the name is not declared, when the closing "//" is absent, or when
  // nothing stands between the slashes. Case counts too: feed is declared, yet "//Feed//" is
  // refused.
  const char* bad[] = {"//nofeed//",
                       "//x",
                       "x ////",
                       "//prv_nope//",
                       "//sname//",
                       "//Feed//",
                       "//abcdefghijklmnopqrstuvwxyz1//"};
  for (const char* prompt : bad) {
    ExpectStop(std::string("feed : 0\nfq 7 x ") + prompt + "\n", "10386 7\n", 2);
  }
  EXPECT_TRUE(Compile("fq 7 x //y// and //z//\n")) << gTestHost.screen;
}

TEST_F(DeclTest, AnAnswerLineSetsItsQuestionsString) {
  struct Case {
    const char* line;
    const char* value;  // of sq38
  };
  const Case cases[] = {
      {"38. What feed? 300", "300"},
      {"38.   Feed?   12 mm/min   ", "12 mm/min"},
      {"38? 7", "7"},           // no full stop: the whole line before it is the number
      {"038. Feed? 5", "5"},    // read as a decimal number
      {"39. Other? 5", "old"},  // sq39 does not exist
      {"38. No question mark", "old"},
      {"38. Empty?   ", "old"},
      {"123456. Too long? 5", "old"},  // more than five characters before the full stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // sq38 starts as "old", so a case that expects "old" shows that the answer line was passed
    // over without a stop and without touching the string.
    ASSERT_TRUE(Compile(std::string("sq38 old\n") + c.line + "\n")) << gTestHost.screen;
    EXPECT_STREQ(gPost.strValue[FindString("sq38")], c.value);
  }
}

// ---- string and user tables

TEST_F(DeclTest, StringTableEntriesNameTheirVariables) {
  // Entries may share a line, as the last two do here, whereas the rows of a lookup table must
  // stand one to a line.
  ASSERT_TRUE(Compile("fstrtbl 3\n \"G0\" gcode 0\n \"(\" comm 1 \")\" end_comm 2\nfoo : 1\n"))
      << gTestHost.screen;
  EXPECT_EQ(gPost.Strtblsiz, 3);
  const StringTableEntry* e = gPost.stringTable;
  EXPECT_STREQ(e[0].text, "G0");
  EXPECT_STREQ(e[0].variableName, "gcode");
  EXPECT_EQ(e[0].variableIndex, kGcode);
  EXPECT_EQ(e[0].number, 0);
  EXPECT_STREQ(e[1].text, "(");
  EXPECT_EQ(e[1].variableIndex, kComm);
  EXPECT_EQ(e[2].variableIndex, kEndComm);
  EXPECT_EQ(e[2].number, 2);
  // Entries past the declared count read as empty, with -1 for index and number, up to the last
  // one at 99.
  EXPECT_STREQ(e[3].text, "");
  EXPECT_EQ(e[3].variableIndex, -1);
  EXPECT_EQ(e[99].number, -1);
  EXPECT_EQ(gPost.VR[Numeric("foo")], 1.0);
}

TEST_F(DeclTest, UserTableEntriesNameUserPostblocks) {
  // The postblocks are declared in the post itself because a user table accepts only those: a
  // predefined one such as pcomment is a stop, and so is a name in the wrong case.
  ASSERT_TRUE(Compile("psub\npaux\nfusertbl 2\n \"M98\" psub\n \"M99\" paux\n"))
      << gTestHost.screen;
  EXPECT_EQ(gPost.Usertblsiz, 2);
  EXPECT_STREQ(gPost.userTable[0].text, "M98");
  EXPECT_STREQ(gPost.userTable[0].postblockName, "psub");
  EXPECT_EQ(gPost.userTable[0].postblockIndex, FindPostblock("psub"));
  EXPECT_EQ(gPost.userTable[1].postblockIndex, FindPostblock("paux"));
  EXPECT_EQ(gPost.userTable[2].postblockIndex, -1);
}

// ---- every stop of a declaration

TEST_F(DeclTest, BrokenDeclarationsStopWithTheirMessageAndLine) {
  struct Case {
    std::string post;
    std::string shown;
    int line;
  };
  const Case cases[] = {
      // formats
      {"fs 0 2.4", "10098 30\n", 1},
      {"# head\nfs2 31 2.4", "10098 30\n", 2},
      {"fs x 2.4", "10098 30\n", 1},
      {"fs 2 1234", "10130\n", 1},
      {"fs2 2 2.4 3214", "10130\n", 1},
      {"fs 2 2.4 id", "10132\n", 1},
      {"fs 2 2.4X", "10134X10136\n", 1},
      {"fs 2 2.4\xE9", "10134\xE9\n", 1},
      // variable formats
      {"fmt X 0 x", "10100  30\n", 1},
      {"fmt X 31 x", "10100  30\n", 1},
      {"fmt X -2.5 x", "10100  30\n", 1},
      {"fmt X", "10100  30\n", 1},
      {"fmt X 5 x", "10102  510103\n", 1},
      {"fs2 6 2.4 \nfmt X 6 x", "10102  610103\n", 2},  // the trailing blank began a second set
      {"fs 2 2.4\nfmt X 2", "10114\n", 2},
      // strings, formulas
      {"sabc\nsabc", "10221sabc\n", 2},
      {"x.y = 1", "10134.10138\n", 1},
      {"foo = 1 +* 2", "10052\n", 1},
      // lookup tables
      {"flktbl 1 2\n1 10 2 20\n", "10400\n", 2},
      {"flktbl 1 2\n1\n10\n", "10400\n", 3},
      {"flktbl 1 1 5 6\n", "10400\n", 1},
      {"flktbl 1 -1\n", "10401\n", 1},
      {"flktbl 1 2\n1 10\n", "10368\n", 3},
      {"flktbl 1\n", "10220\n", 2},
      {"flktbl 40000 1\n1 2\n", "10405\n", 1},
      // buffers
      {"fbuf 0 1 5", "10074  010075\n", 1},
      {"fbuf 11 1 5", "10074 1110075\n", 1},
      {"fbuf", "10402\n", 1},
      {"fbuf 1 1", "10402\n", 1},
      {"fbuf 1 1 0", "10403\n", 1},
      {"fbuf 1 1 21", "10403\n", 1},
      {"fbuf 1 1 79", "10403\n", 1},
      // string selections
      {"sa\nsb\nfstrsel sa nosel sb", "10114nosel\n", 3},
      {"sb\nfstrsel snone gcode sb", "10114snone\n", 2},
      {"sa\nfstrsel sa gcode snone", "10114snone\n", 2},
      // questions
      {"fq 0 x", "10120  20\n", 1},
      {"fq 21 x", "10120  20\n", 1},
      {"fq x", "10220\n", 1},
      {"fq 1 nothing", "10114nothing\n", 1},
      {"fq 1", "10114\n", 1},
      {"fq 4 x " + std::string(80, 'p'), "10388 4\n", 1},
      // string tables
      {"fstrtbl 101", "10320\n", 1},
      {"fstrtbl -1", "10404\n", 1},
      {"fstrtbl 1\n \"G0\" nothing 0", "10114nothing\n", 2},
      {"fstrtbl 1\n \"G0\" GCODE 0", "10114GCODE\n", 2},
      {"fstrtbl 1\n \"G0\" gcode", "10220\n", 2},  // the file ends without a line end
      {"fstrtbl 1\n \"G0\" gcode 99999", "10405\n", 2},
      {"fstrtbl 2\n \"G0\" gcode 0\n", "10114\n", 3},
      // user tables
      {"fusertbl 41", "10322\n", 1},
      {"fusertbl -3", "10404\n", 1},
      {"fusertbl 1\n \"M98\" pnone", "10324pnone\n", 2},
      {"fusertbl 1\n \"M98\" pcomment", "10326\n", 2},
      {"psub\nfusertbl 1\n \"M98\" PSUB", "10324PSUB\n", 3},
  };
  // The blank before the prompt counts: 79 letters make a prompt of 80 characters, which fits, and
  // the case with 80 letters makes 81 and stops.
  for (const Case& c : cases) ExpectStop(c.post, c.shown, c.line);
  // The prompt of 80 characters fits.
  EXPECT_TRUE(Compile("fq 4 x " + std::string(79, 'p'))) << gTestHost.screen;
}

TEST_F(DeclTest, AnInitialValueThatCannotBeEvaluatedNamesItsStatement) {
  EXPECT_FALSE(Compile("foo : 1/0\n"));
  // Unlike ExpectStop, this accepts the message anywhere on the screen, so it does not fix what is
  // shown before it.
  EXPECT_NE(gTestHost.screen.find("10164foo\n"), std::string::npos) << gTestHost.screen;
}

// The limit is the largest int16_t and applies to the sum over all tables: 32000 + 767 is 32767,
// and one more row is refused.
TEST_F(DeclTest, LookupTablesHoldAtMost32767RowsTogether) {
  std::string post = "flktbl 1 32000\n";
  for (int r = 0; r < 32000; ++r) post += "1 2\n";
  std::string last = "flktbl 2 767\n";
  for (int r = 0; r < 767; ++r) last += "3 4\n";
  ASSERT_TRUE(Compile(post + last)) << gTestHost.screen;
  EXPECT_EQ(gPost.lookupRows, 32767);
  EXPECT_EQ(gPost.lookupDirectory[1].firstRow, 32000);
  EXPECT_EQ(gPost.lookupSecond[32766], 4.0);
  ExpectStop(post + "flktbl 2 768\n", "10401\n", 32002);
}

}  // namespace
}  // namespace wirerev
