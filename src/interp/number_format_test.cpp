// Number formatting: rounding to a format, the rendered text through every step (sign, zeros,
// point, unit sets, value modes), the byte modes and their mark, and the size stops.
#include "interp/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;
using test::Stop;

constexpr int16_t kFormat = 2;  // the format the cases build (format 1 without letters shows names)

// A format as a test writes it; both unit sets get the same digits unless a case sets the
// second one.
struct Fmt {
  // Left alone, these print up to four decimals with no third-digit step and keep the point, so a
  // case names just the fields in which it departs from that.
  int16_t lead = 4, trail = 4, roundDigit = 0, pointMode = 1;
  int16_t leadZeros = 0, trailZeros = 0, signMode = 0, valueMode = 0, nFlag = 0;
};

// Value-initialising first leaves every field not copied here at zero. Filling both unit sets
// alike keeps a case's result independent of met_tool.
PostFormat Build(const Fmt& s) {
  PostFormat f{};
  f.leadDigits = f.leadDigitsM = s.lead;
  f.trailDigits = f.trailDigitsM = s.trail;
  f.roundDigit = f.roundDigitM = s.roundDigit;
  f.pointMode = f.pointModeM = s.pointMode;
  f.leadZeros = s.leadZeros;
  f.trailZeros = s.trailZeros;
  f.signMode = s.signMode;
  f.valueMode = s.valueMode;
  f.nFlag = s.nFlag;
  return f;
}

// The format tables, the values and the byte-mode mark are globals, so the fixture sets them up
// anew for each test. Later calls in one test still see what earlier ones stored.
class NumberFormatTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // A fresh run, with messages and tables with the variable val under format 2; again after a
  // fatal case.
  void Fresh() {
    test::FreshRunWithTables();
    v_ = FindOrAddNumeric("val");
    gPost.fmtno[v_] = kFormat;
    // Letters matter only under format 1, where an empty string makes incremental mode show the
    // value itself instead of the difference.
    CopyText(gPost.letters[v_], "X");
    SetErrorContext("ptest");
  }

  // The format is looked up on each rendering, so a replacement takes effect at the next call,
  // with the variable's number left as it is.
  void Use(const Fmt& format) { gPost.formats[kFormat] = Build(format); }

  // FormatVariable of val's current value (previous value with kIdPrevious); bytes included.
  std::string Render(int16_t t = kIdNumeric) {
    char text[kFormatTextSize];
    // FormatVariable must overwrite this impossible count, so a check for 0 proves that it was set
    // and not merely left over.
    count_ = -1;
    // The difference and the n flag are passed by reference from members that outlive the call. A
    // test can therefore preset them and see whether they were left alone.
    FormatVariable(t, v_, text, count_, diff_, nflag_);
    // Byte renderings may hold zeros, so their length comes from the count; text ends at its
    // terminator.
    return count_ > 0 ? std::string(text, static_cast<size_t>(count_)) : std::string(text);
  }

  // A reference into the shared table, not a copy: after a rendering it reads the rounded value
  // that was stored back.
  double& Current() { return gPost.VR[v_]; }
  double& Previous() { return gPost.VP[v_]; }

  int16_t v_ = -1;
  int16_t count_ = 0;
  double diff_ = 0.0;
  int16_t nflag_ = 0;
};

TEST_F(NumberFormatTest, RendersThroughEveryStep) {
  struct Case {
    const char* label;
    Fmt format;
    double value;
    const char* text;
    double rounded;  // the current value afterwards
  };
  // With third digit 5 and four decimals, q is 10000 / 5 = 2000: 12.34567 gives 24691.34, then
  // 24691, then 12.3455. An exact 0.125 prints as .13 because the nudge lifts it off the tie. For
  // -0.00001 the text is first -0.0000, which reads as zero, so the minus is dropped and the
  // trailing zeros go, leaving "0.". Lead zeros fill to lead + trail + 1 for the point, here 9,
  // before trailing zeros are cut: 12.2500 becomes 0012.2500, then 0012.25, and the sign goes on
  // last.
  const Case cases[] = {
      {"rounds to the decimals", {}, 12.34567, "12.3457", 12.3457},
      {"third digit steps by 5", {.roundDigit = 5}, 12.34567, "12.3455", 12.3455},
      {"third digit steps up", {.roundDigit = 5}, 12.3458, "12.346", 12.346},
      {"halves away from zero", {.trail = 0, .pointMode = 0}, 2.5, "3", 3},
      {"negative halves away from zero", {.trail = 0, .pointMode = 0}, -2.5, "-3", -3},
      {"binary half rounds up", {.trail = 2}, 0.125, ".13", 0.13},
      {"fraction loses its zero", {}, 0.5, ".5", 0.5},
      {"fraction without point", {.pointMode = 0}, 0.5, "5", 0.5},
      {"negative zero, point kept", {}, -0.00001, "0.", 0},
      {"negative zero, no point", {.pointMode = 0}, -0.00001, "0", 0},
      {"negative zero with plus", {.signMode = 1}, -0.00001, "+0.", 0},
      {"plus sign", {.signMode = 1}, 3, "+3.", 3},
      {"blank sign", {.signMode = 2}, 3, " 3.", 3},
      {"minus wins over plus", {.signMode = 1}, -3, "-3.", -3},
      {"lead and trail zeros", {.leadZeros = 1, .trailZeros = 1}, 3, "0003.0000", 3},
      {"zeros put in before the point goes",
       {.pointMode = 0, .leadZeros = 1, .trailZeros = 1},
       3,
       "00030000",
       3},
      {"lead zeros, trailing zeros go", {.leadZeros = 1}, 0.5, "0000.5", 0.5},
      {"lead zeros keep the sign outside", {.leadZeros = 1}, -12.25, "-0012.25", -12.25},
      {"zero with trail zeros", {.trailZeros = 1}, 0, ".0000", 0},
      {"zero with trail zeros, no point", {.pointMode = 0, .trailZeros = 1}, 0, "0", 0},
      {"implied point", {.pointMode = 0, .trailZeros = 1}, 1.5, "15000", 1.5},
      {"comma", {.pointMode = 2, .trailZeros = 1}, 2.5, "2,5000", 2.5},
      {"point at the end removed", {.pointMode = 3}, 2, "2", 2},
      {"point inside kept", {.pointMode = 3}, 2.5, "2.5", 2.5},
      {"no decimals gets a point", {.trail = 0}, 7.6, "8.", 8},
      {"no decimals, no point", {.trail = 0, .pointMode = 0}, 7.6, "8", 8},
      {"no digits at all", {.lead = 0, .trail = 0}, 12.5, "", 12.5},
      {"largest value", {}, 999999999999, "999999999999.", 999999999999},
      {"more than 15 digits are kept",
       {.trailZeros = 1},
       123456789012.3456,
       "123456789012.3456",
       123456789012.3456},
      {"most decimals and lead zeros",
       {.lead = 9, .trail = 9, .leadZeros = 1, .trailZeros = 1},
       -0.5,
       "-000000000.500000000",
       -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(c.format);
    Current() = c.value;
    Previous() = 0.0;
    EXPECT_EQ(Render(), c.text);
    EXPECT_EQ(count_, 0);
    // The format of no digits returns before any rounding, which is why its value stays 12.5.
    EXPECT_DOUBLE_EQ(Current(), c.rounded);
  }
  EXPECT_FALSE(gNumberFormat.byteMode);
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(NumberFormatTest, RoundToFormatGivesTheValueAsPrinted) {
  struct Case {
    const char* label;
    Fmt format;
    double value;
    const char* text;
    double returned;
  };
  // The text here still has the sign and zeros that FormatVariable edits later. For 1.2374 with
  // third digit 5 at three decimals, q is 200: 247.48 becomes 247, which is 1.235. The large
  // product is about 5000001234.6, past the 32-bit range, and rounds to 5000001235.
  const Case cases[] = {
      {"four decimals", {}, 12.34567, "12.3457", 12.3457},
      {"third digit", {.trail = 3, .roundDigit = 5}, 1.2374, "1.235", 1.235},
      {"negative zero keeps its sign in the text", {}, -0.00001, "-0.0000", 0},
      {"no decimals", {.trail = 0}, -7.5, "-8", -8},
      // The rounding product is beyond 32 bits; it must not wrap.
      {"large product", {.roundDigit = 1}, 500000.12346, "500000.1235", 500000.1235},
      {"huge value is printed in full", {}, 1e20, "100000000000000000000.0000", 1e20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(c.format);
    Current() = 42.0;
    char text[kFormatTextSize];
    EXPECT_DOUBLE_EQ(RoundToFormat(v_, c.value, text), c.returned);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(Current(), 42.0);  // changes nothing
  }
  // Values that no check stopped still fit the text.
  char text[kFormatTextSize];
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(RoundToFormat(v_, -largest, text), -largest);
  // Sign, 309 whole digits, point and four decimals make 315 characters, within kFormatTextSize
  // even if a format asked for nine decimals.
  EXPECT_EQ(std::strlen(text), 1u + 309u + 1u + 4u);
}

TEST_F(NumberFormatTest, UnitSetFollowsMetTool) {
  // Both sets start equal and only the second is changed, so any difference in the text shows
  // which set was used. In the second, q is 100 / 5 = 20: 1.23456 gives 24.69, then 25, then 1.25
  // with a comma.
  PostFormat f = Build({});
  f.trailDigitsM = 2;
  f.pointModeM = 2;
  f.roundDigitM = 5;
  gPost.formats[kFormat] = f;
  struct Case {
    double metTool;
    const char* text;
  };
  // Only exactly 0 selects the first set.
  const Case cases[] = {{0.0, "1.2346"}, {1.0, "1,25"}, {-1.0, "1,25"}, {1e-20, "1,25"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metTool);
    gPost.VR[kMetTool] = c.metTool;
    // Set again for each case because the previous rendering replaced it with its rounded value.
    Current() = 1.23456;
    EXPECT_EQ(Render(), c.text);
  }
}

TEST_F(NumberFormatTest, RoundedValueIsStoredAndDiffComputed) {
  Use({.trail = 3});
  Current() = 12.34567;
  Previous() = 2.0;
  EXPECT_EQ(Render(), "12.346");
  EXPECT_DOUBLE_EQ(Current(), 12.346);
  // The difference is taken after rounding: 12.346 - 2 = 10.346, not 10.34567.
  EXPECT_DOUBLE_EQ(diff_, 10.346);
  EXPECT_DOUBLE_EQ(Previous(), 2.0);
}

TEST_F(NumberFormatTest, PreviousValueIsRenderedWithoutStoring) {
  Use({.nFlag = 1});
  Current() = 5.0;
  Previous() = 1.23456;
  // Neither preset matches what a rendering would produce: 7 would be overwritten if a difference
  // were stored, and the flag must change from 0 to 1.
  diff_ = 7.0;
  nflag_ = 0;
  EXPECT_EQ(Render(kIdPrevious), "1.2346");
  EXPECT_EQ(Current(), 5.0);
  EXPECT_EQ(Previous(), 1.23456);
  EXPECT_EQ(diff_, 7.0);  // as the caller set it
  EXPECT_EQ(nflag_, 1);
}

TEST_F(NumberFormatTest, NflagComesFromTheFormatButNotFromAnEmptyOne) {
  Use({.nFlag = 1});
  nflag_ = 0;
  Current() = 1.0;
  Render();
  EXPECT_EQ(nflag_, 1);
  Use({.lead = 0, .trail = 0});
  // The format in use has n flag 0, so a 5 that survives shows the early return came before the
  // flag was assigned.
  nflag_ = 5;
  EXPECT_EQ(Render(), "");
  EXPECT_EQ(nflag_, 5);
}

TEST_F(NumberFormatTest, IncrementalModeWritesTheRoundedDifference) {
  struct Case {
    const char* label;
    int16_t fmtno;
    const char* letters;
    double previous, current;
    const char* text;
  };
  // The difference goes through the same sign, zero and point steps as a value, so no change
  // prints 0.000 and ends as "0.". The last two rows differ only in the letters, which decide
  // between difference and value under format 1.
  const Case cases[] = {
      {"difference", kFormat, "X", 10.0, 12.5, "2.5"},
      {"negative difference", kFormat, "X", 12.5, 10.0, "-2.5"},
      {"no change", kFormat, "X", 3.0, 3.0, "0."},
      {"format 1 with letters", 1, "X", 10.0, 12.5, "2.5"},
      {"format 1 without letters shows the value", 1, "", 10.0, 12.5, "12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gPost.formats[c.fmtno] = Build({.trail = 3, .valueMode = kValueIncremental});
    gPost.fmtno[v_] = c.fmtno;
    CopyText(gPost.letters[v_], c.letters);
    Previous() = c.previous;
    Current() = c.current;
    EXPECT_EQ(Render(), c.text);
    // The difference is computed even where the value itself is shown, and the current value keeps
    // the rounded value, never the difference.
    EXPECT_DOUBLE_EQ(diff_, c.current - c.previous);
    EXPECT_DOUBLE_EQ(Current(), c.current);
  }
}

TEST_F(NumberFormatTest, ByteModesWriteRawBytesAndSetTheMark) {
  struct Case {
    const char* label;
    Fmt format;
    double value;
    // A std::string with its own length, since a plain C string would end at the first zero byte.
    std::string bytes;
  };
  using namespace std::string_literals;
  // The value is scaled, rounded and cut into bytes, lowest first: 25.7 x 10 is 257, or 0x0101,
  // giving 01 01. A third digit of 2 starts at byte 1, so 0x01020304 yields 03 02. With lead 3
  // from byte 2, the third byte would be number 4, outside the integer, and becomes zero. In
  // binary mode 0.5 x 2^30 is 0x20000000, so the 20 comes last.
  const Case cases[] = {
      {"decimal bytes, low byte first",
       {.lead = 2, .trail = 1, .roundDigit = 1, .valueMode = kValueDecimalBytes},
       25.7,
       "\x01\x01"s},
      {"from byte 1",
       {.lead = 2, .trail = 0, .roundDigit = 2, .valueMode = kValueDecimalBytes},
       0x01020304,
       "\x03\x02"s},
      {"third digit 0 starts at byte lead - 1",
       {.lead = 1, .trail = 0, .roundDigit = 0, .valueMode = kValueDecimalBytes},
       300,
       "\x2c"s},
      {"negative",
       {.lead = 4, .trail = 2, .roundDigit = 1, .valueMode = kValueDecimalBytes},
       -0.01,
       "\xff\xff\xff\xff"s},
      {"halves away from zero",
       {.lead = 1, .trail = 0, .roundDigit = 1, .valueMode = kValueDecimalBytes},
       2.5,
       "\x03"s},
      {"binary 2^30",
       {.lead = 4, .trail = 0, .roundDigit = 1, .valueMode = kValueBinaryBytes},
       0.5,
       "\x00\x00\x00\x20"s},
      {"bytes past the integer are zero",
       {.lead = 3, .trail = 0, .roundDigit = 3, .valueMode = kValueDecimalBytes},
       0x01020304,
       "\x02\x01\x00"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(c.format);
    Current() = c.value;
    nflag_ = 7;
    // Cleared before each case so that the mark must come from this rendering and not from the one
    // before.
    gNumberFormat.byteMode = false;
    EXPECT_EQ(Render(), c.bytes);
    EXPECT_EQ(count_, static_cast<int16_t>(c.bytes.size()));
    EXPECT_TRUE(gNumberFormat.byteMode);
    EXPECT_EQ(Current(), c.value);  // nothing rounded or stored
    EXPECT_EQ(nflag_, 7);
  }

  // The previous value with prv_; a text rendering clears the mark.
  Use({.lead = 1, .trail = 0, .roundDigit = 1, .valueMode = kValueDecimalBytes});
  Previous() = 65;
  EXPECT_EQ(Render(kIdPrevious), "A");
  Use({});
  Current() = 1.0;
  EXPECT_EQ(Render(), "1.");
  EXPECT_FALSE(gNumberFormat.byteMode);
}

TEST_F(NumberFormatTest, ValuesThatCannotBeRenderedStop) {
  struct Case {
    const char* label;
    Fmt format;
    double previous, current;
    const char* screen;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // In the incremental row both values are within the limit, but their difference, 1.1e12, is not.
  // In the binary row 2.0 x 2^30 is 2^31, one more than a signed 32-bit integer holds.
  const Case cases[] = {
      {"too large", {}, 0, 1e12, "<clear><prompt>10240val\n"},
      {"too large negative", {}, 0, -1.5e12, "<clear><prompt>10240val\n"},
      {"infinite", {}, 0, inf, "<clear><prompt>10240val\n"},
      {"not a number", {}, 0, nan, "<clear><prompt>10420val\n"},
      {"incremental difference too large",
       {.valueMode = kValueIncremental},
       -6e11,
       5e11,
       "<clear><prompt>10240val\n"},
      {"binary bytes beyond 32 bits",
       {.lead = 4, .roundDigit = 1, .valueMode = kValueBinaryBytes},
       0,
       2.0,
       "<clear><prompt>10240val\n"},
      {"decimal bytes not a number",
       {.lead = 4, .roundDigit = 1, .valueMode = kValueDecimalBytes},
       0,
       nan,
       "<clear><prompt>10420val\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts over before the format and values are set, so that they belong to the new run and to
    // the variable number found in it.
    Fresh();
    Use(c.format);
    Previous() = c.previous;
    Current() = c.current;
    EXPECT_EQ(Stop([&] { Render(); }), c.screen);
  }
}

TEST_F(NumberFormatTest, PreviousValueIsCheckedToo) {
  Use({});
  Previous() = -1e13;
  EXPECT_EQ(Stop([&] { Render(kIdPrevious); }), "<clear><prompt>10240val\n");
}

TEST_F(NumberFormatTest, LargestBinaryByteValueStillRenders) {
  Use({.lead = 4, .roundDigit = 1, .valueMode = kValueBinaryBytes});
  // The product with 2^30 is exactly 2147483647, the largest signed 32-bit integer, so this sits
  // just inside the limit that 2.0 exceeds.
  Current() = 2147483647.0 / 1073741824.0;
  EXPECT_EQ(Render(), std::string("\xff\xff\xff\x7f", 4));
}

}  // namespace
}  // namespace wirerev
