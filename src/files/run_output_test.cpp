// The buffered output files: nothing reaches the disk before a flush point, every flush point
// writes it out, and a write that fails, wherever it shows, stops the run once with the name.
#include "files/run_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/console.h"
#include "base/fatal.h"
#include "base/string_utils.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

constexpr const char* kLine = "0 1. 2. 0. 3. 0. 0 0 0.";

class RunOutputTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir() + "/";
    test::FreshRunWithTables();
  }

  // A node of the full device under `name`, on which every write fails with ENOSPC.
  std::string FullDevice(const std::string& name) {
    const std::string path = dir_ + name;
    if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) return "";
    return path;
  }

  // Opens `path` as the output file of `kind`, buffered as a run opens it.
  static void OpenAs(FileKind kind, const std::string& path) {
    RunFile& file = gFiles.byKind[kind];
    CopyText(file.name, path);
    file.stream = std::fopen(file.name, "wb");
    ASSERT_NE(file.stream, nullptr) << path;
    BufferRunOutput(kind);
  }

  static void PutLine(FileKind kind) {
    PutRunLine(gFiles.byKind[kind].stream, kLine, std::strlen(kLine));
  }

  std::string dir_;
};

// The whole screen of a write stop: the message with the name, then the end of the run, once.
std::string WriteStop(const std::string& name) {
  return "<clear><prompt>10477" + name + "\n<key><clear><prompt><prompt>10163\n<key>";
}

struct FailingWrite {
  const char* what;
  FileKind kind;
  std::function<void()> after;  // what follows one line written to the file of `kind`
};

TEST_F(RunOutputTest, AFailedWriteStopsTheRunOnceWithTheFilesName) {
  const FailingWrite cases[] = {
      {"lines past the buffer", kFileNciOutput,
       [] {
         for (size_t i = 0; i < 2 * kRunOutputBufferSize / std::strlen(kLine); ++i) {
           PutLine(kFileNciOutput);
         }
       }},
      {"a flush", kFileNciOutput, [] { FlushRunOutput(); }},
      {"a key wait", kFileNciOutput, [] { ConWaitKey(); }},
      {"a question", kFileNciOutput,
       [] {
         char answer[kAnswerSize] = "";
         char status = 0;
         ConAskString(answer, &status);
       }},
      {"the close of the run files", kFileNciOutput, [] { CloseRunFiles(); }},
      {"the close of a side file", kFileSub, [] { CloseRunFiles(); }},
      {"the close of one output file", kFileAux,
       [] { CloseRunOutput(gFiles.byKind[kFileAux].stream); }},
  };
  for (const FailingWrite& c : cases) {
    SCOPED_TRACE(c.what);
    test::FreshRunWithTables();
    const std::string full = FullDevice(std::string("full") + std::to_string(&c - cases));
    if (full.empty()) GTEST_SKIP() << "no device node can be made here (not root)";
    OpenAs(c.kind, full);
    gTestHost.answers.push_back("1");
    gTestHost.screen.clear();
    EXPECT_TRUE(test::Aborts([&] {
      PutLine(c.kind);
      c.after();
    }));
    EXPECT_EQ(gTestHost.screen, WriteStop(full));
    EXPECT_EQ(gFiles.byKind[c.kind].stream, nullptr) << "closed by the release";
  }
}

struct FlushPoint {
  const char* what;
  std::function<void()> point;
};

TEST_F(RunOutputTest, EveryFlushPointWritesOutWhatTheOutputFilesHold) {
  const FlushPoint cases[] = {
      {"a flush", [] { FlushRunOutput(); }},
      {"a key wait", [] { ConWaitKey(); }},
      {"a number asked for",
       [] {
         double value = 0.0;
         char status = 0;
         ConAskReal(&value, &status);
       }},
      {"a text asked for",
       [] {
         char answer[kAnswerSize] = "";
         char status = 0;
         ConAskString(answer, &status);
       }},
      {"a break",
       [] {
         gTestHost.breakPressed = true;
         EXPECT_TRUE(ConBreakPressed());
       }},
      {"an unwind (before the release closes anything)",
       [] {
         try {
           AbortRun();
         } catch (const RunAborted&) {
         }
       }},
  };
  const std::string expected = std::string(kLine) + "\r\n";
  for (const FlushPoint& c : cases) {
    SCOPED_TRACE(c.what);
    test::FreshRunWithTables();
    const std::string nci = dir_ + "part.nci";
    const std::string sub = dir_ + "part.sub";
    OpenAs(kFileNciOutput, nci);
    OpenAs(kFileSub, sub);
    PutLine(kFileNciOutput);
    PutLine(kFileSub);
    EXPECT_EQ(test::ReadFile(nci), "") << "written before a flush point";
    gTestHost.answers.push_back("1");
    c.point();
    EXPECT_EQ(test::ReadFile(nci), expected);
    EXPECT_EQ(test::ReadFile(sub), expected);
    CloseRunFiles();
  }
}

TEST_F(RunOutputTest, NoBreakWritesNothingOut) {
  const std::string nci = dir_ + "part.nci";
  OpenAs(kFileNciOutput, nci);
  PutLine(kFileNciOutput);
  gTestHost.breakPressed = false;
  EXPECT_FALSE(ConBreakPressed());
  EXPECT_EQ(test::ReadFile(nci), "");
  CloseRunFiles();
  EXPECT_EQ(test::ReadFile(nci), std::string(kLine) + "\r\n");
}

}  // namespace
}  // namespace wirerev
