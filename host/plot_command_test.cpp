// The plot sub-command and the summary after a run, as a user runs them: the picture's name, the
// summary, the exit status, bad input that leaves nothing behind, and -q.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::ProgramResult;
using test::RunCommand;

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// A rapid to the start, a line and a counter-clockwise half circle, the end.
const std::string kNci =
    "0\r\n0 0. 0. 0. 0. 0. 0 0 0.\r\n"
    "1\r\n0 10. 0. 0. 200. 0. 0 0 0.\r\n"
    "3\r\n0 0 0. 0. 5. 0. 0. 200. 0. 0 0 0. 0 0.\r\n"
    "1003\r\n0. 0. 0.\r\n";

TEST(CommandPlot, DrawsTheToolpathAndSumsItUp) {
  const std::string dir = test::TempDir();
  const std::string nci = test::WriteFile(dir, "part.nci", kNci);

  const ProgramResult plot = RunCommand({"plot", nci}, dir);
  EXPECT_EQ(plot.status, 0) << plot.err;
  EXPECT_EQ(plot.out, nci + ": backplot in " + dir + "/part.svg\n");
  const std::string svg = test::ReadFile(dir + "/part.svg");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg;
  EXPECT_NE(svg.find("A 5 5 0 0 1 0 0"), std::string::npos) << svg;

  // -o names the picture; a name without an extension finds the .nci.
  const ProgramResult named = RunCommand({"plot", "part", "-o", "other.svg"}, dir);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(test::ReadFile(dir + "/other.svg"), svg);

  // --summary prints the summary, and draws only when asked to.
  unlink((dir + "/part.svg").c_str());
  const ProgramResult summary = RunCommand({"plot", "--summary", "part.nci"}, dir);
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_TRUE(summary.out.starts_with("part.nci: 4 records\n")) << summary.out;
  EXPECT_NE(summary.out.find("  feed length    25.708"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("  cutting time   0.1285 min"), std::string::npos) << summary.out;
  EXPECT_FALSE(Exists(dir + "/part.svg"));
  const ProgramResult both = RunCommand({"plot", "--summary", "part.nci", "-o", "both.svg"}, dir);
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out, summary.out + "part.nci: backplot in both.svg\n");
  EXPECT_EQ(test::ReadFile(dir + "/both.svg"), svg);
}

// -o - puts the picture alone on standard output; a device is written to and stays a device, and
// a write that fails names the file and ends with exit status 1.
TEST(CommandPlot, APictureOnStandardOutputOrADeviceIsWrittenThrough) {
  const std::string dir = test::TempDir();
  test::WriteFile(dir, "part.nci", kNci);
  const ProgramResult file = RunCommand({"plot", "part.nci", "-o", "part.svg"}, dir);
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string svg = test::ReadFile(dir + "/part.svg");

  const ProgramResult out = RunCommand({"plot", "part.nci", "-o", "-"}, dir);
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, svg);
  EXPECT_FALSE(Exists(dir + "/-"));

  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const std::string full = dir + "/full";
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  const ProgramResult failed = RunCommand({"plot", "part.nci", "-o", full}, dir);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "wirerev: " + full + ": cannot write it: No space left on device\n");
  EXPECT_EQ(failed.out, "");
  struct stat info = {};
  ASSERT_EQ(lstat(full.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is still a device";
}

TEST(CommandPlot, RefusesWhatIsNoNciAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0",
                   11),
       "bad.nci:1: binary data: this is not an NCI file\n"},
      {"an NC program", "%\nO1000\nG01X5.\n", "bad.nci:1: '%' is not a record code"},
      {"too few fields", kNci + "1\r\n0 1. 2.\r\n",
       "bad.nci:10: record 1 has 3 fields where its layout has 9\n"},
      {"one line of 2 MiB", std::string(size_t{2} << 20, '7'),
       "bad.nci:1: a line longer than 1048576 characters: this is not an NCI file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::TempDir();
    test::WriteFile(dir, "bad.nci", c.text);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"plot", "bad.nci"},
                                                 {"plot", "--summary", "bad.nci", "-o", "x.svg"}}) {
      const ProgramResult r = RunCommand(args, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("wirerev: ")) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(test::FileNames(dir), std::vector<std::string>{"bad.nci"});
    }
  }
  const std::string dir = test::TempDir();
  // Input without end is refused at once, in every form of the command.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"plot", "--summary", "/dev/zero"},
                                             {"plot", "/dev/zero", "-o", "x.svg"},
                                             {"plot", "/dev/zero", "-o", "x.dxf"}}) {
    SCOPED_TRACE(args.back());
    const ProgramResult r = RunCommand(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wirerev: /dev/zero:1: binary data: this is not an NCI file\n");
  }
  // A drawing reads its file twice, which a pipe cannot give.
  ASSERT_EQ(mkfifo((dir + "/pipe.nci").c_str(), 0600), 0);
  const ProgramResult pipe = RunCommand({"plot", "pipe.nci", "-o", "x.svg"}, dir);
  EXPECT_EQ(pipe.status, 1);
  EXPECT_EQ(
      pipe.err,
      "wirerev: pipe.nci: cannot draw from a pipe: a drawing reads its file more than once\n");
  unlink((dir + "/pipe.nci").c_str());
  const ProgramResult absent = RunCommand({"plot", "absent.nci"}, dir);
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("absent.nci: cannot read it"), std::string::npos) << absent.err;

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"plot"},
                                             {"plot", "-o"},
                                             {"plot", "a.nci", "-o"},
                                             {"plot", "a.nci", "b.nci"},
                                             {"plot", "--colour", "a.nci"},
                                             {"plot", "-o", "x.svg"}}) {
    SCOPED_TRACE(args.back());
    const ProgramResult r = RunCommand(args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: wirerev"), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::FileNames(dir), std::vector<std::string>{});
}

TEST(CommandPlot, ANormalRunEndsWithTheSummaryUnlessQuiet) {
  const std::string dir = test::TempDir();
  const std::string nc = test::WriteFile(dir, "part.nc", "%\r\nO1000\r\nM30\r\n%\r\n");
  const std::string post = test::WriteFile(dir, "wire.pst", "# a post\n");
  const std::string module = WIREREV_BIN_DIR "/wirerev.so";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool summary;
  };
  const Case cases[] = {
      {"in-process", {nc, "part", post}, true},
      {"in-process, quiet", {"-q", nc, "part", post}, false},
      {"plug-in", {"--plugin", module, nc, "part", post}, true},
      {"plug-in, quiet", {"--plugin", module, nc, "part", post, "-Q"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((dir + "/part.nci").c_str());
    const ProgramResult r = RunCommand(c.args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Exists(dir + "/part.nci"));
    EXPECT_EQ(r.err.find("no summary"), std::string::npos) << r.err;
    if (c.summary) {
      // The summary of the NCI file the run wrote, named as the run completed the name.
      const ProgramResult summary = RunCommand({"plot", "--summary", "part.nci"}, dir);
      EXPECT_TRUE(summary.out.starts_with("part.nci: ")) << summary.out;
      EXPECT_EQ(r.out, summary.out);
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

// A program that starts with its first cut, no rapid before it: the first move runs from the G92
// point where the wire is threaded (-5, -3) to (10, 0), 15.297, then 10 more; the start ring
// stands on the G92 point.
TEST(CommandPlot, ThePathStartsWhereTheWireIsThreaded) {
  const std::string dir = test::TempDir();
  test::WriteFile(dir, "p.nc",
                  "%\r\nO1\r\nN10 G90 G92 X-5. Y-3.\r\nN20 G01 X10. Y0 F2.\r\nN30 G01 X20. Y0\r\n"
                  "N40 M30\r\n%\r\n");
  const std::string post = std::string(WIREREV_SOURCE_DIR) + "/examples/posts/fanuc_wire2x.pst";
  const ProgramResult run = RunCommand({"-q", "p.nc", "p.nci", post}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const ProgramResult summary = RunCommand({"plot", "--summary", "p.nci", "-o", "p.svg"}, dir);
  EXPECT_EQ(summary.status, 0) << summary.err;
  for (const char* line : {"main path and lower guide: 2 moves\n"
                           "  feed length    25.2971\n"
                           "  rapid length   0\n"
                           "  extents        X -5 to 20, Y -3 to 0, Z 0 to 0\n",
                           "  cutting time   12.6485 min"}) {
    EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\n" << summary.out;
  }
  const std::string svg = test::ReadFile(dir + "/p.svg");
  EXPECT_NE(svg.find("<circle class=\"start\" cx=\"-5\" cy=\"-3\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("d=\"M -5 -3 L 10 0\""), std::string::npos) << svg;
}

TEST(CommandPlot, AFileWithoutItsEndRecordIsDrawnWithAWarning) {
  const std::string dir = test::TempDir();
  // kNci without its last record, as a failed or stopped run leaves it.
  const std::string cut = kNci.substr(0, kNci.find("1003\r\n"));
  test::WriteFile(dir, "cut.nci", cut);
  test::WriteFile(dir, "whole.nci", kNci);
  const std::string warning =
      "wirerev: warning: cut.nci: no end-of-program record (1003): the file may be incomplete\n";
  struct Case {
    std::vector<std::string> args;
    bool warned;
  };
  const Case cases[] = {
      {{"plot", "cut.nci"}, true},
      {{"plot", "--summary", "cut.nci"}, true},
      {{"plot", "--summary", "cut.nci", "-o", "cut2.svg"}, true},
      {{"plot", "whole.nci"}, false},
      {{"plot", "--summary", "whole.nci"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult r = RunCommand(c.args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warned ? warning : "");  // once, even when it both sums up and draws
    const bool summary = c.args[1] == "--summary";
    if (summary) {
      EXPECT_EQ(r.out.find("the file may be incomplete") != std::string::npos, c.warned) << r.out;
    }
  }
  EXPECT_TRUE(Exists(dir + "/cut.svg"));
}

}  // namespace
}  // namespace wirerev
