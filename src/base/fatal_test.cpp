// The screen sequences of fatal errors and of console routing with and without "-e".
#include "base/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "compiler/lexer.h"
#include "post/progress.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

// Each test starts with the numbered message file loaded, in which the messages checked here read
// as their own numbers: message 10224 shows "10224". Expected screens can therefore be written as
// digits.
class Fatal : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(test::NumberedModulePath().c_str()); }));
  }
};

TEST_F(Fatal, ScreenSequences) {
  struct Case {
    const char* name;
    bool toLog;
    void (*raise)();
    const char* screen;  // what the host shows
    const char* log;     // what the error log receives
  };
  // The first case traced: the clear gives "<clear><prompt>", the message "10224\n", the post line
  // "10158" and 12 in width 4, then a key wait. ConClear and ConClearPrompt add
  // "<clear><prompt><prompt>", and the closing 10162 is followed by the last key wait. To the log,
  // only the text moves to the file and only that last wait is dropped.
  const Case cases[] = {
      {"post line", false, [] { StopAtPostLine(10224); },
       "<clear><prompt>10224\n10158  12\n<key><clear><prompt><prompt>10162\n<key>", ""},
      {"post line to the log", true, [] { StopAtPostLine(10224); },
       "<clear><prompt><key><clear><prompt><prompt>", "10224\n10158  12\n10162\n"},
      {"context", false, [] { StopWithContext(10252); },
       "<clear><prompt>10252\n10164ptlchg\n<key><clear><prompt><prompt>10163\n<key>", ""},
      {"silent", false, [] { StopSilent(10150); }, "<clear><prompt>10150\n<key>", ""},
      {"silent to the log", true, [] { StopSilent(10150); }, "<clear><prompt>", "10150\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gTestHost.screen.clear();
    gConsole.postLine = 12;
    SetErrorContext("ptlchg");
    gRun.ErrorsToLog = c.toLog;
    // The unwind closes the error log; with no post named yet it stays "qx.err".
    const test::InDir inDir(test::TempDir());
    gConsole.errorLog = c.toLog ? std::fopen(kErrorLogName, "w") : nullptr;
    // Reset for each case, so that the kExitFatal checked below must come from this case's unwind.
    gRun.ExitCode = kExitNormal;
    EXPECT_TRUE(test::Aborts(c.raise));
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    EXPECT_EQ(gTestHost.screen, c.screen);
    EXPECT_EQ(gConsole.errorLog, nullptr);
    EXPECT_EQ(test::ReadFile(kErrorLogName), c.log);
    gConsole.errorLog = nullptr;
    // The unwind released the messages; load them again for the next case.
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(test::NumberedModulePath().c_str()); }));
  }
}

TEST_F(Fatal, ContextShowsItsFirstSixtyCharacters) {
  const std::string context(100, 'c');
  SetErrorContext(context.c_str());
  EXPECT_TRUE(test::Aborts([] { StopWithContext(10252); }));
  // The newline straight after the sixtieth character shows where the cut falls; the next check
  // rules out a longer run anywhere on the screen.
  EXPECT_NE(gTestHost.screen.find("10164" + std::string(60, 'c') + "\n"), std::string::npos);
  EXPECT_EQ(gTestHost.screen.find(std::string(61, 'c')), std::string::npos);
}

// Aborts returns once the unwind is over, so the message table can be seen empty here: no text,
// and -1 as its highest slot.
TEST_F(Fatal, AbortReleasesTheMessages) {
  EXPECT_TRUE(test::Aborts([] { StopSilent(10150); }));
  EXPECT_FALSE(gMessages.text.present());
  EXPECT_EQ(gMessages.highestSlot, -1);
}

TEST_F(Fatal, ConsoleRouting) {
  FILE* log = std::tmpfile();
  gConsole.errorLog = log;
  gRun.ErrorsToLog = true;
  ConText("a");
  ConInt(7, 3);
  ConLong(123456, 8);
  ConReal(2.5, 3);
  ConChar('z');
  ConMessage(10200);
  ConNewline();
  ConHostText("H");
  ConHostMessage(10201);
  ConHostNewline();
  ConWaitKey();
  ConClear();
  ConClearPrompt();
  // A stream that was just written must be repositioned before it is read, and the reading has to
  // start at the first byte.
  std::rewind(log);
  char text[256] = "";
  const size_t n = std::fread(text, 1, sizeof text - 1, log);
  // The pieces in order: "a", 7 in width 3 as "  7", 123456 in width 8 as "  123456", 2.5 with 3
  // decimals as "2.500", "z", then the message and the newline.
  EXPECT_EQ(std::string(text, n), "a  7  1234562.500z10200\n");
  EXPECT_EQ(gTestHost.screen, "H10201\n<key><clear><prompt><prompt>");
  std::fclose(log);

  // Without "-e", and once the log is closed, the same text goes to the host.
  gConsole.errorLog = nullptr;
  gTestHost.screen.clear();
  // ErrorsToLog is still true at this point, so the text reaching the host shows that the open log
  // stream decides the route, not the option.
  ConText("a");
  ConMessageLine(10200);
  EXPECT_EQ(gTestHost.screen, "a10200\n");
}

TEST_F(Fatal, ProgressMarks) {
  gTestHost.screen.clear();
  StartProgressClock();
  ProgressTick();
  EXPECT_EQ(gTestHost.screen, "") << "no mark within 2 seconds of the last";
  // Moves the last mark 2 seconds into the past instead of making the test wait.
  gConsole.lastTick -= 2;
  ProgressTick();
  EXPECT_EQ(gTestHost.screen, "10160");
  // Stands for a full screen of marks, so the next tick is the 31st. Its own 10160 appears before
  // the clear; after it come 10025 and three more 10160, and the count starts again at 0.
  gConsole.tickCount = 30;
  gConsole.lastTick -= 2;
  gTestHost.screen.clear();
  ProgressTick();
  EXPECT_EQ(gTestHost.screen, "10160<clear><prompt>10025101601016010160")
      << "the 31st mark clears the screen and shows the header again";
  EXPECT_EQ(gConsole.tickCount, 0);
}

}  // namespace
}  // namespace wirerev
