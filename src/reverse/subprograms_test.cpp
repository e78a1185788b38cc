// Subprograms and the main program's start: the pre-scan's table on a compiled post and a real
// NC file, and whole runs for following calls (nested, endcallsub, too deep, to nothing) and for
// finding the main program by smainstart (given, asked by the post's question or by our own
// prompt, missing, not in the program).
#include "reverse/subprograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "reverse/nc_reader.h"
#include "reverse/reverse_loop.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

std::string Rec(const std::string& code, const std::string& parameters) {
  return code + "\r\n" + parameters + "\r\n";
}

// The first tool group of a post that sets none of its values.
std::string FirstGroup() {
  return Rec("1011", "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") + Rec("1012", "0 0 0 0 0 0 0 0 0 0") +
         Rec("1013", "0 0. 0. 0 0 0 0. 0. 0 0") +
         Rec("1015", "0 0 0 0 0 0 0. 0. 0. 0. 0. 0. 0. 0. 0.") +
         Rec("1001", "0 0 2 0 0 0 0 0. 0. 0 0. 0. 0. 0. 0. 0. 0. 0.");
}

std::string Linear(const std::string& x) {
  return Rec("1", "0 " + x + " 0. 0. 0. 0. 0 0 0.");
}

// O starts subprogram number n, M98 Pn calls it and M99 ends it (end number 99); M97 Pn calls it
// without coming back. Every block is a linear move, M30 the end of the program.
constexpr const char* kPost =
    "fs 1 4.3\n"
    "fmt @X 1 x\n"
    "fmt @P 1 callstartno\n"
    "fmt @O 1 substart\n"
    "fstrtbl 8\n"
    "  G01 gcode 1\n"
    "  M98 callsub 1\n"
    "  M98 callendno 99\n"
    "  M97 callsub 1\n"
    "  M97 callendno 99\n"
    "  M97 endcallsub 1\n"
    "  M99 subend 99\n"
    "  M30 gcode 1003\n"
    "ppreparse\n"
    "      gcode = 1\n";
constexpr const char* kExpand = "reversesubs : 1\n";

// ---- the pre-scan ----

class SubprogramPrescanTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
  }

  // A fresh run as far as the pre-scan: `post` compiled, the NC program open, the NCI output open.
  void Prepare(const std::string& nc) {
    ASSERT_TRUE(test::CompilePost(dir_, "wire.pst", kPost + std::string(kExpand)))
        << gTestHost.screen;
    ClosePostFile();
    FinishPostTables();
    const std::string program = test::WriteFile(dir_, "part.nc", nc);
    CopyText(gFiles.byKind[kFileNcInput].name, program);
    gFiles.byKind[kFileNcInput].stream = std::fopen(program.c_str(), "r");
    gFiles.byKind[kFileNciOutput].stream = std::fopen((dir_ + "/part.nci").c_str(), "wb");
    StartReversePost();
    gTestHost.screen.clear();
  }

  // The line that the entry's start position names.
  static std::string StartLine(const SubprogramEntry& entry) {
    GoToNcPosition(entry.start);
    ReadNcLine();
    return gOutputLine.text;
  }

  std::string dir_;
};

TEST_F(SubprogramPrescanTest, RecordsEachCalledNumberOnceWithItsStart) {
  Prepare("M98 P2\nM98 P1\nM98 P2\nM30\nO1\nX1\nM99\nO3\nM99\nO2\nX2\nM99\n");
  ASSERT_FALSE(Aborts([] { SubprogramPrescan(); })) << gTestHost.screen;
  const SubprogramState& s = gSubprograms;
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s.table[0].startNumber, 2.0);
  EXPECT_EQ(s.table[1].startNumber, 1.0);
  EXPECT_EQ(s.table[0].endNumber, 99.0);
  EXPECT_TRUE(s.table[0].started && s.table[1].started);
  EXPECT_FALSE(NcInputAtEnd());
  ReadNcLine();
  EXPECT_STREQ(gOutputLine.text, "M98 P2") << "the input is back at its start";
  EXPECT_EQ(StartLine(s.table[0]), "O2");
  EXPECT_EQ(StartLine(s.table[1]), "O1");
  for (const NumericVariable v : {kCallsub, kEndcallsub, kCallstartno, kSubstart, kSubend}) {
    EXPECT_EQ(gPost.VR[v], 0.0) << gPost.varName[v];
  }
}

TEST_F(SubprogramPrescanTest, ACalledNumberThatNoLineStartsIsKeptUnstarted) {
  Prepare("M98 P7\nM30\n");
  ASSERT_FALSE(Aborts([] { SubprogramPrescan(); })) << gTestHost.screen;
  ASSERT_EQ(gSubprograms.count, 1);
  EXPECT_FALSE(gSubprograms.table[0].started);
}

TEST_F(SubprogramPrescanTest, AStartWithoutItsEndStops) {
  // The second subprogram has no end, also after a first one that ended.
  for (const char* nc : {"M98 P1\nM30\nO1\nX1\n", "M98 P1\nM98 P2\nM30\nO1\nM99\nO2\nX2\nX3\n"}) {
    SCOPED_TRACE(nc);
    Prepare(nc);
    EXPECT_TRUE(Aborts([] { SubprogramPrescan(); }));
    EXPECT_EQ(gTestHost.screen.rfind("<clear><prompt>10336\n10164part.nc\n", 0), 0u)
        << gTestHost.screen;
  }
}

// The pre-scan reads the program once and finds the starts from the lines it kept; where it
// cannot (bug5 echoes every line it reads, so it reads again as it always did) the result must be
// the same: the table, where each start is, and the stop with its NC line.
TEST_F(SubprogramPrescanTest, TheStartsFoundInOneReadingAreThoseOfReadingAgain) {
  std::string manyStarts = "M98 P1\nM30\n";
  for (int k = 0; k < 5000; ++k) manyStarts += "O7\n";
  manyStarts += "O1\nX1\nM99\n";
  const std::string cases[] = {
      // An end before any start stays standing and ends the first subprogram at its second line,
      // so that it needs no end of its own.
      "M99\nM98 P1\nM30\nO1\nX1\n",
      "M98 P1\nM30\nO5\nX5\nM99\nO1\nX1\nM99\n",     // a start nobody calls
      "O1\nX1\nM99\nM98 P1\nM30\n",                  // the subprogram before its call
      "M98 P1\nM98 P2\nM30\nO1\nO2 M99\nX2\nM99\n",  // an end line starts nothing
      "M98 P1\nM30\nO1\x01\nM99\n",                  // an illegal character in a start number
      "O1\x01\nM98 P\x02\nM30\n",                    // ... and one in a call number on a later line
      "M98 P1\nM30\nO1\nX1\n",                       // a start without its end
      manyStarts,                                    // more start lines than are kept
  };
  struct Result {
    bool aborted;
    std::string screen;
    std::vector<std::string> entries;
  };
  const auto prescan = [this](const std::string& nc, double bug5) {
    Prepare(nc);
    gPost.VR[kBug5] = bug5;
    Result r{Aborts([] { SubprogramPrescan(); }), gTestHost.screen, {}};
    for (int16_t e = 0; !r.aborted && e < gSubprograms.count; ++e) {
      const SubprogramEntry& entry = gSubprograms.table[e];
      r.entries.push_back(std::to_string(entry.startNumber) + " " +
                          (entry.started ? StartLine(entry) : "never"));
    }
    return r;
  };
  for (const std::string& nc : cases) {
    SCOPED_TRACE(nc.substr(0, 40));
    const Result once = prescan(nc, 0.0);
    const Result again = prescan(nc, 1.0);
    EXPECT_EQ(once.aborted, again.aborted);
    EXPECT_EQ(once.screen, again.screen);
    EXPECT_EQ(once.entries, again.entries);
  }
  // What the first program's standing end does: subprogram 1 starts and ends at once.
  const Result standing = prescan(cases[0], 0.0);
  EXPECT_FALSE(standing.aborted) << standing.screen;
  EXPECT_EQ(standing.entries, std::vector<std::string>{"1.000000 O1"});
  const Result illegal = prescan(cases[4], 0.0);
  EXPECT_TRUE(illegal.aborted);
  EXPECT_NE(illegal.screen.find("10470   3"), std::string::npos) << illegal.screen;
}

TEST_F(SubprogramPrescanTest, AHundredNumbersFitAndOneMoreStops) {
  std::string hundred;
  for (int n = 1; n <= 100; ++n) {
    hundred += "M98 P" + std::to_string(n) + "\nM98 P" + std::to_string(n) + "\n";
  }
  Prepare(hundred);
  EXPECT_FALSE(Aborts([] { SubprogramPrescan(); })) << gTestHost.screen;
  EXPECT_EQ(gSubprograms.count, 100);

  Prepare(hundred + "M98 P101\n");
  EXPECT_TRUE(Aborts([] { SubprogramPrescan(); }));
  EXPECT_EQ(gTestHost.screen.rfind("<clear><prompt>10475\n10164part.nc\n", 0), 0u)
      << gTestHost.screen;
}

// ---- whole runs ----

using SubprogramRun = test::WholeRunTest;

TEST_F(SubprogramRun, CallsAreExpandedInPlace) {
  struct Case {
    const char* name;
    std::string post;  // added to kPost
    const char* nc;
    std::string nci;  // after the first tool group
  };
  const std::string first = std::string(kExpand) + "subsfirst : 1\nsmainstart MAIN\n";
  const Case cases[] = {
      // The main program calls 100, which calls 200: 200 returns into 100, 100 into the main
      // program; the M30 ends the run before the subprograms' own lines come.
      {"nested calls", kExpand,
       "X1\nM98 P100\nX9\nM30\nO100\nX2\nM98 P200\nX3\nM99\nO200\nX4\nM99\n",
       Linear("1.") + Linear("2.") + Linear("4.") + Linear("3.") + Linear("9.") +
           Rec("1003", "0. 0. 0.")},
      // endcallsub 1: the end of 100 does not return; the lines after it come next.
      {"a call that does not return", kExpand, "X1\nM97 P100\nX9\nM30\nO100\nX2\nM99\nX5\nM30\n",
       Linear("1.") + Linear("2.") + Linear("5.") + Rec("1003", "0. 0. 0.")},
      // The subprograms stand before the main program, which subsfirst finds by its text.
      {"subprograms first", first, "O5\nX7\nM99\nPART MAIN\nX1\nM98 P5\nX2\n",
       Linear("1.") + Linear("7.") + Linear("2.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    ASSERT_EQ(Run(kPost + c.post, c.nc), kExitNormal) << gTestHost.screen;
    EXPECT_EQ(Nci(), FirstGroup() + c.nci);
  }
}

TEST_F(SubprogramRun, PrescanLinesAreNotEchoed) {
  // With bug5 every line the loop reads is echoed into the NCI output: the program's one line
  // twice (the search for the first code line, then its block), the pre-scan's reading never.
  ASSERT_EQ(Run(kPost + std::string(kExpand) + "bug5 : 1\n", "X1\n"), kExitNormal)
      << gTestHost.screen;
  const std::string echo = "\r\nnc line ->  X1\r\n";
  EXPECT_EQ(Nci(), echo + FirstGroup() + echo + Linear("1."));
}

// Subprograms 1 to n, each calling the next; the last one moves to X1.
std::string CallChain(int n) {
  std::string nc = "M98 P1\nM30\n";
  for (int k = 1; k <= n; ++k) {
    nc += "O" + std::to_string(k) + "\n";
    nc += k < n ? "M98 P" + std::to_string(k + 1) + "\n" : "X1\n";
    nc += "M99\n";
  }
  return nc;
}

TEST_F(SubprogramRun, TwentyNestedCallsAreFollowed) {
  ASSERT_EQ(Run(kPost + std::string(kExpand), CallChain(20)), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(Nci(), FirstGroup() + Linear("1.") + Rec("1003", "0. 0. 0."));
}

TEST_F(SubprogramRun, SubprogramsThatCannotBeFollowedStop) {
  struct Case {
    const char* name;
    std::string post;  // added to kPost
    std::string nc;
    const char* screen;  // how the stop's message shows
    std::string nci;     // what was written before it
  };
  const Case cases[] = {
      {"21 nested calls", kExpand, CallChain(21), "<clear><prompt>10332\n", FirstGroup()},
      // A subprogram that calls itself never ends.
      {"a call of itself", kExpand, "M98 P1\nM30\nO1\nX1\nM98 P1\nM99\n", "<clear><prompt>10332\n",
       FirstGroup() + Linear("1.")},
      {"a number no line starts", kExpand, "X1\nM98 P7\nM30\n", "<clear><prompt>104767\n",
       FirstGroup() + Linear("1.")},
      // The post turns reversesubs on only after the pre-scan: no subprogram is known.
      {"a number the table does not hold", "psof\n      reversesubs = 1\n",
       "X1\nM98 P1\nM30\nO1\nM99\n", "<clear><prompt>10334\n", FirstGroup() + Linear("1.")},
      // Found by the pre-scan, before anything is written.
      {"a start without its end", kExpand, "X1\nM98 P1\nM30\nO1\nX2\n",
       "<clear><prompt>10336\n10164part.nc\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    EXPECT_EQ(Run(kPost + c.post, c.nc), kExitFatal);
    const size_t at = gTestHost.screen.find("<clear><prompt>10");
    ASSERT_NE(at, std::string::npos) << gTestHost.screen;
    EXPECT_EQ(gTestHost.screen.substr(at, std::string(c.screen).size()), c.screen)
        << gTestHost.screen;
    EXPECT_EQ(Nci(), c.nci);
  }
}

TEST_F(SubprogramRun, MainStartTextIsGivenOrAskedFor) {
  struct Case {
    const char* name;
    std::string post;  // added to kPost with subsfirst 1
    std::vector<std::string> answers;
    int16_t exit;
    const char* seen;  // on the screen
  };
  const Case cases[] = {
      {"asked by the post's own question",
       "smainstart \"\"\nfq 3 smainstart Main program?\n",
       {"MAIN"},
       kExitNormal,
       "Main program?\n"},
      {"asked by our prompt", "", {"MAIN"}, kExitNormal, "10356\n"},
      {"no text given", "", {""}, kExitFatal, "<clear><prompt>10338\n10164part.nc\n"},
      {"a text the program does not hold",
       "smainstart BEGIN\n",
       {},
       kExitFatal,
       "<clear><prompt>10340\n10164part.nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::InstallTestHost();
    gTestHost.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(Run(kPost + std::string("subsfirst : 1\n") + c.post, "X5\nPART MAIN\nX1\n"), c.exit);
    EXPECT_NE(gTestHost.screen.find(c.seen), std::string::npos) << gTestHost.screen;
    if (c.exit == kExitNormal) {
      EXPECT_EQ(Nci(), FirstGroup() + Linear("1."));
    }
  }
}

}  // namespace
}  // namespace wirerev
