// The post tables: a fresh set, growth and its limits, lookups, the compiler's appends,
// finishing after pprep, and allocation failures during creation and growth.
#include "post/post_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

// One fixture class serves all five suites: the aliases below only give the TEST_F groups their
// own suite names. Every test therefore starts from a fresh run with the messages loaded, but
// without tables, which it creates itself.
class TablesTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }
  // A fresh run at post line 7 with the messages loaded; again for a case after a fatal error.
  static void Fresh() {
    test::FreshRun();
    // The line number reappears on the screen: the fatal stops tested below print "10158   7"
    // after their own message number.
    gConsole.postLine = 7;
    LoadMessages();
  }
  // A fatal error releases the messages with everything else; the next case needs them again.
  static void LoadMessages() {
    // ASSERT_FALSE in a helper leaves only the helper. If loading fails, the failure is recorded
    // and the calling test still goes on.
    ASSERT_FALSE(Aborts([] { LoadMessageFile(test::NumberedModulePath().c_str()); }));
  }
  static void Create() { ASSERT_FALSE(Aborts(CreatePostTables)); }
  // This searches everything the screen has collected, so a test that runs several cases clears
  // the screen before it looks for a message an earlier case may have left.
  static bool Shows(const std::string& text) {
    return gTestHost.screen.find(text) != std::string::npos;
  }
};

using PostTablesCreate = TablesTest;
using PostTablesGrowth = TablesTest;
using PostTablesLookup = TablesTest;
using PostTablesAdd = TablesTest;
using PostTablesFinish = TablesTest;

// Written out here, independently of the name lists the tables are built from.
const std::set<std::string> kNoFormatNames = {
    "progname", "time",     "date",     "day",      "month",    "mon",      "year",
    "ex",       "mergesub", "mergeaux", "mergeext", "clearsub", "clearaux", "clearext",
    "newsub",   "newaux",   "newext",   "tlname",   "exitpost", "c_msng",   "c_mmlt"};

// Checks the complete state that CreatePostTables must leave, with the expected numbers written as
// literals. It is called after a first creation and after creations over used or released tables,
// so every field that UseTables dirties needs its check here.
void ExpectFreshTables() {
  const PostTables& p = gPost;
  // The counts tie in with the last names looked up below: 339 numerics end at index 338, 35
  // strings at 34 and 33 postblocks at 32.
  EXPECT_EQ(p.vn, 339);
  EXPECT_EQ(p.Sn, 35);
  EXPECT_EQ(p.postblockCount, 33);
  EXPECT_EQ(p.ptxin, 1);
  EXPECT_EQ(p.numericCapacity, 500);
  EXPECT_EQ(p.stringCapacity, 250);
  EXPECT_EQ(p.postblockCapacity, 250);
  EXPECT_EQ(p.tokenCapacity, 10000);
  EXPECT_EQ(p.bracketCapacity, 10);
  EXPECT_EQ(p.lastBracket, -1);
  EXPECT_EQ(p.lookupCount, 0);
  // Creation makes no lookup arrays, and it must also drop those an earlier run left.
  EXPECT_FALSE(p.lookupDirectory.present());

  struct Fixed {
    int16_t (*find)(const char*);
    const char* name;
    int16_t index;
  };
  // The list holds the first and last name of each table and some numerics in between. A
  // predefined name inserted or dropped shifts all later ones, and the next entry after that place
  // fails.
  const Fixed fixed[] = {
      {FindNumeric, "x", 0},          {FindNumeric, "bool____result", 100},
      {FindNumeric, "bug1", 110},     {FindNumeric, "comm", 240},
      {FindNumeric, "tlchng", 242},   {FindNumeric, "skiptotool1", 251},
      {FindNumeric, "bug5", 252},     {FindNumeric, "reversesubs", 264},
      {FindNumeric, "met_tool", 273}, {FindNumeric, "breakarc360", 338},
      {FindString, "scomm", 0},       {FindString, "strtoolext", 34},
      {FindPostblock, "psof", 0},     {FindPostblock, "pprep", 31},
      {FindPostblock, "ppost", 32},
  };
  for (const Fixed& f : fixed) EXPECT_EQ(f.find(f.name), f.index) << f.name;

  struct Value {
    int16_t index;
    double value;
  };
  // These are compared for exact equality, so the constants must be the same doubles to the last
  // bit: pi, pi/180 and 180/pi at 120 to 122.
  const Value values[] = {{120, 3.141592653589793},
                          {121, 0.01745329251994329},
                          {122, 57.29577951308233},
                          {123, 1.0},
                          {124, 0.0},
                          {146, 0.0001},
                          {147, 0.0005},
                          {317, 0.0005},
                          {202, 0.0}};
  for (const Value& v : values) EXPECT_EQ(p.VR[v.index], v.value) << p.varName[v.index];

  // Only these twelve predefined numerics start with an address letter.
  const std::set<int> withLetters = {0, 1, 2, 18, 19, 20, 21, 22, 23, 38, 39, 40};
  for (int16_t i = 0; i < p.vn; ++i) {
    SCOPED_TRACE(p.varName[i]);
    const char* const xyz[] = {"X", "Y", "Z"};
    // Indexes 38 to 40 give I, J and K. The other runs start at multiples of three, so i % 3 picks
    // the letter: 18 gives X, 19 gives Y, 23 gives Z. Index 38 would give Z by that rule, hence
    // its own branch.
    const std::string letters = i >= 38 && i <= 40 ? std::string(1, static_cast<char>('I' + i - 38))
                                : withLetters.count(i) != 0 ? xyz[i % 3]
                                                            : "";
    EXPECT_EQ(p.letters[i], letters);
    // A predefined numeric starts with format 1 unless its name is in the list above, in which
    // case it has 0, no numeric format.
    EXPECT_EQ(p.fmtno[i], kNoFormatNames.count(p.varName[i]) != 0 ? 0 : 1);
    EXPECT_EQ(p.VP[i], 0.0);
    EXPECT_EQ(p.FMLX[i], 0);
  }
  for (int16_t i = 0; i < p.Sn; ++i) EXPECT_STREQ(p.strValue[i], "") << p.strName[i];
  for (int16_t i = 0; i < p.postblockCount; ++i) EXPECT_EQ(p.PXLIST[i], 0) << p.postblockName[i];

  EXPECT_EQ(p.Strtblsiz, 0);
  for (const StringTableEntry& e : p.stringTable) {
    EXPECT_STREQ(e.text, "");
    EXPECT_STREQ(e.variableName, "");
    // An unused entry holds -1, because 0 is a valid variable index.
    EXPECT_EQ(e.variableIndex, -1);
    EXPECT_EQ(e.number, -1);
  }
  EXPECT_EQ(p.Usertblsiz, 0);
  for (const UserTableEntry& e : p.userTable) {
    EXPECT_STREQ(e.text, "");
    EXPECT_STREQ(e.postblockName, "");
    EXPECT_EQ(e.postblockIndex, -1);
  }
  EXPECT_EQ(p.patternCount, 0);
  for (const PatternAddress& e : p.patterns) {
    EXPECT_STREQ(e.pattern, "");
    EXPECT_EQ(e.variableIndex, -1);
    EXPECT_EQ(e.occurrences, 0);
  }
  // Comment pairs, unlike the string table, carry numbers and no variable index, so their empty
  // state is 0.
  for (const CommentPair& c : p.commentPairs) {
    EXPECT_STREQ(c.startText, "");
    EXPECT_STREQ(c.endText, "");
    EXPECT_EQ(c.startNumber, 0);
    EXPECT_EQ(c.endNumber, 0);
  }
  for (const BufferFile& b : p.buffers) {
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.loadFlag, 0);
    EXPECT_EQ(b.temporary, nullptr);
    EXPECT_EQ(b.named, nullptr);
    EXPECT_STREQ(b.namedName, "");
    EXPECT_EQ(b.size, 0);
  }
  // Comparing bytes is valid here because PostFormat is asserted to be exactly thirteen 16-bit
  // fields, so no padding with undefined content can take part.
  const PostFormat noFormat{};
  for (int i = 0; i < kFormatCount; ++i) {
    EXPECT_EQ(std::memcmp(&p.formats[i], &noFormat, sizeof noFormat), 0) << "format " << i;
  }
  for (int i = 0; i < kQuestionSlots; ++i) EXPECT_STREQ(p.questions[i].qPrompt, "");
}

TEST_F(PostTablesCreate, FreshTablesHoldThePredefinedEntries) {
  Create();
  ExpectFreshTables();
}

// Leaves traces of a compiled and run post in every table.
void UseTables() {
  // 339 predefined and 300 new names make 639, which pushes the numeric table past its 500 entries
  // to 750. The next creation must come back to 500.
  for (int i = 0; i < 300; ++i) FindOrAddNumeric(("v" + std::to_string(i)).c_str());
  // This becomes postblock 33, the index the user table entry below refers to.
  AddPostblock("pmine");
  DeclareString("smine");
  AppendToken(kIdNumeric, 4);
  PostTables& p = gPost;
  p.VR[kPi] = 3.0;
  p.VP[kX] = 2.0;
  p.FMLX[kY] = 9;
  // The two formats are changed in opposite directions: tlname starts without a format and gets
  // one, gcode starts with format 1 and loses it.
  p.fmtno[kTlname] = 4;
  p.fmtno[kGcode] = 0;
  // Likewise one letter is replaced and one is set where there was none, so a reset that only
  // fills in missing letters would be noticed.
  CopyText(p.letters[kX], "U");
  CopyText(p.letters[kGcode], "G");
  CopyText(p.strValue[kScomm], "old");
  p.PXLIST[kPsof] = 5;
  p.Strtblsiz = 1;
  p.stringTable[0] = StringTableEntry{"(", "comm", 240, 1};
  p.Usertblsiz = 1;
  p.userTable[0] = UserTableEntry{"M98", "pmine", 33};
  p.patternCount = 1;
  p.patterns[0] = PatternAddress{"abc", 12, 3};
  p.commentPairs[0] = CommentPair{"(", 1, ")", 2};
  p.buffers[2].width = 80;
  p.formats[3].leadDigits = 4;
  CopyText(p.questions[1].qPrompt, "How deep?");
  // No bracket block is recorded; only the number moves, and creation has to put it back to -1.
  p.lastBracket = 4;
  // The lookup arrays are allocated directly, since creating the tables does not make them. A
  // failing ASSERT ends only this helper, not the test.
  ASSERT_TRUE(p.lookupDirectory.Allocate(kLookupTag, 2));
  ASSERT_TRUE(p.lookupFirst.Allocate(kLookupTag, 8));
  ASSERT_TRUE(p.lookupSecond.Allocate(kLookupTag, 8));
  p.lookupCount = 2;
  p.lookupRows = 8;
}

TEST_F(PostTablesCreate, StartsAfreshOverWhatAnEarlierRunLeft) {
  ReleasePostTables();  // harmless before the tables exist, and twice
  ReleasePostTables();
  // The module stays loaded between runs, and the tables may or may not have been released.
  Create();
  UseTables();
  // Here the used tables are still allocated when creation runs again; further down the same check
  // is made with a release in between.
  Create();
  ExpectFreshTables();
  UseTables();
  ReleasePostTables();
  Create();
  ExpectFreshTables();
}

// A clean creation is run first to count its allocations. Creation is then repeated once per
// allocation with just that one failing, so a newly added table is covered without changing the
// test.
TEST_F(PostTablesCreate, EachFailedAllocationStopsWith10150) {
  const int before = gTestHost.allocations;
  Create();
  const int allocations = gTestHost.allocations - before;
  ReleasePostTables();
  ASSERT_GT(allocations, 0);

  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    gTestHost.screen.clear();
    // failAt is an absolute allocation number: with 40 made so far and k = 3, the 43rd fails.
    gTestHost.failAt = gTestHost.allocations + k;
    EXPECT_TRUE(Aborts(CreatePostTables));
    EXPECT_TRUE(Shows("<clear><prompt>10150\n")) << gTestHost.screen;
    EXPECT_FALSE(Shows("10158"));  // a memory stop does not name a post line
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    // Creation stopped half way, so some tables exist and others do not. Releasing has to cope
    // with that mixture and leave no block alive.
    ReleasePostTables();
    EXPECT_EQ(test::LiveBlocksByTag(), "");
    // The failure is switched off before Fresh, which has to load the messages again successfully.
    gTestHost.failAt = 0;
    Fresh();
  }
}

// A growable table, driven through the operations the compiler uses.
struct Table {
  const char* name;
  void (*add)();
  int32_t (*count)();
  void (*setCount)(int32_t);
  int32_t (*capacity)();
  std::string (*entry)(int32_t index);  // everything an entry holds, as text
  const char* newEntry;                 // what entry() gives for an entry never used
  int32_t start;
  int32_t grown;
  // The stream grows before it stores a token, the name tables after they store an entry, so
  // the last count that still fits in the start capacity differs by one.
  int32_t lastCountBeforeGrowth;
  int16_t fullMessage;
};

// The serial is never reset, so generated names do not repeat. FindOrAddNumeric would return the
// existing index for a repeated name, the count would stand still and FillTo would not end.
int gSerial = 0;
std::string Serial(const char* prefix) {
  return prefix + std::to_string(++gSerial);
}

// All parallel arrays go into one text, so a single comparison shows whether any of them lost or
// shifted its values. std::to_string writes a double with six decimals, hence "0.000000" in the
// expected texts.
std::string NumericEntry(int32_t i) {
  const PostTables& p = gPost;
  return std::string(p.varName[i]) + "|" + p.letters[i] + "|" + std::to_string(p.fmtno[i]) + "|" +
         std::to_string(p.VR[i]) + "|" + std::to_string(p.VP[i]) + "|" + std::to_string(p.FMLX[i]);
}
std::string StringEntry(int32_t i) {
  const PostTables& p = gPost;
  return std::string(p.strName[i]) + "|" + p.strValue[i] + "|" + std::to_string(p.strFormula[i]);
}
std::string PostblockEntry(int32_t i) {
  return std::string(gPost.postblockName[i]) + "|" + std::to_string(gPost.PXLIST[i]);
}
std::string TokenEntry(int32_t i) {
  return std::to_string(gPost.tokens[i].idtyp) + "|" + std::to_string(gPost.tokens[i].index);
}

// The expected capacities and message numbers are literals rather than the constants from the
// header, so a changed growth rule shows up here. An unused numeric entry already carries format
// 1, the other tables' unused entries are empty or zero.
const Table kTables[] = {
    {"numeric", [] { FindOrAddNumeric(Serial("n").c_str()); }, [] { return int32_t{gPost.vn}; },
     [](int32_t n) { gPost.vn = static_cast<int16_t>(n); }, [] { return gPost.numericCapacity; },
     NumericEntry, "||1|0.000000|0.000000|0", 500, 750, 498, 10270},
    {"string", [] { AddLiteralString("text"); }, [] { return int32_t{gPost.Sn}; },
     [](int32_t n) { gPost.Sn = static_cast<int16_t>(n); }, [] { return gPost.stringCapacity; },
     StringEntry, "||0", 250, 500, 248, 10266},
    {"postblock", [] { AddPostblock(Serial("p").c_str()); },
     [] { return int32_t{gPost.postblockCount}; },
     [](int32_t n) { gPost.postblockCount = static_cast<int16_t>(n); },
     [] { return gPost.postblockCapacity; }, PostblockEntry, "|0", 250, 500, 248, 10268},
    {"token", [] { AppendToken(kIdOperator, static_cast<int16_t>(++gSerial % 100 + 1)); },
     [] { return gPost.ptxin; }, [](int32_t n) { gPost.ptxin = n; },
     [] { return gPost.tokenCapacity; }, TokenEntry, "0|0", 10000, 10250, 9999, 10254},
};

TEST_F(PostTablesGrowth, TokensAreAppendedFromSlotOne) {
  Create();
  AppendToken(kIdIf, 0);
  AppendToken(Token{kIdEndOfLine, 0});
  AppendToken(kIdNumeric, kGcode);
  EXPECT_EQ(gPost.ptxin, 4);
  const std::string stream =
      TokenEntry(0) + " " + TokenEntry(1) + " " + TokenEntry(2) + " " + TokenEntry(3);
  // Slot 0 keeps its initial "0|0" and the first token lands in slot 1. That leaves token index 0
  // free to mean "none" in FMLX, strFormula and PXLIST.
  EXPECT_EQ(stream, "0|0 3|0 9999|0 0|202");
}

// Filling starts from the predefined entries, so the numeric table needs 498 - 339 = 159 adds.
// Each add must raise the count, otherwise the loop does not end.
void FillTo(const Table& t, int32_t count) {
  while (t.count() < count) t.add();
}

TEST_F(PostTablesGrowth, EachTableGrowsAtItsThresholdAndKeepsItsEntries) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    Create();
    FillTo(t, t.lastCountBeforeGrowth);
    ASSERT_EQ(t.capacity(), t.start);
    std::vector<std::string> before;
    for (int32_t i = 0; i < t.count(); ++i) before.push_back(t.entry(i));

    // This add crosses the threshold. A name table stores its entry, reaches capacity - 1 and
    // grows, for example at 499 of 500; the stream at slot 9999 grows first and then stores there.
    t.add();
    ASSERT_EQ(t.capacity(), t.grown);
    for (int32_t i = 0; i < static_cast<int32_t>(before.size()); ++i) {
      // ASSERT ends the test at the first damaged entry instead of reporting up to ten thousand of
      // them.
      ASSERT_EQ(t.entry(i), before[static_cast<size_t>(i)]) << "entry " << i;
    }
    // The unused tail must be initialised over its whole length, not just be allocated: for the
    // numeric table that is entries 499 to 749.
    for (int32_t i = t.count(); i < t.grown; ++i) {
      ASSERT_EQ(t.entry(i), t.newEntry) << "entry " << i;
    }
    ReleasePostTables();
  }
}

TEST_F(PostTablesGrowth, NameTablesStopOnceTheirCapacityExceedsTheLimit) {
  for (const Table& t : kTables) {
    if (std::string(t.name) == "token") continue;  // its limit is covered below
    SCOPED_TRACE(t.name);
    Create();
    // Jumping the count to the edge makes every add grow the table by one step, so the real
    // arrays reach the limit without 32,000 adds.
    int32_t lastCapacity = 0;
    const bool stopped = Aborts([&] {
      // The bound only matters if the stop does not come: the capacity would then reach 33000 and
      // the loop ends before a count could leave the 16-bit range.
      while (t.capacity() < 32767) {  // the counts are 16-bit
        lastCapacity = t.capacity();
        // Two below the capacity is the last count that has not grown the table, so the following
        // add grows it by 250. The skipped entries simply keep their unused content.
        t.setCount(lastCapacity - 2);
        t.add();
      }
    });
    EXPECT_TRUE(stopped);
    // The limit of 32516 is compared with the capacity before growing: 32500 is not above it and
    // becomes 32750, which then is above it and stops the run.
    EXPECT_EQ(lastCapacity, 32750) << "32500 still grows; 32750 is above the limit";
    EXPECT_TRUE(Shows("<clear><prompt>" + std::to_string(t.fullMessage) + "\n10158   7\n"))
        << gTestHost.screen;
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    gTestHost.screen.clear();
    // The next table needs the messages again, but no Fresh: the post line set at the start is
    // still 7 after the stop.
    LoadMessages();
  }
}

TEST_F(PostTablesGrowth, TokenStreamStopsAboveItsLimit) {
  Create();
  // Only the capacity field says so: the stream grows before it stores, so nothing is written.
  gPost.tokenCapacity = 2147483001;
  // One below the capacity is where AppendToken wants to grow. The pretended capacity is one above
  // the limit of 2147483000, so it must stop before it touches the array.
  gPost.ptxin = gPost.tokenCapacity - 1;
  EXPECT_TRUE(Aborts([] { AppendToken(kIdEndOfLine, 0); }));
  EXPECT_TRUE(Shows("<clear><prompt>10254\n10158   7\n")) << gTestHost.screen;
}

// Growing takes one or more allocations, depending on the table's parallel arrays. A successful
// growth counts them, then each is made to fail in turn.
TEST_F(PostTablesGrowth, EachFailedGrowthAllocationStopsWith10150) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    Create();
    FillTo(t, t.lastCountBeforeGrowth);
    const int before = gTestHost.allocations;
    t.add();
    const int resizes = gTestHost.allocations - before;
    ASSERT_GT(resizes, 0);
    ReleasePostTables();

    for (int k = 1; k <= resizes; ++k) {
      SCOPED_TRACE("resize " + std::to_string(k));
      // The stop releases the tables, so each round builds and refills them up to the edge of
      // growth.
      Create();
      FillTo(t, t.lastCountBeforeGrowth);
      gTestHost.screen.clear();
      gTestHost.failAt = gTestHost.allocations + k;
      EXPECT_TRUE(Aborts(t.add));
      // Reset at once, so that the later loading of the messages and the next creation are not
      // hit.
      gTestHost.failAt = 0;
      EXPECT_TRUE(Shows("<clear><prompt>10150\n")) << gTestHost.screen;
      ReleasePostTables();
      EXPECT_EQ(test::LiveBlocksByTag(), "");
      LoadMessages();
    }
  }
}

// Covers exact, case-sensitive matching, the lowest index among equal names, and what a find
// leaves in the "last" fields.
TEST_F(PostTablesLookup, ExactNamesLowestIndexAndLastFound) {
  Create();
  // AddPostblock does not look for an existing name, so both entries exist and the find must give
  // 33, not 34.
  AddPostblock("pdup");                        // 33
  AddPostblock("pdup");                        // 34
  AddCharacterString("13");                    // s13 at 35
  AddCharacterString("13");                    // and again at 36
  // The name is written straight into the array, past the name index. The lookup must still answer
  // like a linear search: "x" is 0, not 338.
  CopyText(gPost.varName[kBreakarc360], "x");  // a later copy of variable 0

  struct Case {
    int16_t (*find)(const char*);
    const char* name;
    int16_t index;
    // A pointer to member names the field that this kind of find sets, so one loop can check all
    // four kinds.
    int16_t PostTables::*last;
    int16_t idtyp;
  };
  const Case cases[] = {
      {FindNumeric, "x", 0, &PostTables::lastNumeric, kIdNumeric},
      {FindNumeric, "X", -1, &PostTables::lastNumeric, 0},
      {FindNumeric, "gcode", 202, &PostTables::lastNumeric, kIdNumeric},
      {FindNumeric, "gcod", -1, &PostTables::lastNumeric, 0},
      {FindNumeric, "gcode ", -1, &PostTables::lastNumeric, 0},
      {FindNumeric, "", -1, &PostTables::lastNumeric, 0},  // unused entries hold ""
      {FindNumeric, "scomm", -1, &PostTables::lastNumeric, 0},
      {FindString, "s13", 35, &PostTables::lastString, kIdString},
      {FindString, "S13", -1, &PostTables::lastString, 0},
      {FindString, "strtoolext", 34, &PostTables::lastString, kIdString},
      {FindPostblock, "pdup", 33, &PostTables::lastPostblock, kIdPostblock},
      {FindPostblock, "PSOF", -1, &PostTables::lastPostblock, 0},
      {FindPostblock, "ppost", 32, &PostTables::lastPostblock, kIdPostblock},
      {FindKeyword, "fs", 0, &PostTables::lastKeyword, kIdKeyword},
      {FindKeyword, "fusertbl", 8, &PostTables::lastKeyword, kIdKeyword},
      {FindKeyword, "fs2", 9, &PostTables::lastKeyword, kIdKeyword},
      {FindKeyword, "FMT", -1, &PostTables::lastKeyword, 0},
      {FindKeyword, "f", -1, &PostTables::lastKeyword, 0},
      {FindKeyword, "psof", -1, &PostTables::lastKeyword, 0},
  };
  // A value that no case expects as an index. A failed find must leave it standing, both in the
  // field of its kind and in lastIdtyp.
  constexpr int16_t kUntouched = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gPost.lastNumeric = gPost.lastString = gPost.lastPostblock = gPost.lastKeyword = kUntouched;
    gPost.lastIdtyp = kUntouched;
    EXPECT_EQ(c.find(c.name), c.index);
    const bool found = c.index >= 0;
    EXPECT_EQ(gPost.*c.last, found ? c.index : kUntouched);
    EXPECT_EQ(gPost.lastIdtyp, found ? c.idtyp : kUntouched);
  }
}

TEST_F(PostTablesAdd, FindOrAddNumericAddsOnlyWhatIsMissing) {
  Create();
  EXPECT_EQ(FindOrAddNumeric("gcode"), kGcode);
  EXPECT_EQ(gPost.vn, 339);
  EXPECT_EQ(FindOrAddNumeric("depth"), 339);
  // The second call finds the variable the first one added, so the count rises by one only.
  EXPECT_EQ(FindOrAddNumeric("depth"), 339);
  EXPECT_EQ(gPost.vn, 340);
  EXPECT_EQ(NumericEntry(339), "depth||1|0.000000|0.000000|0");
}

TEST_F(PostTablesAdd, NamesAreCutTo25Characters) {
  // Thirty characters, of which the 25 up to "y" are kept; the 26th place of a Name holds the
  // zero.
  const char* const longName = "abcdefghijklmnopqrstuvwxyz0123";
  const char* const cut = "abcdefghijklmnopqrstuvwxy";
  struct Case {
    const char* table;
    int16_t (*add)(const char*);
    const char* (*stored)(int16_t);
    int16_t index;
  };
  // The lambdas state their return type because the array would otherwise decay to char*, and a
  // function returning char* does not convert to one returning const char*.
  const Case cases[] = {
      {"numeric", FindOrAddNumeric, [](int16_t i) -> const char* { return gPost.varName[i]; }, 339},
      {"string", DeclareString, [](int16_t i) -> const char* { return gPost.strName[i]; }, 35},
      {"postblock", AddPostblock, [](int16_t i) -> const char* { return gPost.postblockName[i]; },
       33},
  };
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(c.add(longName), c.index);
    EXPECT_STREQ(c.stored(c.index), cut);
  }
}

TEST_F(PostTablesAdd, DeclareStringAppendsAnEmptyString) {
  Create();
  EXPECT_EQ(DeclareString("smsg"), 35);
  EXPECT_EQ(gPost.Sn, 36);
  EXPECT_EQ(StringEntry(35), "smsg||0");
  EXPECT_EQ(FindString("smsg"), 35);
}

TEST_F(PostTablesAdd, DeclaringAStringTwiceStopsWith10221AndTheName) {
  struct Case {
    const char* first;  // declared before, or nullptr
    const char* name;
  };
  // The second case declares nothing beforehand: scomm is predefined, and predefined names count
  // as declared too.
  const Case cases[] = {{"sfoo", "sfoo"}, {nullptr, "scomm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create();
    if (c.first != nullptr) DeclareString(c.first);
    gTestHost.screen.clear();
    EXPECT_TRUE(Aborts([&] { DeclareString(c.name); }));
    // The name follows the message number without a space, for example "10221sfoo".
    EXPECT_TRUE(Shows("<clear><prompt>10221" + std::string(c.name) + "\n10158   7\n"))
        << gTestHost.screen;
    LoadMessages();
  }
}

TEST_F(PostTablesAdd, LiteralStringsAreNamedByTheirOwnIndex) {
  Create();
  EXPECT_EQ(AddLiteralString("hello"), 35);
  // The character string takes index 36, so the next literal must be named s__37. The number is
  // the entry's index in the string table, not a count of literals.
  AddCharacterString("65");
  // A hundred characters, cut to the 80 that a Text can hold.
  const std::string longText(100, 'a');
  EXPECT_EQ(AddLiteralString(longText.c_str()), 37);
  EXPECT_EQ(StringEntry(35), "s__35|hello|0");
  EXPECT_EQ(StringEntry(37), "s__37|" + std::string(80, 'a') + "|0");
}

TEST_F(PostTablesAdd, CharacterStringsHoldTheCharacterOfTheirCode) {
  struct Case {
    const char* digits;
    const char* value;  // nullptr: the compile stops with 10264
  };
  // Code 0 is stored as a marker text because a zero-terminated string cannot hold that character.
  // "065" is read as decimal 65, an "A", and not as octal, while the name keeps the digits as
  // written: s065.
  const Case cases[] = {
      {"0", "THIS_IS_THE_TOKEN_FOR_A_NULL_CHARACTER"},
      {"1", "\x01"},
      {"13", "\r"},
      {"065", "A"},
      {"255", "\xff"},
      {"256", nullptr},
      {"300", nullptr},
      {"4294967363", nullptr},  // 2^32 + 67: must not wrap around to "C"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    Create();
    gTestHost.screen.clear();
    int16_t index = -1;
    const bool stopped = Aborts([&] { index = AddCharacterString(c.digits); });
    if (c.value == nullptr) {
      EXPECT_TRUE(stopped);
      EXPECT_TRUE(Shows("<clear><prompt>10264\n10158   7\n")) << gTestHost.screen;
      LoadMessages();
      continue;
    }
    ASSERT_FALSE(stopped);
    EXPECT_EQ(index, 35);
    EXPECT_EQ(StringEntry(index), "s" + std::string(c.digits) + "|" + c.value + "|0");
    // Only a successful case releases here; after a stop the tables are already gone, and the
    // messages are reloaded instead.
    ReleasePostTables();
  }
}

struct Row {
  const char* text;
  const char* variable;
  int16_t number;
};

// A comm entry opens a pair, and an end_comm entry completes it only when it stands directly after
// it and within the table's count.
TEST_F(PostTablesFinish, CommentPairsComeFromCommAndEndCommEntries) {
  std::vector<Row> twelve;
  std::vector<CommentPair> firstTen;
  static const char* const kTexts[] = {"c0", "c1", "c2", "c3", "c4",  "c5",
                                       "c6", "c7", "c8", "c9", "c10", "c11"};
  for (int16_t i = 0; i < 12; ++i) {
    twelve.push_back({kTexts[i], "comm", i});
    // Twelve starts are offered for ten pairs: c0 to c9 are taken in order, c10 and c11 are
    // dropped without a stop.
    if (i < kCommentPairs) {
      CommentPair pair{};
      CopyText(pair.startText, kTexts[i]);
      pair.startNumber = i;
      firstTen.push_back(pair);
    }
  }
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int16_t counted;  // rows beyond it are written but lie past the table's count
    std::vector<CommentPair> pairs;
  };
  // In "end not right after" the first start stays without an end, since ";" follows it, and ";"
  // takes the ")". A lone end opens no pair, and "comment" or "scomm" do not pass for comm.
  // "nothing" follows the case that filled all ten pairs, so it also shows that finishing clears
  // old ones.
  const Case cases[] = {
      {"start and end", {{"(", "comm", 1}, {")", "end_comm", 2}}, 2, {{"(", 1, ")", 2}}},
      {"twelve starts", twelve, 12, firstTen},
      {"nothing", {}, 0, {}},
      {"end not right after",
       {{"(", "comm", 1}, {";", "comm", 2}, {")", "end_comm", 3}},
       3,
       {{"(", 1, "", 0}, {";", 2, ")", 3}}},
      {"lone end and other names",
       {{")", "end_comm", 1}, {"x", "comment", 2}, {"y", "scomm", 3}, {"[", "comm", 4}},
       4,
       {{"[", 4, "", 0}}},
      {"end past the count", {{"(", "comm", 1}, {")", "end_comm", 2}}, 1, {{"(", 1, "", 0}}},
  };
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one set of tables, so the rows of the previous case are wiped before the new
    // ones are written.
    for (StringTableEntry& e : gPost.stringTable) e = StringTableEntry{"", "", -1, -1};
    for (size_t i = 0; i < c.rows.size(); ++i) {
      CopyText(gPost.stringTable[i].text, c.rows[i].text);
      CopyText(gPost.stringTable[i].variableName, c.rows[i].variable);
      gPost.stringTable[i].number = c.rows[i].number;
    }
    gPost.Strtblsiz = c.counted;
    FinishPostTables();
    // All ten pairs are compared; those a case does not list must be empty.
    for (size_t k = 0; k < kCommentPairs; ++k) {
      SCOPED_TRACE("pair " + std::to_string(k));
      const CommentPair expected = k < c.pairs.size() ? c.pairs[k] : CommentPair{};
      const CommentPair& got = gPost.commentPairs[k];
      EXPECT_STREQ(got.startText, expected.startText);
      EXPECT_EQ(got.startNumber, expected.startNumber);
      EXPECT_STREQ(got.endText, expected.endText);
      EXPECT_EQ(got.endNumber, expected.endNumber);
    }
  }
}

TEST_F(PostTablesFinish, ZeroScalesAndBlockSizesBecomeOne) {
  struct Case {
    double in[6];  // scalex, scaley, scalez, siz_lin, siz_rap, siz_cir
    double out[6];
  };
  // The scales are judged together: only when all three are 0 do they become 1, so {2, 0, 0} stays
  // as it is. Each block size is judged alone: {5, 0, -1} becomes {5, 1, -1}, and negative values
  // are kept.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
      {{2, 0, 0, 5, 0, -1}, {2, 0, 0, 5, 1, -1}},
      {{0, 0, -1, 0, 3, 0}, {0, 0, -1, 1, 3, 1}},
      {{0, 0.5, 0, 1, 1, 1}, {0, 0.5, 0, 1, 1, 1}},
  };
  const NumericVariable vars[6] = {kScalex, kScaley, kScalez, kSizLin, kSizRap, kSizCir};
  Create();
  for (const Case& c : cases) {
    // All six values are set for each case, because finishing has overwritten some of them in the
    // case before.
    for (int i = 0; i < 6; ++i) gPost.VR[vars[i]] = c.in[i];
    FinishPostTables();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(gPost.VR[vars[i]], c.out[i]) << gPost.varName[vars[i]];
  }
}

}  // namespace
}  // namespace wirerev
