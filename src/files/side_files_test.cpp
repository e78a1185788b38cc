// Side files on real files: opening by the enable variables, emptying, merging into the NCI
// output and into other side files, the byte-mode merge, the stops, and nothing reopened after
// the run files were closed.
#include "files/side_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "base/console.h"
#include "base/file_io.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::gTestHost;
using test::Stop;

// A run after OpenOutputFiles, in a fresh directory: the NC input part.nc, the NCI output
// part.nci open, and the side files named part.sub, part.aux, part.ext there, all closed.
class SideFilesTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = fs::absolute(test::TempDir()).string() + "/";
    inDir_ = std::make_unique<test::InDir>(dir_);
    StartRun();
  }

  // A fresh run; also again after a case that stopped.
  void StartRun() {
    test::FreshRunWithTables();
    CopyText(gFiles.byKind[kFileNcInput].name, test::WriteFile(dir_, "part.nc", "G1 X1\n"));
    test::OpenNciOutput(dir_ + "part.nci");
    SetVar(kSextsub, ".sub");
    SetVar(kSextaux, ".aux");
    SetVar(kSextext, ".ext");
    for (const StringVariable base : {kSnamesub, kSnameaux, kSnameext}) SetVar(base, "part");
    for (const StringVariable path : {kSpathsub, kSpathaux, kSpathext}) SetVar(path, dir_);
    SetErrorContext("ptest");
  }

  void TearDown() override {
    // Closed in the test's directory, where the side files are.
    MessagesAndTablesTest::TearDown();
    inDir_.reset();
  }

  static void SetVar(StringVariable index, const std::string& text) {
    CopyText(gPost.strValue[index], text);
  }
  static double& Var(NumericVariable index) { return gPost.VR[index]; }
  static FILE* Stream(FileKind kind) { return gFiles.byKind[kind].stream; }

  std::string Path(const char* name) const { return dir_ + name; }

  // What the file of `kind` holds now.
  static std::string Contents(FileKind kind) {
    if (Stream(kind) != nullptr) std::fflush(Stream(kind));
    return test::ReadFile(gFiles.byKind[kind].name);
  }

  // One output line routed to `channel`, written as the output line writes it.
  static void Line(int16_t channel, const std::string& text) {
    FILE* file = ChannelForLine(channel);
    if (double* count = ChannelCount(channel)) *count += static_cast<double>(text.size());
    if (file == nullptr) return;
    std::fprintf(file, "%s\r\n", text.c_str());
    std::fflush(file);
  }

  std::string dir_;
  std::unique_ptr<test::InDir> inDir_;
};

TEST_F(SideFilesTest, NewsubAppendsOrStartsEmptyByTheEnableVariable) {
  struct Case {
    double subprg;
    std::string expected;
  };
  const Case cases[] = {{2.0, "old\r\nnew\r\n"}, {1.0, "new\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subprg);
    StartRun();
    test::WriteFile(dir_, "part.sub", "old\r\n");
    Var(kSubprg) = c.subprg;
    Var(kNchsub) = 12;
    NewChannelFile(kSideSub);
    EXPECT_EQ(Var(kNchsub), 0.0);
    Line(kChannelSub, "new");
    EXPECT_EQ(Contents(kFileSub), c.expected);
    EXPECT_EQ(gFiles.byKind[kFileSub].name, Path("part.sub"));
  }
}

TEST_F(SideFilesTest, NewsubComposesTheNameAgain) {
  Var(kSubprg) = 1;
  NewChannelFile(kSideSub);
  Line(kChannelSub, "first");
  SetVar(kSnamesub, "other");
  NewChannelFile(kSideSub);
  Line(kChannelSub, "second");
  EXPECT_EQ(test::ReadFile(Path("part.sub")), "first\r\n");
  EXPECT_EQ(Contents(kFileSub), "second\r\n");
  EXPECT_EQ(gFiles.byKind[kFileSub].name, Path("other.sub"));
}

TEST_F(SideFilesTest, NewsubWithSubprgZeroClosesTheFileSilently) {
  Var(kSubprg) = 1;
  NewChannelFile(kSideSub);
  Line(kChannelSub, "kept");
  Var(kSubprg) = 0;
  NewChannelFile(kSideSub);
  EXPECT_EQ(Stream(kFileSub), nullptr);
  EXPECT_EQ(test::ReadFile(Path("part.sub")), "kept\r\n");
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(SideFilesTest, NewsubWithAnUnknownModeStopsWithTheName) {
  Var(kSubprg) = 3;
  EXPECT_EQ(Stop([] { NewChannelFile(kSideSub); }),
            "<clear><prompt>10068" + Path("part.sub") + "\n");
}

TEST_F(SideFilesTest, AFileThatCannotBeCreatedStops) {
  SetVar(kSpathaux, dir_ + "missing/");
  Var(kAuxprg) = 1;
  EXPECT_EQ(Stop([] { NewChannelFile(kSideAux); }),
            "<clear><prompt>10068" + Path("missing/part.aux") + "\n");
}

TEST_F(SideFilesTest, ASideFileIsNeverOpenedOnAnotherFileOfTheRun) {
  struct Case {
    const char* label;
    SideFile member;
    StringVariable extension;
    const char* ext;
    const char* name;  // the file that must survive
  };
  const Case cases[] = {
      {"the NC input", kSideSub, kSextsub, ".nc", "part.nc"},
      {"the NCI output", kSideExt, kSextext, ".nci", "part.nci"},
      {"an open side file", kSideAux, kSextaux, ".sub", "part.sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StartRun();
    Var(kSubprg) = Var(kAuxprg) = Var(kExtprg) = 1;
    NewChannelFile(kSideSub);
    Line(kChannelSub, "sub line");
    Line(kChannelNci, "nci line");
    const std::string before = test::ReadFile(Path(c.name));
    ASSERT_FALSE(before.empty());
    SetVar(c.extension, c.ext);
    EXPECT_EQ(Stop([&] { NewChannelFile(c.member); }),
              "<clear><prompt>10421" + Path(c.name) + "\n");
    EXPECT_EQ(test::ReadFile(Path(c.name)), before);
  }
}

TEST_F(SideFilesTest, ClearEmptiesAnOpenFileAndOnlyResetsTheCountOfAClosedOne) {
  Var(kExtprg) = 2;
  Var(kNchext) = 9;
  ClearChannelFile(kSideExt);
  EXPECT_EQ(Var(kNchext), 0.0);
  EXPECT_EQ(Stream(kFileExt), nullptr);
  EXPECT_FALSE(fs::exists(Path("part.ext")));

  Line(kChannelExt, "gone");
  ClearChannelFile(kSideExt);
  EXPECT_EQ(Var(kNchext), 0.0);
  Line(kChannelExt, "after");
  EXPECT_EQ(Contents(kFileExt), "after\r\n");
}

TEST_F(SideFilesTest, MergeIntoItselfStops) {
  Var(kSubprg) = 1;
  Var(kSubout) = 1;
  EXPECT_EQ(Stop([] { MergeChannelFile(kSideSub, false); }), "<clear><prompt>10364\n");
}

TEST_F(SideFilesTest, MergeOfANeverOpenedFileWritesNothing) {
  Var(kSubprg) = 1;
  Var(kNchsub) = 7;
  Var(kNchar) = 5;
  Line(kChannelNci, "abcde");
  MergeChannelFile(kSideSub, false);
  EXPECT_EQ(Contents(kFileNciOutput), "abcde\r\n");
  EXPECT_EQ(Var(kNchar), 10.0);
  EXPECT_EQ(Var(kNchsub), 7.0);
}

TEST_F(SideFilesTest, MergeauxIntoTheNciOutputCopiesTheLinesAndAddsTheCount) {
  Var(kAuxprg) = 1;
  Line(kChannelAux, "G1 X1");
  Line(kChannelAux, "G1 X22");
  Line(kChannelNci, "abc");
  ASSERT_EQ(Var(kNchaux), 11.0);
  MergeChannelFile(kSideAux, false);
  EXPECT_EQ(Contents(kFileNciOutput), "abc\r\nG1 X1\r\nG1 X22\r\n");
  EXPECT_EQ(Var(kNchar), 14.0);
  EXPECT_EQ(Var(kNchaux), 11.0);
  // Later lines of the aux file go after what it holds.
  Line(kChannelAux, "G1 X3");
  EXPECT_EQ(Contents(kFileAux), "G1 X1\r\nG1 X22\r\nG1 X3\r\n");
}

TEST_F(SideFilesTest, ByteModeMergeIntoTheNciOutputEndsLinesWithAZeroByte) {
  Var(kSubprg) = 1;
  Var(kExtprg) = 1;
  Line(kChannelSub, "AB");
  Line(kChannelSub, "C");
  MergeChannelFile(kSideSub, true);
  EXPECT_EQ(Contents(kFileNciOutput), "AB\0C\0"s);
  // The mark only changes merges into the NCI output.
  Var(kSubout) = kChannelExt;
  MergeChannelFile(kSideSub, true);
  EXPECT_EQ(Contents(kFileExt), "AB\r\nC\r\n");
}

TEST_F(SideFilesTest, MergeCopiesLinesWholeWhateverTheirLineEnds) {
  // A file kept from an earlier run, appended to: LF line ends, a line longer than any buffer,
  // a carriage return inside a line and a last line without a line end.
  const std::string longLine(300, 'x');
  test::WriteFile(dir_, "part.sub", "lf\n" + longLine + "\r\na\rb\r\nlast");
  Var(kSubprg) = 2;
  NewChannelFile(kSideSub);
  MergeChannelFile(kSideSub, false);
  EXPECT_EQ(Contents(kFileNciOutput), "lf\r\n" + longLine + "\r\na\rb\r\nlast\r\n");
}

TEST_F(SideFilesTest, MergeTargetIsCheckedAndOpenedLikeAnOutputLine) {
  Var(kSubprg) = 1;
  Line(kChannelSub, "S1");
  Var(kNchext) = 4;
  Var(kExtprg) = 1;
  Var(kSubout) = kChannelExt;
  MergeChannelFile(kSideSub, false);
  EXPECT_EQ(Contents(kFileExt), "S1\r\n");
  EXPECT_EQ(Var(kNchext), 2.0);  // opening reset it, the merge added nchsub

  Var(kExtprg) = 0;
  EXPECT_EQ(Stop([] { MergeChannelFile(kSideSub, false); }), "<clear><prompt>10207\n");
}

TEST_F(SideFilesTest, LinesToASideFileThatIsOffStopWithItsMessage) {
  struct Case {
    int16_t channel;
    const char* screen;
  };
  const Case cases[] = {{kChannelSub, "<clear><prompt>10203\n"},
                        {kChannelAux, "<clear><prompt>10205\n"},
                        {kChannelExt, "<clear><prompt>10207\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    StartRun();
    EXPECT_EQ(Stop([&] { ChannelForLine(c.channel); }), c.screen);
  }
}

TEST_F(SideFilesTest, AfterTheRunFilesAreClosedNothingIsReopened) {
  Var(kSubprg) = 1;
  Line(kChannelSub, "before");
  CloseRunFiles();
  Var(kNchsub) = 6;
  NewChannelFile(kSideSub);
  EXPECT_EQ(Stream(kFileSub), nullptr);
  EXPECT_EQ(Var(kNchsub), 6.0);  // does nothing at all
  Line(kChannelSub, "dropped");
  EXPECT_EQ(Stream(kFileSub), nullptr);
  EXPECT_EQ(Var(kNchsub), 13.0);
  EXPECT_EQ(test::ReadFile(Path("part.sub")), "before\r\n");
}

TEST_F(SideFilesTest, CommandVariablesRunTheirOperation) {
  Var(kAuxprg) = 1;
  EXPECT_TRUE(RunSideFileCommand(kNewaux, false));
  EXPECT_NE(Stream(kFileAux), nullptr);
  Line(kChannelAux, "A1");
  EXPECT_TRUE(RunSideFileCommand(kMergeaux, false));
  EXPECT_EQ(Contents(kFileNciOutput), "A1\r\n");
  EXPECT_TRUE(RunSideFileCommand(kClearaux, false));
  EXPECT_EQ(Contents(kFileAux), "");
  EXPECT_FALSE(RunSideFileCommand(kX, false));
  EXPECT_FALSE(RunSideFileCommand(kNchaux, false));
}

TEST_F(SideFilesTest, SuboutIsRoundedToAChannel) {
  struct Case {
    double subout;
    int16_t channel;
  };
  const Case cases[] = {{0.0, 0}, {0.6, 1}, {2.5, 3}, {-0.4, 0}, {-0.6, -1}, {4.0, -1}, {1e10, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subout);
    Var(kSubout) = c.subout;
    EXPECT_EQ(CurrentChannel(), c.channel);
  }
  EXPECT_EQ(ChannelForLine(-1), nullptr);
  EXPECT_EQ(ChannelCount(4), nullptr);
}

// Each I/O call of a merge into the NCI output failing in turn: the flushes before it, the
// member's seeks and reads, the copy's writes. A read or seek that fails stops the run with the
// read message, a write with the name of the file not written; nothing is cut short unsaid.
TEST_F(SideFilesTest, EachFailingCallOfAMergeIsReportedForWhatFailed) {
  const std::string readError = "<clear><prompt>10060\n";
  const std::string nciNotWritten = "<clear><prompt>10477" + Path("part.nci") + "\n";
  const std::string expected[] = {
      nciNotWritten,                                     // the flush of the NCI output
      "<clear><prompt>10477" + Path("part.sub") + "\n",  // ... and of the member
      readError,                                         // the seek to the member's start
      readError,
      nciNotWritten,  // "a" read and written
      readError,
      readError,
      nciNotWritten,  // CR LF read, CR LF written
      readError,      // the member's end
      readError,      // the seek back to its end
  };
  for (size_t k = 1; k <= std::size(expected) + 1; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    StartRun();
    Var(kSubprg) = 1;
    Line(kChannelSub, "a");
    Var(kSubout) = 0;
    FailIoAt(static_cast<int64_t>(k));
    const bool stopped = test::Aborts([] { MergeChannelFile(kSideSub, false); });
    const std::string& screen = gTestHost.screen;
    if (k > std::size(expected)) {
      EXPECT_FALSE(stopped) << screen;
      EXPECT_EQ(Contents(kFileNciOutput), "a\r\n");
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(screen.substr(0, screen.find('\n') + 1), expected[k - 1]);
    }
  }
}

}  // namespace
}  // namespace wirerev
