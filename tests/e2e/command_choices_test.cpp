// What the module does for the command, seen through the test host: input names taken as given,
// folders refused, the place and first line of a post or NC error and the file that could not be
// opened, noted for the command; the status byte of a numeric question; a break while asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

// Runs the module in this process on small posts and programs, then reads what the run left in
// shared state: gFiles for the names opened, gConsole for the noted error place and failed open,
// gTestHost for the screen. The questions of a post arrive through function pointers in gHost,
// which tests point at AskRealAndNote or AskStringOnBreak. These stubs and the tests pass values
// through file-level variables that outlive a test, so a test has to set what it relies on before
// the run and put gBreakWhileAsked back afterwards.
const std::string kProgram = "%\nO1000\nM30\n%\n";
// A shipped post that reads every line of a program.
const std::string kReadingPost =
    test::ReadFile(WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst");

class CommandChoices : public test::WholeRunTest {
 protected:
  void TearDown() override {
    // ResetRunState keeps the choice: it must not reach the next test.
    gRun.CommandLineNames = false;
    WholeRunTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return test::WriteFile(dir_, name, text);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(CommandChoices, InputNamesWithoutAnExtensionAsTheCommandTakesThem) {
  // O1000 exists with and without .nc, so only CommandLineNames decides which is taken. part
  // exists only as part.nc, so its bare name has to be completed even when names are taken as
  // given.
  Write("O1000", kProgram);
  Write("O1000.nc", kProgram);
  Write("part.nc", kProgram);
  Write("O2000.nc", kProgram);
  ASSERT_EQ(mkdir(Path("O2000").c_str(), 0700), 0);
  Write("wire", "# a post\n");
  Write("wire.pst", "# a post\n");
  Write("out", "");
  struct Case {
    bool commandLine;
    std::string nc, nci, post;  // as given
    std::string ncName, nciName, postName;
  };
  const Case cases[] = {
      {true, "O1000", "o.nci", "wire", "O1000", "o.nci", "wire"},
      {false, "O1000", "o.nci", "wire", "O1000.nc", "o.nci", "wire.pst"},
      {true, "part", "o.nci", "wire.pst", "part.nc", "o.nci", "wire.pst"},
      {true, "O2000", "o.nci", "wire", "O2000.nc", "o.nci", "wire"},  // a folder is no file
      {true, "O1000", "out", "wire", "O1000", "out.nci", "wire"},     // an output gets .nci
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nc + (c.commandLine ? " as given" : " completed"));
    gRun.CommandLineNames = c.commandLine;
    const int16_t exit = test::RunWith({"-q", Path(c.nc), Path(c.nci), Path(c.post)});
    EXPECT_EQ(exit, kExitNormal) << gTestHost.screen;
    EXPECT_EQ(gFiles.byKind[kFileNcInput].name, Path(c.ncName));
    EXPECT_EQ(gFiles.byKind[kFileNciOutput].name, Path(c.nciName));
    EXPECT_EQ(gFiles.byKind[kFilePost].name, Path(c.postName));
  }
  EXPECT_EQ(test::ReadFile(Path("out")), "") << "a file named as the output is left alone";
}

TEST_F(CommandChoices, AnInputThatCannotBeOpenedIsNotedWithTheReason) {
  const std::string post = Write("wire.pst", "# a post\n");
  ASSERT_EQ(mkdir(Path("folder.nc").c_str(), 0700), 0);
  gRun.CommandLineNames = true;
  struct Case {
    std::string nc;
    int error;
  };
  // The two runs show the same numbered message, so the noted errno is what tells a folder from a
  // missing file.
  for (const Case& c : {Case{"folder.nc", EISDIR}, Case{"missing.nc", ENOENT}}) {
    SCOPED_TRACE(c.nc);
    // The screen is compared whole below, so text from the case before must be gone.
    gTestHost.screen.clear();
    EXPECT_EQ(test::RunWith({"-q", Path(c.nc), Path("o.nci"), post}), kExitFatal);
    EXPECT_EQ(gTestHost.screen, "<clear><prompt>10200" + Path(c.nc) + "\n<key>")
        << "the numbered messages are those of any input that cannot be opened";
    EXPECT_EQ(gConsole.openFailure.name, Path(c.nc));
    EXPECT_EQ(gConsole.openFailure.error, c.error);
    // A file that cannot be opened has no line to point at, so the error place stays unset.
    EXPECT_EQ(gConsole.errorPlace.site, ErrorSite::kNone);
  }
}

TEST_F(CommandChoices, PostAndNcErrorsNoteTheirLineAndTheirFirstLineShown) {
  struct Case {
    const char* what;
    std::string post, nc;
    ErrorSite site;
    int32_t line;
    std::string text;
  };
  const Case cases[] = {
      {"a post error", "fs 1 4.3\n\nfmt X 40 x\n", kProgram, ErrorSite::kPostLine, 3, "10100  30"},
      {"a post error naming what", "psof\n  x = nothing\n", kProgram, ErrorSite::kPostLine, 2,
       "10114nothing"},
      {"an NC error", kReadingPost, "%\nO1000\nG01 X1\x01\nM30\n%\n", ErrorSite::kNcLine, 3,
       "10134\x01"
       "104711"},
      {"a run-time error", "pprep\n  x = 1 / 0\n", kProgram, ErrorSite::kNone, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.post, c.nc), kExitFatal);
    const ErrorPlace& place = gConsole.errorPlace;
    EXPECT_EQ(place.site, c.site) << gTestHost.screen;
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.text, c.text);
    EXPECT_EQ(gConsole.openFailure.name, std::string()) << "no file failed to open";
  }
}

// The test host's HostAskReal: notes the status byte it was given and answers as told.
char gStatusGiven = 0;
// With 0 the stub supplies 7.0; with another value, such as kAnswerNoNumber, it leaves the number
// untouched.
char gStatusReturned = 0;
bool gBreakWhileAsked = false;
// The status byte carries a value each way, so it must be noted before the reply overwrites it.
void AskRealAndNote(const char*, int, double* value, char* status) {
  gStatusGiven = status[0];
  status[0] = gStatusReturned;
  if (gStatusReturned == 0) *value = 7.0;
  if (gBreakWhileAsked) gTestHost.breakPressed = true;
}
// Gives an empty answer and presses break in the same call, so the run gets its answer back with a
// break pending.
void AskStringOnBreak(const char*, int, char* text81, char*) {
  text81[0] = '\0';
  gTestHost.breakPressed = true;
}

TEST_F(CommandChoices, ANumericQuestionTellsTheHostWhetherItsPromptShowsTheValue) {
  struct Case {
    const char* declaration;
    char given;
  };
  // The flag depends on the variable asked for appearing between slashes anywhere in the prompt:
  // wd after //feed// still counts, //feed// alone does not. prv_wd counts only where it is itself
  // the variable asked for.
  const Case cases[] = {
      {"fq 1 wd Wire //wd//?", kAskShowsValue},
      {"fq 1 wd Wire diameter?", 0},
      {"fq 1 wd Was //prv_wd//, now?", 0},  // the previous value is not the one asked for
      {"fq 1 prv_wd Was //prv_wd//?", kAskShowsValue},
      {"fq 1 wd Feed //feed// wire //wd//", kAskShowsValue},
      {"fq 1 wd Feed //feed//?", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    gHost.HostAskReal = AskRealAndNote;
    // Not 0, so a question that never reached the host would fail the cases that expect 0.
    gStatusGiven = 'x';
    gStatusReturned = 0;
    const std::string post = std::string("fs 1 4.3\nfmt D 1 wd\nfmt F 1 feed\n") + c.declaration +
                             "\npprep\n  q1\npsof\n  *wd\n";
    EXPECT_EQ(Run(post, kProgram), kExitNormal) << gTestHost.screen;
    EXPECT_EQ(gStatusGiven, c.given);
  }
}

TEST_F(CommandChoices, AHostThatGetsNoNumberStopsTheRunAtTheQuestion) {
  gHost.HostAskReal = AskRealAndNote;
  gStatusReturned = kAnswerNoNumber;
  EXPECT_EQ(Run("fs 1 4.3\nfmt D 1 wd\nfq 3 wd Wire?\npprep\n  q3\n", kProgram), kExitFatal);
  // Only the end of the screen is compared; what was shown before the refusal plays no part.
  EXPECT_TRUE(gTestHost.screen.ends_with(
      "<clear><prompt>10366 310447\n10164pprep\n<key><clear><prompt><prompt>10163\n<key>"))
      << gTestHost.screen;
  EXPECT_FALSE(std::ifstream(nci_).good()) << "the run ended before the NCI file was opened";
}

TEST_F(CommandChoices, ABreakWhileAskedEndsTheRunAsABreak) {
  gHost.HostAskReal = AskRealAndNote;
  gHost.HostAskString = AskStringOnBreak;
  gStatusReturned = 0;
  gBreakWhileAsked = true;
  // wd is a number and goes through AskRealAndNote, sname is a string and goes through
  // AskStringOnBreak, so both kinds of question are broken off.
  for (const char* question :
       {"fs 1 4.3\nfmt D 1 wd\nfq 1 wd Wire?\n", "sname\nfq 1 sname Name?\n"}) {
    SCOPED_TRACE(question);
    // Both stubs leave the break set, and the next question must start without one pending.
    gTestHost.breakPressed = false;
    gTestHost.screen.clear();
    EXPECT_EQ(Run(std::string(question) + "pprep\n  q1\n", kProgram), kExitBreak);
    EXPECT_TRUE(gTestHost.screen.ends_with("?\n"))
        << "nothing after the prompt: " << gTestHost.screen;
  }
  // Left true, it would make AskRealAndNote press break in tests that run later in the same
  // process.
  gBreakWhileAsked = false;

  // A name asked for: Ctrl-C ends the read, and the run is broken off rather than refused.
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "break" : "end of input");
    ResetRunState();
    // The name source is empty in both rounds, so this flag alone separates a break from a plain
    // end of input.
    gTestHost.breakPressed = broken;
    gTestHost.screen.clear();
    bool aborted = test::Aborts([] {
      LoadMessageFile(test::NumberedModulePath().c_str());
      CreatePostTables();
      FILE* empty = std::tmpfile();
      gFiles.nameSource = empty;
      char module[kHostPathSize];
      std::strcpy(module, test::NumberedModulePath().c_str());
      // Only the module path is passed, so the names have to be read from nameSource. The path is
      // copied to a buffer first because argv needs writable characters.
      char* argv[] = {module, nullptr};
      // Closes the stream when the scope is left, whether by return or by an exception.
      struct Close {
        FILE* file;
        ~Close() { std::fclose(file); }
      } close{empty};
      OpenInputFiles(1, argv);
    });
    EXPECT_TRUE(aborted);
    EXPECT_EQ(gRun.ExitCode, broken ? kExitBreak : kExitFatal);
    // The prompt 10194 appears in both rounds; only the end of input adds the refusal, with no
    // name after 10200.
    EXPECT_EQ(gTestHost.screen, broken ? "10194" : "10194<clear><prompt>10200\n<key>");
  }
}

}  // namespace
}  // namespace wirerev
