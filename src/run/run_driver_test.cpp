// Options, the banner, the entry's argument vector, the host binding and the post-run action.
#include "run/run_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/command_words.h"
#include "base/console.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "post/progress.h"
#include "run/entry_arguments.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

// Exercises the run sequence piece by piece on a test host that records what it is told, then as
// whole jobs on real files. The early tests call option parsing, the banner, the argument vector,
// host linking and the post-run action directly, setting by hand the state a run would have
// prepared. RunJob adds a small program and post in a temporary folder and drives the full
// sequence through RunWith. The tests share the globals gHost, gRun, gConsole, gPost and gFiles,
// so what one rebinds, opens or creates must be undone before it ends.
class RunDriverTest : public test::HostTest {};

TEST_F(RunDriverTest, OptionsAreRemovedInAnyCaseAndPosition) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    bool toLog;
    bool quiet;
  };
  // Options may stand side by side: in the fourth row "-e" at index 1 is removed, "-q" slides into
  // index 1, and the parser looks at that index again before it moves on. In the third row the
  // removal of "-Q" at index 0 makes "mod" the module path. The last row shows that a match needs
  // exactly two characters, so "-qq" stays an ordinary argument.
  const Case cases[] = {
      {{"mod", "a.nc", "b.nci", "c.pst"}, {"mod", "a.nc", "b.nci", "c.pst"}, false, false},
      {{"mod", "-q", "a.nc"}, {"mod", "a.nc"}, false, true},
      {{"-Q", "mod", "a.nc", "-E"}, {"mod", "a.nc"}, true, true},
      {{"mod", "-e", "-q", "a.nc"}, {"mod", "a.nc"}, true, true},
      {{"mod", "-x", "-qq", "a.nc"}, {"mod", "-x", "-qq", "a.nc"}, false, false},
  };
  const std::string dir = test::TempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    // The pointers refer to the strings in storage, which must not grow or be reassigned while
    // argv is in use.
    for (std::string& s : storage) argv.push_back(s.data());
    int argc = static_cast<int>(argv.size());
    const test::InDir inDir(dir);
    EXPECT_TRUE(ParseOptions(argc, argv.data()));
    // Removal shifts the entries down and lowers argc but leaves stale pointers behind it, so the
    // comparison stops at argc.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + argc), c.left);
    EXPECT_EQ(gRun.ErrorsToLog, c.toLog);
    EXPECT_EQ(gRun.Quiet, c.quiet);
    EXPECT_EQ(gConsole.errorLog != nullptr, c.toLog);
    if (gConsole.errorLog != nullptr) std::fclose(gConsole.errorLog);
    gConsole.errorLog = nullptr;
  }
}

TEST_F(RunDriverTest, ErrorLogThatCannotBeCreatedEndsTheRunAtOnce) {
  const test::InDir inDir(test::TempDir());
  ASSERT_EQ(mkdir(kErrorLogName, 0700), 0);  // a folder where the log would go
  EXPECT_EQ(test::RunWith({"-e", "a.nc", "b.nci", "c.pst"}), kExitFatal);
  // Told on the host, without a key wait (errors were meant for the log), and nothing opened.
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10480" + std::string(kErrorLogName) + "\n");
  EXPECT_FALSE(std::filesystem::exists("b.nci"));
}

TEST_F(RunDriverTest, BannerGoesToTheLogWithOnlyItsNewlineOnTheHost) {
  ASSERT_FALSE(test::Aborts([] { LoadMessageFile(test::NumberedModulePath().c_str()); }));
  ShowBanner();
  // Messages print as their numbers here, so 10014 and 10020 run together before the version text.
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>1001410020" + std::string(kVersionText) +
                                  "(c) 2026 the wirerev authors\n");
  gTestHost.screen.clear();
  gRun.ErrorsToLog = true;
  // With the flag set and a log open, the texts leave the host screen; ShowBanner still clears it
  // and sends the final newline to the host directly.
  gConsole.errorLog = std::tmpfile();
  ShowBanner();
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>\n");
  std::fclose(gConsole.errorLog);
  gConsole.errorLog = nullptr;
  ReleaseMessages();
}

TEST_F(RunDriverTest, EntryBuildsTheArgumentVectorFromTheHost) {
  struct Case {
    const char* pluginDir;
    const char* pluginName;
    const char* modulePath;
  };
  // Both kinds of slash end a folder, and the old extension is dropped: "D:\x\y\MyPost.DLL" gives
  // "MyPost", then the plug-in folder goes in front and ".so" behind. The folder is joined as it
  // stands, so it must already end in its separator.
  const Case cases[] = {
      {"C:\\p\\", "D:\\x\\y\\MyPost.DLL", "C:\\p\\MyPost.so"},
      {"/opt/cam/plugins/", "/usr/lib/cam/wirerev.so", "/opt/cam/plugins/wirerev.so"},
      {"/opt/cam/plugins/", "wirerev", "/opt/cam/plugins/wirerev.so"},
  };
  char postArgs[3 * kHostPathSize] = {};
  std::snprintf(postArgs, kHostPathSize, "%s", "part.nc");
  std::snprintf(postArgs + kHostPathSize, kHostPathSize, "%s", "part.nci");
  std::snprintf(postArgs + 2 * kHostPathSize, kHostPathSize, "%s", "wire.pst");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pluginName);
    gHost.HostPluginDir = c.pluginDir;
    gHost.HostPluginName = c.pluginName;
    gHost.HostPostArgs = postArgs;
    EntryArguments args;
    BuildEntryArguments(args);
    EXPECT_STREQ(args.argv[0], c.modulePath);
    EXPECT_STREQ(args.argv[1], "part.nc");
    EXPECT_STREQ(args.argv[2], "part.nci");
    EXPECT_STREQ(args.argv[3], "wire.pst");
    EXPECT_STREQ(args.argv[4], "");
  }
}

TEST_F(RunDriverTest, LinkHostChecksTheVersionAndWritesItBack) {
  const auto boundBefore = gHost.HostPrintf;
  // The library itself can be linked, as a later test does with version 690, so only the 689 is
  // refused here; the block then carries 690 back to the host.
  HostBlock block = {689, 0, 0, WIREREV_BIN_DIR "/libwirerev-host.so"};
  EXPECT_FALSE(LinkHost(&block));
  EXPECT_EQ(block.version, 690);
  HostBlock missing = {690, 0, 0, "/nonexistent/host.so"};
  EXPECT_FALSE(LinkHost(&missing));
  EXPECT_EQ(gHost.HostPrintf, boundBefore) << "a refused link binds nothing";
}

TEST_F(RunDriverTest, MissingServicesBindToTheFallbackAndMissingVariablesReadEmpty) {
  HostBlock block = {690, 0, 0, WIREREV_BIN_DIR "/partial_host.so"};
  ASSERT_TRUE(LinkHost(&block));
  // RTLD_NOLOAD returns a handle only when the library is already loaded, so this also proves that
  // LinkHost keeps it open. The handle lets the test compare bound addresses with the library's
  // own symbols.
  void* module = dlopen(WIREREV_BIN_DIR "/partial_host.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  void* fallback = dlsym(module, "HostFallback");
  EXPECT_EQ(reinterpret_cast<void*>(gHost.HostPrintf), dlsym(module, "HostPrintf"));
  EXPECT_EQ(reinterpret_cast<void*>(gHost.HostWaitKey), fallback);
  EXPECT_EQ(reinterpret_cast<void*>(gHost.HostCalloc), fallback);
  EXPECT_EQ(reinterpret_cast<void*>(gHost.HostProgress), fallback)
      << "the optional progress too, which then declines: the marks stay";
  EXPECT_STREQ(gHost.HostPluginDir, "/opt/host/plugins/");
  EXPECT_STREQ(gHost.HostEditorName, "");
  EXPECT_STREQ(gHost.HostPluginName, "");
  // A missing HostPostArgs still has to offer three readable slots, since the argument vector
  // reads at offsets 0, kHostPathSize and twice that.
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(gHost.HostPostArgs + i * kHostPathSize, "");
  EXPECT_EQ(gHost.HostCalloc("t", 1, 1, 1), nullptr) << "a missing allocator refuses";
  dlclose(module);
  test::InstallTestHost();
}

TEST_F(RunDriverTest, TheConsoleHostsProgressIsBoundByName) {
  HostBlock block = {690, 0, 0, WIREREV_BIN_DIR "/libwirerev-host.so"};
  ASSERT_TRUE(LinkHost(&block));
  void* module = dlopen(WIREREV_BIN_DIR "/libwirerev-host.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(gHost.HostProgress), dlsym(module, "HostProgress"));
  EXPECT_NE(gHost.HostProgress, nullptr);
  dlclose(module);
  test::InstallTestHost();
}

TEST_F(RunDriverTest, PostRunActionByBug1) {
  struct Case {
    double bug1;
    std::vector<std::string> listed;
    std::vector<std::string> commands;
  };
  // bug1 is compared exactly, so 1.5 does neither action instead of rounding to one of them.
  const Case cases[] = {
      {0.0, {}, {}},
      {1.0, {"/jobs/part.nci"}, {}},
      {2.0, {}, {"myeditor \"/jobs/part.nci\""}},
      {1.5, {}, {}},
  };
  CreatePostTables();
  CopyText(gFiles.byKind[kFileNciOutput].name, "/jobs/part.nci");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bug1);
    gTestHost.listedFiles.clear();
    gTestHost.commands.clear();
    gPost.VR[kBug1] = c.bug1;
    PostRunAction();
    EXPECT_EQ(gTestHost.listedFiles, c.listed);
    EXPECT_EQ(gTestHost.commands, c.commands);
  }
  ReleaseAll();
}

// The NCI name is one word of the command line whatever it holds; the editor's text keeps its own
// words. With no editor, the run says so and starts nothing (never the NCI file itself).
TEST_F(RunDriverTest, TheEditorGetsTheNciNameAsOneWord) {
  struct Case {
    const char* editor;
    const char* nci;
    std::vector<std::string> commands;
    std::string screen;
  };
  // Inside the quotes a quote or backslash gets a backslash before it, so C:\jobs\p.nci is sent
  // with doubled backslashes. An editor text of blanks counts as no editor: 10481 is shown and no
  // command runs.
  const Case cases[] = {
      {"myeditor", "/jobs/a \"b\" c.nci", {"myeditor \"/jobs/a \\\"b\\\" c.nci\""}, ""},
      {"code -w", "C:\\jobs\\p.nci", {"code -w \"C:\\\\jobs\\\\p.nci\""}, ""},
      {"", "/jobs/part.nci", {}, "10481\n"},
      {"  ", "/jobs/part.nci", {}, "10481\n"},
  };
  test::FreshRunWithTables();
  // Each row lends gHost a pointer into a local string that dies with the row, so the original
  // pointer is kept and put back at the end.
  const char* const installedEditor = gHost.HostEditorName;
  gPost.VR[kBug1] = 2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    gTestHost.commands.clear();
    gTestHost.screen.clear();
    std::string editor = c.editor;
    gHost.HostEditorName = editor.c_str();
    CopyText(gFiles.byKind[kFileNciOutput].name, c.nci);
    PostRunAction();
    EXPECT_EQ(gTestHost.commands, c.commands);
    EXPECT_EQ(gTestHost.screen, c.screen);
    for (const std::string& command : gTestHost.commands) {
      const std::vector<std::string> words = SplitCommandLine(command.c_str());
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(words.back(), c.nci) << "the host's splitting gives the name back whole";
    }
  }
  gHost.HostEditorName = installedEditor;
  ReleaseAll();
}

// A small job on real files: the NC program and the post exist, the NCI output goes beside them.
class RunJob : public RunDriverTest {
 protected:
  void SetUp() override {
    RunDriverTest::SetUp();
    dir = test::TempDir();
    nc = test::WriteFile(dir, "part.nc", "%\r\nO1000\r\nM30\r\n%\r\n");
    post = test::WriteFile(dir, "wire.pst", "# post\n");
  }
  // Reads nc and post at the time of the call, so a test can replace either before it runs the
  // job; the output name stays part.nci unless the post changes it.
  int16_t Run() { return test::RunWith({nc, dir + "/part.nci", post}); }
  std::string dir, nc, post;
};

TEST_F(RunJob, NormalRunCreatesTheOutputAndReleasesEverything) {
  EXPECT_EQ(Run(), kExitNormal);
  // A post that declares nothing still gets the start-of-program group.
  EXPECT_EQ(test::ReadFile(dir + "/part.nci").rfind("1011\r\n", 0), 0u);
  EXPECT_EQ(test::LiveBlocksByTag(), "");
  EXPECT_NE(gTestHost.screen.find("10014"), std::string::npos) << "the banner";
  EXPECT_FALSE(gPost.VR.present()) << "the tables are marked absent";
  EXPECT_EQ(gFiles.byKind[kFileNcInput].stream, nullptr);
}

TEST_F(RunJob, QuietRunShowsNoBanner) {
  EXPECT_EQ(test::RunWith({"-q", nc, dir + "/part.nci", post}), kExitNormal);
  EXPECT_EQ(gTestHost.screen.find("10014"), std::string::npos);
}

TEST_F(RunJob, FatalRunReleasesEverythingAndSkipsTheRest) {
  gTestHost.screen.clear();
  EXPECT_EQ(test::RunWith({nc, dir + "/part.nci", dir + "/absent.pst"}), kExitFatal);
  EXPECT_EQ(test::LiveBlocksByTag(), "");
  EXPECT_NE(gTestHost.screen.find("10200" + dir + "/absent.pst\n"), std::string::npos);
  EXPECT_NE(access((dir + "/part.nci").c_str(), F_OK), 0) << "the output is never created";
}

TEST_F(RunJob, EveryFailedAllocationUnwindsCleanly) {
  ASSERT_EQ(Run(), kExitNormal);
  // A good run counts the allocations; with n of them, runs 1 to n each refuse a different one,
  // which takes the unwinding through each stage that allocates.
  const int allocations = gTestHost.allocations;
  ASSERT_GT(allocations, 10);
  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    // A fresh host restarts the count and empties the screen, so it has to come before failAt is
    // set.
    test::InstallTestHost();
    gTestHost.failAt = k;
    EXPECT_EQ(Run(), kExitFatal);
    EXPECT_EQ(test::LiveBlocksByTag(), "");
    // The message table's own memory fails with its loader warning, the tables with 10150, the
    // scratch lists of the tool-change scans with 10250.
    const std::string& screen = gTestHost.screen;
    const bool loading = screen.find("error allocating memory for the .TXT") != std::string::npos;
    EXPECT_TRUE(loading || screen.find("10150\n") != std::string::npos ||
                screen.find("10250\n") != std::string::npos)
        << screen;
  }
}

TEST_F(RunJob, PprepNamesTheOutputAndBug1ShowsIt) {
  // pprep runs after the post is compiled and before the output is opened, so snamenc turns
  // part.nci into renamed.nci in the same folder. The post-run action reads the name last, after
  // the files are closed and before the tables are released, and so lists the new one.
  post = test::WriteFile(dir, "wire.pst",
                         "bug1 : 1\n"
                         "pprep\n"
                         "  snamenc = \"renamed\"\n");
  EXPECT_EQ(Run(), kExitNormal) << gTestHost.screen;
  EXPECT_EQ(access((dir + "/renamed.nci").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/part.nci").c_str(), F_OK), 0);
  EXPECT_EQ(gTestHost.listedFiles, std::vector<std::string>{dir + "/renamed.nci"});
}

TEST_F(RunJob, PpostRunsAfterANormalRunOnly) {
  const std::string asking = "fq 1 x Feed for the last pass\nppost\n  q1\n";
  post = test::WriteFile(dir, "wire.pst", asking);
  gTestHost.answers = {"2.5"};
  EXPECT_EQ(Run(), kExitNormal) << gTestHost.screen;
  EXPECT_NE(gTestHost.screen.find("Feed for the last pass"), std::string::npos);

  // A run that fails in pprep neither runs ppost nor takes any post-run action.
  test::InstallTestHost();
  // Division by zero in pprep is fatal with 10170. bug1 is set to 1 so that an action wrongly
  // taken after the failure would show up in listedFiles.
  post = test::WriteFile(dir, "wire.pst", asking + "bug1 : 1\npprep\n  x = 1 / 0\n");
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_NE(gTestHost.screen.find("10170"), std::string::npos) << gTestHost.screen;
  EXPECT_EQ(gTestHost.screen.find("Feed for the last pass"), std::string::npos);
  EXPECT_TRUE(gTestHost.listedFiles.empty());
  EXPECT_EQ(test::LiveBlocksByTag(), "");
}

// What a host's HostProgress was told, and what it answers.
struct ProgressCalls {
  // 0 declines, so the module prints its own marks; 1 takes over the drawing.
  int answer = 0;
  std::vector<std::string> names;
  std::vector<long> lines;
  std::vector<long long> read, total;
};
// Global because the host service is a plain function pointer and cannot carry a context.
ProgressCalls gProgressCalls;

int RecordProgress(const char* ncName, long lines, long long bytesRead, long long bytesTotal) {
  gProgressCalls.names.emplace_back(ncName);
  gProgressCalls.lines.push_back(lines);
  gProgressCalls.read.push_back(bytesRead);
  gProgressCalls.total.push_back(bytesTotal);
  return gProgressCalls.answer;
}

TEST_F(RunJob, AHostThatDrawsTheProgressGetsItInPlaceOfTheMarks) {
  const std::string program = test::ReadFile(WIREREV_SOURCE_DIR "/examples/nc/punch_die_2x.nc");
  nc = test::WriteFile(dir, "part.nc", program);
  post = test::WriteFile(dir, "wire.pst",
                         test::ReadFile(WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst"));
  struct Case {
    const char* host;
    bool bound;
    int answer;
  };
  // A host without the service, one that declines (as the console host off a terminal, or
  // HostFallback) and one that draws.
  const Case cases[] = {{"without", false, 0}, {"declining", true, 0}, {"drawing", true, 1}};
  // The first row runs without the service and sets the reference that the other two rows are
  // compared with, so it must stay first.
  std::string plainScreen, plainNci;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    test::InstallTestHost();
    gProgressCalls = ProgressCalls{};
    gProgressCalls.answer = c.answer;
    if (c.bound) gHost.HostProgress = RecordProgress;
    ASSERT_EQ(Run(), kExitNormal) << gTestHost.screen;
    const std::string nci = test::ReadFile(dir + "/part.nci");
    if (!c.bound) {
      plainScreen = gTestHost.screen;
      plainNci = nci;
      EXPECT_NE(plainScreen.find("10025wire101601016010160"), std::string::npos) << plainScreen;
      continue;
    }
    EXPECT_EQ(nci, plainNci) << "the NCI does not depend on the host's progress";
    ASSERT_FALSE(gProgressCalls.names.empty()) << "asked at the header";
    EXPECT_EQ(gProgressCalls.names[0], nc);
    EXPECT_EQ(gProgressCalls.total[0], static_cast<long long>(program.size()));
    for (size_t i = 0; i < gProgressCalls.read.size(); ++i) {
      EXPECT_LE(gProgressCalls.read[i], gProgressCalls.total[i]);
      EXPECT_GE(gProgressCalls.lines[i], 0);
    }
    if (c.answer == 0) {
      EXPECT_EQ(gTestHost.screen, plainScreen) << "a declining host sees the marks as ever";
    } else {
      EXPECT_EQ(gTestHost.screen.find("10160"), std::string::npos) << gTestHost.screen;
      std::string expected = plainScreen;
      // Cuts the five characters of a mark until none is left: 10025wire101601016010160 becomes
      // 10025wire.
      for (size_t at; (at = expected.find("10160")) != std::string::npos;) expected.erase(at, 5);
      EXPECT_EQ(gTestHost.screen, expected) << "only the marks are left out";
    }
  }
  EXPECT_EQ(test::LiveBlocksByTag(), "");
}

TEST_F(RunJob, ADrawingHostIsToldEvery64thTickAtMostEvery100Ms) {
  CreatePostTables();
  gProgressCalls = ProgressCalls{};
  gProgressCalls.answer = 1;
  gHost.HostProgress = RecordProgress;
  ShowProgressHeader();
  ASSERT_TRUE(gConsole.hostDrawsProgress);
  ASSERT_EQ(gProgressCalls.names.size(), 1u) << "the header asks at once";
  EXPECT_EQ(gProgressCalls.total[0], -1) << "no NC input open: size unknown";
  // Puts the last report far in the past, so that only the tick count decides about the next one.
  gConsole.lastReportNs = 0;
  for (int i = 0; i < 63; ++i) ProgressTick();
  EXPECT_EQ(gProgressCalls.names.size(), 1u);
  ProgressTick();
  EXPECT_EQ(gProgressCalls.names.size(), 2u) << "the 64th tick reports";
  // These bring the count to 128, a multiple of 64 again, but the report before was only moments
  // ago and the time limit holds this one back.
  for (int i = 0; i < 64; ++i) ProgressTick();
  EXPECT_EQ(gProgressCalls.names.size(), 2u) << "not again within 100 ms";
  // Winding lastTick back would make a plain mark due, as in the next test; with a drawing host
  // none is printed.
  gConsole.lastTick -= 10;
  ProgressTick();
  EXPECT_EQ(gTestHost.screen.find("10160"), std::string::npos) << "never a mark";
  gHost.HostProgress = nullptr;
  ReleaseAll();
}

TEST_F(RunJob, NoProgressMarksInFastMode) {
  CreatePostTables();
  gPost.VR[kFastmode] = 1.0;
  StartProgressClock();
  // Makes a mark due. It is wound back only once, yet the second tick below prints, so a tick in
  // fast mode leaves lastTick as it is.
  gConsole.lastTick -= 10;
  ProgressTick();
  EXPECT_EQ(gTestHost.screen, "");
  gPost.VR[kFastmode] = 0.5;
  ProgressTick();
  EXPECT_NE(gTestHost.screen, "") << "only exactly 1 is fast mode";
  ReleaseAll();
}

}  // namespace
}  // namespace wirerev
