/*
 * Feeds small message files, written to a fresh folder, through LoadMessageFile and compares the
 * looked-up texts, the captured screen and the exit code with what is expected. Load reports
 * whether the loader returned or ended the run, and Text then reads from the global table that it
 * filled. Two further checks tie the named numbers to the rest of the project: each has a shipped
 * text, and the sources write none of them out by hand.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

// Load does not empty gMessages first, so within one test a number stored by an earlier load keeps
// its old text.
class Messages : public test::MessagesAndTablesTest {
 protected:
  // Loads `text` as the message file of a module called Plug.so in a fresh folder.
  bool Load(const std::string& text) {
    const std::string dir = test::TempDir();
    test::WriteFile(dir, "Plug.txt", text);
    const std::string module = dir + "/Plug.so";
    // Only the path counts: Plug.so is never written, and the loader derives Plug.txt from its
    // base name. True means that loading came back without ending the run.
    return !test::Aborts([&] { LoadMessageFile(module.c_str()); });
  }
  static std::string Text(int number) { return test::MessageText(number); }
};

TEST_F(Messages, ParsesNumberedLinesAndIgnoresTheRest) {
  ASSERT_TRUE(
      Load("# wirerev messages\n"
           "10001. First message\n"
           "no number here.\n"
           "10003.    leading spaces go, trailing stay  \n"
           "  10004 . \"  quoted keeps its blanks \" and ignores this\n"
           "10005. first wins\n"
           "10005. second is ignored\n"
           "10006. \"unclosed quote runs to the end\n"
           "10007.\n"
           "10008. windows line end\r\n"));
  struct Case {
    int number;
    const char* text;
  };
  // 10002 is a hole below the highest number, 20000 lies past it, and 0 and -1 fail the lower
  // bound. The not-found text prints the number as 16 unsigned bits, so -1 shows as 65535. 10007
  // has a text, an empty one, which differs from having none.
  const Case cases[] = {
      {10001, "First message"},
      {10002, "Q. 10002 NOT FOUND"},
      {10003, "leading spaces go, trailing stay  "},
      {10004, "  quoted keeps its blanks "},
      {10005, "first wins"},
      {10006, "unclosed quote runs to the end"},
      {10007, ""},
      {10008, "windows line end"},
      {1, "Q. 1 NOT FOUND"},
      {0, "Q. 0 NOT FOUND"},
      {-1, "Q. 65535 NOT FOUND"},
      {20000, "Q. 20000 NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Text(c.number), c.text);
  }
  EXPECT_STREQ(gConsole.pluginTag, "plug");
}

TEST_F(Messages, EmptyTextPrintsNothingNotEvenTheNewline) {
  ASSERT_TRUE(Load("10007.\n10008. eight\n"));
  ConMessageLine(10007);
  ConMessage(10007);
  ConMessageLine(10008);
  EXPECT_EQ(gTestHost.screen, "eight\n");
}

TEST_F(Messages, GrowsPastOneTextBlockAndOneSlotBlock) {
  std::string file;
  const std::string filler(200, 'm');
  // The last number is 2997, so the slots need three steps of 1024, and 429 texts of over 200
  // characters take about 88,000 bytes, many steps of 8192. Reading back 1 and 2990 shows that
  // growing keeps old texts and offsets.
  for (int n = 1; n <= 3000; n += 7)
    file += std::to_string(n) + ". " + filler + std::to_string(n) + "\n";
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(Text(2990), filler + "2990");
  EXPECT_EQ(Text(1), filler + "1");
  EXPECT_GT(gMessages.capacity, MessageTable::kTextStep);
  EXPECT_GT(gMessages.slotCapacity, MessageTable::kSlotStep);
}

TEST_F(Messages, NumberZeroStopsTheRun) {
  EXPECT_FALSE(Load("10001. fine\n0. not allowed\n"));
  EXPECT_EQ(gTestHost.screen,
            "Warning - .TXT file is not numbered in ascending order\nCheck question 0\n<key>");
  EXPECT_EQ(gRun.ExitCode, kExitFatal);
}

TEST_F(Messages, MissingFileStopsTheRun) {
  // With a log in use the loader would skip the wait for a key, and the expected <key> would not
  // appear.
  gRun.ErrorsToLog = false;
  const std::string module = test::TempDir() + "/absent.so";
  EXPECT_TRUE(test::Aborts([&] { LoadMessageFile(module.c_str()); }));
  EXPECT_EQ(gTestHost.screen, "Text file not found.\n<key>");
  EXPECT_EQ(gRun.ExitCode, kExitFatal);
}

TEST_F(Messages, MemoryShortWhileLoadingStopsTheRun) {
  // The first allocation is the text block for message 10001, before any slot exists.
  gTestHost.failAt = 1;
  EXPECT_FALSE(Load("10001. one\n"));
  EXPECT_EQ(gTestHost.screen, "Warning - error allocating memory for the .TXT file\n<key>");
}

TEST_F(Messages, EveryNumberTheCodeUsesHasAShippedText) {
  // The code names its messages only through message_ids.h, so its list is every number the
  // module can print; each must have a text in the shipped file.
  ASSERT_TRUE(Load(test::ReadFile(WIREREV_SOURCE_DIR "/messages/wirerev.txt")));
  for (const MessageId id : kAllMessageIds) {
    // rfind from position 0 matches only at the start, so a shipped text must not itself begin
    // with "Q. ". An empty text passes.
    EXPECT_EQ(Text(id).rfind("Q. ", 0), std::string::npos) << "no text for " << id;
  }
}

TEST(MessageIds, SourcesWriteNoMessageNumberOutsideTheList) {
  std::vector<int> inList;
  for (const test::SourceNumber& found : test::FindMessageNumbersInSources()) {
    const std::string where =
        found.file + ":" + std::to_string(found.line) + ": " + std::to_string(found.number);
    if (found.file == "base/message_ids.h") {
      inList.push_back(found.number);
    } else {
      ADD_FAILURE() << where << " is written out; use its name from base/message_ids.h";
    }
  }
  // The scan sees the list itself, number for number: it reads the right files, and the list holds
  // no number beside its entries.
  EXPECT_EQ(inList, std::vector<int>(std::begin(kAllMessageIds), std::end(kAllMessageIds)));
}

TEST_F(Messages, AFileThatCannotBeOpenedOrReadStopsTheRun) {
  gRun.ErrorsToLog = false;
  const std::string file = "10001. one\n10002. two\n10003. three\n";
  const char* const screens[] = {
      "Text file not found.\n<key>",                   // the open
      "Warning - error reading the .TXT file\n<key>",  // line 1
      "Warning - error reading the .TXT file\n<key>",  // line 3
  };
  // Call 1 opens the file, 2 to 4 read its three lines, 5 meets the end and 6 closes it.
  const int64_t calls[] = {1, 2, 4};
  const int descriptors = test::OpenDescriptors();
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(calls[i]);
    gTestHost.screen.clear();
    gRun.ExitCode = kExitNormal;
    FailIoAt(calls[i]);
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(gTestHost.screen, screens[i]);
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    // A stop in the middle of reading must still close the file, so the count returns to the one
    // taken before the loop.
    EXPECT_EQ(test::OpenDescriptors(), descriptors);
  }
  FailIoAt(6);  // the close: every text is in
  EXPECT_TRUE(Load(file));
  EXPECT_EQ(Text(10003), "three");
}

}  // namespace
}  // namespace wirerev
