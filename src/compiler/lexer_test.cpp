// The post source reader: reading lines (comments, split long lines, the last line, CR LF), going
// back to a recorded line, the character classes, and the scanners with their stops.
#include "compiler/lexer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/file_io.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

// Gives the tests two ways to feed the reader. Source puts a real file behind it, which ReadLine
// and ReReadLineAt need; Line fills the current line directly, enough for scanners that stay
// within one line. Results are read from the shared gLexer and from the captured screen. A stop
// ends the run's state, so loops over stopping cases call FreshRunWithTables before each one.
class LexerTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
    test::FreshRunWithTables();
  }

  // Makes `text` the post source, read from its start.
  void Source(const std::string& text) {
    // Tests call Source once per case, and the slot holds one stream, so the previous file is
    // closed before its place is overwritten.
    CloseSource();
    const std::string path = test::WriteFile(dir_, "lexer.pst", text);
    gFiles.byKind[kFilePost].stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(gFiles.byKind[kFilePost].stream, nullptr);
    // ReadLine adds one before it reads, so starting from 0 makes the first physical line number
    // 1.
    SetPostLine(0);
    // With length and position both 0 the line counts as used up, so nothing of an earlier case
    // can be scanned before the first ReadLine.
    gLexer.length = 0;
    gLexer.position = 0;
  }

  // Makes `text` the current line, position 0, without a file behind it.
  static void Line(const std::string& text, int16_t lineNumber = 9) {
    CopyText(gLexer.line, text);
    // Measured on the stored copy, not on `text`, so that the length agrees with the characters
    // the scanners will find in the buffer.
    gLexer.length = static_cast<int16_t>(std::string(gLexer.line).size());
    gLexer.position = 0;
    SetPostLine(lineNumber);
  }

  static void CloseSource() {
    // A reference to the slot itself: setting it to null below keeps a second call from closing
    // the same stream twice, and PostSource then returns null, for which ReadLine gives an empty
    // line.
    FILE*& stream = gFiles.byKind[kFilePost].stream;
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
  }

  // Every line that ReadLine gives until the end of the file, as "number:text|".
  static std::string AllLines() {
    std::string lines;
    // Length 0 can serve as the end mark because ReadLine skips empty lines itself. A line of
    // blanks alone has a length above 0 and is listed.
    for (ReadLine(); gLexer.length > 0; ReadLine()) {
      lines += std::to_string(gLexer.lineNumber) + ":" + gLexer.line + "|";
    }
    return lines;
  }

  // The screen of a stop at post line `line` that printed `text` first.
  static std::string StopScreen(const std::string& text, int line) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", line);
    return "<clear><prompt>" + text + "10158" + number + "\n";
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // whatever the stop prints after the post line is not compared.
  static bool ScreenBegins(const std::string& text) { return gTestHost.screen.rfind(text, 0) == 0; }

  std::string dir_;
};

TEST_F(LexerTest, ReadLineCutsCommentsSkipsEmptyLinesAndCountsEveryPhysicalLine) {
  // The letters change exactly where the buffer is full: 254 characters plus the terminating zero
  // fill kLineSize, and the other 46 must come back as a line with its own number.
  const std::string longLine = std::string(254, 'a') + std::string(46, 'b');
  struct Case {
    const char* name;
    std::string text;
    std::string lines;
  };
  const Case cases[] = {
      {"comment cut, blank before it kept", "  x = 1 # comment\n", "1:  x = 1 |"},
      {"a # inside quotes cuts too", "\ns \"a#b\"\n", "2:s \"a|"},
      {"comment and empty lines counted", "# head\n\n#\nabc\n", "4:abc|"},
      {"blanks before a comment stay a line", "   # indented\n", "1:   |"},
      {"300 characters are two lines", longLine + "\nnext\n",
       "1:" + std::string(254, 'a') + "|2:" + std::string(46, 'b') + "|3:next|"},
      {"the last line without a line end", "a\nb", "1:a|2:b|"},
      {"CR LF line ends", "a\r\nb\r\n", "1:a|2:b|"},
      {"an empty file", "", ""},
      {"only comments", "# one\n#two\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source(c.text);
    EXPECT_EQ(AllLines(), c.lines);
    // The ReadLine that ended AllLines found no further line, so it must leave an empty line at
    // position 0.
    EXPECT_EQ(gLexer.position, 0);
    EXPECT_STREQ(gLexer.line, "");
  }
}

TEST_F(LexerTest, ReReadLineAtReturnsToARecordedLineWithItsNumber) {
  Source("first\n# skipped\nsecond # note\nthird\n");
  ReadLine();
  ReadLine();
  ASSERT_STREQ(gLexer.line, "second ");
  // The position is taken anew for every physical line, so after the skipped comment it is the
  // start of "second", not of the comment line.
  const int64_t second = gLexer.linePosition;
  ReadLine();
  ASSERT_EQ(gLexer.lineNumber, 4);
  // The number passed is the line's own. ReReadLineAt sets 2 and ReadLine raises it to 3.
  ReReadLineAt(second, 3);
  EXPECT_STREQ(gLexer.line, "second ");
  EXPECT_EQ(gLexer.lineNumber, 3);
  EXPECT_EQ(gLexer.position, 0);
  // Reading goes on in the file right behind the re-read line, so "third" comes again, with number
  // 4 as before.
  ReadLine();
  EXPECT_STREQ(gLexer.line, "third");
  EXPECT_EQ(gLexer.lineNumber, 4);
}

TEST_F(LexerTest, ReReadLineAtAnUnsetablePositionStopsNamingTheStatement) {
  Source("a\n");
  // A failed seek stops with the statement's name instead of a post line, so the name has to be
  // set for the screen to show it.
  SetErrorContext("pmove");
  EXPECT_TRUE(Aborts([] { ReReadLineAt(-5, 1); }));
  EXPECT_TRUE(ScreenBegins("<clear><prompt>10060\n10164pmove\n")) << gTestHost.screen;
}

TEST_F(LexerTest, CharacterClassesFollowTheTable) {
  struct Case {
    const char* characters;
    int8_t cls;
  };
  const Case cases[] = {
      {" \t", kClassBlank},
      {"(", kClassOpen},
      {")", kClassClose},
      {"*", kClassStar},
      {"+", kClassPlus},
      {",", kClassComma},
      {"-", kClassMinus},
      {".", kClassPoint},
      {"/", kClassSlash},
      {"0123456789", kClassDigit},
      {"AZ", kClassUpper},
      {"az_", kClassLower},
      {"=", kClassEquals},
      {"\"", kClassDoubleQuote},
      {"!#$%:;?@[\\]`{}~", kClassPunctuation},
      {"^", kClassCaret},
      {">", kClassGreater},
      {"<", kClassLess},
      {"&", kClassAmpersand},
      {"|", kClassBar},
      {"'", kClassSingleQuote},
  };
  for (const Case& c : cases) {
    for (const char* p = c.characters; *p != '\0'; ++p) {
      SCOPED_TRACE(std::string(1, *p));
      EXPECT_EQ(kCharClasses[static_cast<unsigned char>(*p)], c.cls);
    }
  }
  // The zero ends the strings above, so its class is checked by itself. It counts as a blank,
  // which is how the scanners end a word at the end of a line.
  EXPECT_EQ(kCharClasses[0], kClassBlank);
  // 13 is among the illegal codes: a carriage return must be taken as a line end while reading,
  // since a scanner that met one would stop.
  for (int code : {1, 8, 10, 13, 27, 31, 127, 128, 0xE9, 255}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(kCharClasses[code], kClassIllegal);
  }
}

TEST_F(LexerTest, SetCharStoresATabAsABlankAndSetCharLowerLowersLetters) {
  SetPostLine(3);
  SetChar('\t');
  EXPECT_EQ(gLexer.current, ' ');
  EXPECT_EQ(gLexer.currentClass, kClassBlank);
  SetChar('Q');
  EXPECT_EQ(gLexer.current, 'Q');
  EXPECT_EQ(gLexer.currentClass, kClassUpper);
  SetCharLower('Q');
  EXPECT_EQ(gLexer.current, 'q');
  EXPECT_EQ(gLexer.currentClass, kClassLower);
  SetCharLower('7');
  EXPECT_EQ(gLexer.current, '7');
  EXPECT_EQ(gLexer.currentClass, kClassDigit);
}

TEST_F(LexerTest, AnIllegalCharacterStopsWithItself) {
  // Where char is signed, '\xE9' is negative; SetChar converts to unsigned char before it indexes
  // the class table.
  for (const char c : {'\xE9', '\x01', '\x7F'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    test::FreshRunWithTables();
    SetPostLine(12);
    EXPECT_TRUE(Aborts([c] { SetCharLower(c); }));
    EXPECT_TRUE(ScreenBegins(StopScreen("10134" + std::string(1, c) + "\n", 12)))
        << gTestHost.screen;
  }
}

TEST_F(LexerTest, ReadWordLowersAndConsumesTheBlankAfterTheWord) {
  // The word fills indexes 2 to 4 and the blank at 5 is consumed, hence position 6. The second
  // word ends with the blank at 9, hence 10, which is also the line's length.
  Line("  FMT  X2 ");
  ReadWord();
  EXPECT_STREQ(gLexer.nameBuffer, "fmt");
  EXPECT_EQ(gLexer.position, 6);
  ReadWord();
  EXPECT_STREQ(gLexer.nameBuffer, "x2");
  EXPECT_EQ(gLexer.position, 10);
  // The line is used up: the position ends one past its end and stays there.
  ReadWord();
  EXPECT_STREQ(gLexer.nameBuffer, "");
  EXPECT_EQ(gLexer.position, 11);
  ReadWord();
  EXPECT_EQ(gLexer.position, 11);

  // No blank follows the word, so the terminating zero at index 4 is consumed in its place and the
  // position becomes 5, one past the end.
  Line("Tail");
  ReadWord();
  EXPECT_STREQ(gLexer.nameBuffer, "tail");
  EXPECT_EQ(gLexer.position, 5);
}

TEST_F(LexerTest, ReadQuotedKeepsCaseAndUnderstandsQuotes) {
  struct Case {
    const char* line;
    const char* word;
    QuoteSeen seen;
    int16_t position;
  };
  // A quote counts as one only as the first character, so a"b keeps it. Text after the closing
  // quote still joins the word: in 'a b'c d the quote closes at index 4, c is added, and the blank
  // at 6 leaves position 7. An unclosed text runs to the end of the line and reports kOpen.
  const Case cases[] = {
      {"Plain Word", "Plain", QuoteSeen::kNone, 6},
      {"  \"Hello world\" next", "Hello world", QuoteSeen::kClosed, 16},
      {"'a b'c d", "a bc", QuoteSeen::kClosed, 7},
      {"\"mixed 'quotes'\"", "mixed 'quotes'", QuoteSeen::kClosed, 17},
      {"\"open text", "open text", QuoteSeen::kOpen, 11},
      {"\"tab\tinside\"", "tab inside", QuoteSeen::kClosed, 13},
      {"a\"b c", "a\"b", QuoteSeen::kNone, 4},
      {"", "", QuoteSeen::kNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Line(c.line);
    EXPECT_EQ(ReadQuoted(), c.seen);
    EXPECT_STREQ(gLexer.nameBuffer, c.word);
    EXPECT_EQ(gLexer.position, c.position);
  }
}

TEST_F(LexerTest, ReadStringValueTakesTheNextLineOnlyWhenItBeginsWithABlank) {
  struct Case {
    const char* name;
    const char* text;
    const char* value;
    const char* current;  // the line current afterwards
    int16_t position;     // 0: that line is still to be compiled
  };
  // Position 0 in the last two cases shows that ReadStringValue has read a new line but taken
  // nothing from it, so the caller can compile "psof x" as the next statement.
  const Case cases[] = {
      {"on its line", "smsg \"Hello world\"\nnext\n", "Hello world", "smsg \"Hello world\"", 19},
      {"on the next line", "smsg\n  \"Hello world\" more\nnext\n", "Hello world",
       "  \"Hello world\" more", 16},
      {"next line begins with a tab", "smsg\n\tHello\n", "Hello", "\tHello", 7},
      {"next line is a statement", "smsg\npsof x\n", "", "psof x", 0},
      {"at the end of the file", "smsg\n", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source(c.text);
    ReadLine();
    ReadWord();
    // Filled beforehand, so the cases that expect an empty value prove that it was really cleared.
    Text value = "unchanged";
    ReadStringValue(value);
    EXPECT_STREQ(value, c.value);
    EXPECT_STREQ(gLexer.line, c.current);
    EXPECT_EQ(gLexer.position, c.position);
  }
  // Of 100 characters the scanner keeps all in its name buffer; the cut to 80 happens when the
  // value is copied out.
  Line("s " + std::string(100, 'x'));
  ReadWord();
  Text value;
  ReadStringValue(value);
  EXPECT_EQ(std::string(value), std::string(80, 'x'));
}

TEST_F(LexerTest, ReadIntParamReadsHereOrOnTheNextLine) {
  // A word that converts to 0 is accepted only if it is exactly "0", which separates a real zero
  // from a word that is no number.
  Source("fq 12\n  7\nzero 0\nbig 99999999999\nneg -4\n");
  ReadLine();
  ReadWord();
  EXPECT_EQ(ReadIntParam(), 12);
  EXPECT_EQ(ReadIntParam(), 7);  // from the next line
  EXPECT_EQ(gLexer.lineNumber, 2);
  ReadLine();
  ReadWord();
  EXPECT_EQ(ReadIntParam(), 0);
  ReadLine();
  ReadWord();
  EXPECT_EQ(ReadIntParam(), INT_MAX);  // saturated, so range checks reject it
  ReadLine();
  ReadWord();
  EXPECT_EQ(ReadIntParam(), -4);
}

TEST_F(LexerTest, ReadIntParamStopsOnAMissingOrNonIntegerWord) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"n abc\n", 1},  // not a number
      {"n\n", 2},      // nothing up to the end of the file
      {"n\nx\n", 2},   // the next line's word is no number either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::FreshRunWithTables();
    Source(c.text);
    ReadLine();
    ReadWord();
    EXPECT_TRUE(Aborts([] { ReadIntParam(); }));
    EXPECT_TRUE(ScreenBegins(StopScreen("10220\n", c.line))) << gTestHost.screen;
  }
}

TEST_F(LexerTest, ReadRealParamReadsANumberAndStopsWhenNoneIsLeft) {
  Source("r 2.5 abc\n -7\n");
  ReadLine();
  ReadWord();
  EXPECT_EQ(ReadRealParam(), 2.5);
  EXPECT_EQ(ReadRealParam(), 0.0);  // a word that is no number reads as 0
  EXPECT_EQ(ReadRealParam(), -7.0);
  EXPECT_TRUE(Aborts([] { ReadRealParam(); }));
  EXPECT_TRUE(ScreenBegins(StopScreen("10368\n", 3))) << gTestHost.screen;
}

TEST_F(LexerTest, ReadRealListSplitsAtBlanks) {
  double values[4] = {};
  // The "x" is counted as the fourth entry although it converts to 0.0; the count tells how many
  // words were read, not how many were numbers.
  EXPECT_EQ(ReadRealList("  1 2.5\t-3   x ", values, 4), 4);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[1], 2.5);
  EXPECT_EQ(values[2], -3.0);
  EXPECT_EQ(values[3], 0.0);
  EXPECT_EQ(ReadRealList("1 2 3 4 5 6", values, 4), 4);
  EXPECT_EQ(ReadRealList("   ", values, 4), 0);
  // A word is read by its first 80 characters.
  EXPECT_EQ(ReadRealList(("1" + std::string(90, '0')).c_str(), values, 4), 1);
  // The cut leaves a 1 and 79 of the 90 zeros.
  EXPECT_EQ(values[0], 1e79);
}

TEST_F(LexerTest, ReadTargetNameReadsUpToTheEqualsOrTheColon) {
  struct Case {
    const char* line;
    const char* name;
    bool initialValue;
    int16_t position;
  };
  // Whichever of "=" and ":" comes first decides the result, and the rest of the line stays
  // unread. In the first case the "=" stands at index 10, so the position is 11.
  const Case cases[] = {
      {"Feed Rate = 1", "feedrate", false, 11},
      {"x1_ : 3", "x1_", true, 5},
      {"a=b:c", "a", false, 2},
      {"a:b=c", "a", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Line(c.line);
    EXPECT_EQ(ReadTargetName(), c.initialValue);
    EXPECT_STREQ(gLexer.nameBuffer, c.name);
    EXPECT_EQ(gLexer.position, c.position);
  }
}

TEST_F(LexerTest, ReadTargetNameStopsOnACharacterANameCannotHold) {
  struct Case {
    const char* line;
    std::string shown;
  };
  const Case cases[] = {
      {"x.y = 1", "10134.10138\n"},
      {"a-b : 2", "10134-10138\n"},
      {"a\xE9 = 1", "10134\xE9\n"},  // illegal everywhere, so without the target's note
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::FreshRunWithTables();
    Line(c.line, 5);
    EXPECT_TRUE(Aborts([] { ReadTargetName(); }));
    EXPECT_TRUE(ScreenBegins(StopScreen(c.shown, 5))) << gTestHost.screen;
  }
}

TEST_F(LexerTest, PostLinesEndAtEveryLineEndAndAFullLineIsOneLine) {
  const std::string full(254, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::string lines;
  };
  const Case cases[] = {
      {"lone CR line ends", "a\rb # note\r\rc\r", "1:a|2:b |4:c|"},
      {"mixed line ends", "a\r\nb\rc\n", "1:a|2:b|3:c|"},
      {"254 characters and LF", full + "\nnext\n", "1:" + full + "|2:next|"},
      {"254 characters and CR LF", full + "\r\nnext\n", "1:" + full + "|2:next|"},
      {"254 characters and CR", full + "\rnext\r", "1:" + full + "|2:next|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source(c.text);
    EXPECT_EQ(AllLines(), c.lines);
  }
}

TEST_F(LexerTest, AnErrorAfterAFullLineNamesItsOwnLine) {
  Source(std::string(254, 'a') + "\n\x01\n");
  ReadLine();
  // ReadLine does not check characters, so this succeeds; the illegal byte stops the run only when
  // SkipBlanks classifies it.
  ReadLine();
  EXPECT_TRUE(Aborts([] { SkipBlanks(); }));
  EXPECT_TRUE(ScreenBegins("<clear><prompt>")) << gTestHost.screen;
  EXPECT_NE(gTestHost.screen.find("10158   2\n"), std::string::npos) << gTestHost.screen;
}

TEST_F(LexerTest, AReadErrorStopsAtItsPostLineInsteadOfReadingForEver) {
  CloseSource();
  // A directory opens as a stream, but every read of it fails.
  gFiles.byKind[kFilePost].stream = std::fopen(dir_.c_str(), "r");
  ASSERT_NE(gFiles.byKind[kFilePost].stream, nullptr);
  SetPostLine(0);
  EXPECT_TRUE(Aborts([] { ReadLine(); }));
  EXPECT_TRUE(ScreenBegins(StopScreen("10060\n", 1))) << gTestHost.screen;
}

TEST_F(LexerTest, BreakStopsAPostThatNeverEnds) {
  CloseSource();
  // Zero bytes without end: every line is empty, so ReadLine would look for a line for ever.
  gFiles.byKind[kFilePost].stream = std::fopen("/dev/zero", "r");
  ASSERT_NE(gFiles.byKind[kFilePost].stream, nullptr);
  // Set before the call, since ReadLine checks for a break at the top of every pass of its loop,
  // ahead of the read.
  gTestHost.breakPressed = true;
  EXPECT_TRUE(Aborts([] { ReadLine(); }));
  EXPECT_EQ(gRun.ExitCode, kExitBreak);
}

// The calls of reading a post of two lines, each line's place taken and then its text read: a place
// that cannot be taken stops naming the statement (the line could not be read again), a read that
// fails stops at its post line.
TEST_F(LexerTest, APostLineWhosePlaceOrTextCannotBeReadStopsTheRun) {
  struct Case {
    int64_t failingCall;
    std::string screen;
  };
  const Case cases[] = {
      {1, "<clear><prompt>10060\n10164pass one\n"},
      {2, StopScreen("10060\n", 1)},
      {3, "<clear><prompt>10060\n10164pass one\n"},
      {4, StopScreen("10060\n", 2)},
      {5, "<clear><prompt>10060\n10164pass one\n"},  // the look for a third line
      {6, StopScreen("10060\n", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingCall);
    test::FreshRunWithTables();
    Source("a\nb\n");
    SetErrorContext("pass one");
    FailIoAt(c.failingCall);
    EXPECT_TRUE(Aborts([] { AllLines(); }));
    EXPECT_TRUE(ScreenBegins(c.screen)) << gTestHost.screen;
  }
  test::FreshRunWithTables();
  Source("a\nb\n");
  // Two lines and the vain look for a third make six calls, so a failure set for the seventh must
  // never be met.
  FailIoAt(7);
  EXPECT_EQ(AllLines(), "1:a|2:b|") << "the seventh call is past the end";
}

}  // namespace
}  // namespace wirerev
