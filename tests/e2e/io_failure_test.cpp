// Whole runs in which one read, write, seek, flush, open or close fails, for every such call the
// run makes in turn: each ends with the numbered message of what failed (exit code of a failed
// run), or, for a failure that loses nothing, as the run without it does; nothing held, no
// descriptor left open, no work file left behind.
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/run_options.h"
#include "support/test_host.h"

namespace wirerev::test {
namespace {

namespace fs = std::filesystem;

// The messages that tell of a file the run could not read, write, position, open or create.
constexpr int kIoMessages[] = {
    kMsgFileReadError,        kMsgBufferSaveReadError,
    kMsgBufferSaveWriteError, kMsgBufferFileError,
    kMsgCannotOpenFile,       kMsgNcFilePosition,
    kMsgCannotOpenInput,      kMsgCannotOpenTranslationTable,
    kMsgCannotWriteFile,      kMsgCannotCreateErrorLog,
};
// What the loader of the message file says when it cannot open or read it: no texts yet.
constexpr const char* kLoaderFailures[] = {"Text file not found.",
                                           "Warning - error reading the .TXT file"};

// The lines of `shown` (a screen tag such as "<prompt>" counts as a line end, as on a host it
// starts a new line) that begin with an I/O message or are a loader failure.
std::set<std::string> IoReports(const std::string& shown) {
  const std::string lines = std::regex_replace(shown, std::regex("<[a-z]+>"), "\n");
  std::set<std::string> reports;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    for (const int number : kIoMessages) {
      if (line.starts_with(std::to_string(number))) reports.insert(line);
    }
    for (const char* failure : kLoaderFailures) {
      if (line == failure) reports.insert(line);
    }
  }
  return reports;
}

// The files of `dir` with what each holds.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FileNames(dir)) files[name] = ReadFile(dir + "/" + name);
  return files;
}

// What the sweep saw over all its runs.
struct Sweep {
  int64_t calls = 0;              // the I/O calls of the run without a failure
  std::set<std::string> reports;  // every report of a failed run (IoReports)
  int failedRuns = 0;
  int passedOver = 0;  // failures that the run rightly passed over
};

// A job in a folder of its own: its inputs are written afresh before every run, which runs in the
// folder with the command's arguments.
class IoFailureTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir_ = TempDir();
  }

  // The job once, with the `failAt`th I/O call failing (0: none).
  int16_t RunJob(int64_t failAt) {
    for (const std::string& name : FileNames(dir_)) fs::remove(dir_ + "/" + name);
    for (const auto& [name, text] : inputs_) WriteFile(dir_, name, text);
    InstallTestHost();
    InDir in(dir_);
    FailIoAt(failAt);
    const int16_t exit = RunWith(args_);
    calls_ = gIoFailure.calls;
    FailIoAt(0);  // nothing armed beyond the job
    return exit;
  }

  // What the run showed: on the screen, and in an error log wherever the run left it.
  std::string Shown() const {
    std::string shown = gTestHost.screen;
    for (const std::string& name : FileNames(dir_)) {
      if (name.ends_with(".err")) shown += "\n" + ReadFile(dir_ + "/" + name);
    }
    return shown;
  }

  // The job once without a failure, then once for each of its I/O calls failing, until a run ends
  // without reaching the call that was to fail.
  Sweep FailEveryCall() {
    Sweep sweep;
    EXPECT_EQ(RunJob(0), kExitNormal) << gTestHost.screen;
    const std::map<std::string, std::string> whole = Contents(dir_);
    sweep.calls = calls_;
    const int descriptors = OpenDescriptors();
    for (int64_t n = 1;; ++n) {
      SCOPED_TRACE("failing I/O call " + std::to_string(n));
      const int16_t exit = RunJob(n);
      const bool reached = calls_ >= n;
      EXPECT_EQ(LiveBlocksByTag(), "");
      EXPECT_EQ(OpenDescriptors(), descriptors);
      const std::string shown = Shown();
      const std::set<std::string> reports = IoReports(shown);
      const std::map<std::string, std::string> files = Contents(dir_);
      if (!reached) {
        EXPECT_EQ(exit, kExitNormal) << shown;
        EXPECT_TRUE(files == whole) << "not the files of the run without a failure";
        EXPECT_EQ(n, sweep.calls + 1) << "the same run makes the same calls";
        break;
      }
      if (exit == kExitNormal) {
        // Only a failure that loses nothing may pass unreported: the close of a file that was
        // only read, the measuring of a file that is then kept rather than deleted when empty.
        ++sweep.passedOver;
        EXPECT_TRUE(reports.empty()) << shown;
        for (const auto& [name, text] : whole) EXPECT_EQ(files.at(name), text) << name;
        for (const auto& [name, text] : files) {
          EXPECT_TRUE(whole.contains(name) || text.empty()) << name << " left with " << text;
        }
        continue;
      }
      ++sweep.failedRuns;
      EXPECT_EQ(exit, kExitFatal) << shown;
      EXPECT_EQ(reports.size(), 1u) << "one failure, one report:\n" << shown;
      if (checkFailedRun_) checkFailedRun_(shown);
      for (const auto& [name, text] : files) {
        EXPECT_EQ(name.find(".b~"), std::string::npos) << "a buffer's work file is left";
      }
      sweep.reports.insert(reports.begin(), reports.end());
      if (::testing::Test::HasFailure()) break;  // one run's faults, not thousands of copies
    }
    return sweep;
  }

  std::string dir_;
  std::map<std::string, std::string> inputs_;
  std::vector<std::string> args_;
  int64_t calls_ = 0;                                             // the I/O calls of the last job
  std::function<void(const std::string& shown)> checkFailedRun_;  // more checks of a failed run
};

// Whether some report of the sweep starts with `text`.
bool Reported(const Sweep& sweep, const std::string& text) {
  for (const std::string& report : sweep.reports) {
    if (report.starts_with(text)) return true;
  }
  return false;
}

TEST_F(IoFailureTest, EveryFailingCallOfASmallRunEndsItCleanly) {
  inputs_ = {
      {"wire.pst", ReadFile(WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst")},
      {"part.nc",
       "%\nO1000\n(TEXT)\nN10 G90 G92 X0 Y0\nN20 M60\nN30 G01 Y-5. F3.\n"
       "N40 G03 X5. Y0 I5.\nN50 M50\nN60 M30\n%\n"},
  };
  args_ = {"-q", "part.nc", "part.nci", "wire.pst"};
  // A read or write that fails while the NC program runs ends it as every run-time error does.
  checkFailedRun_ = [](const std::string& shown) {
    if (shown.find("10176") != std::string::npos || shown.find("10477") != std::string::npos) {
      EXPECT_NE(shown.find("10163"), std::string::npos) << "no end-of-run message:\n" << shown;
    }
  };
  const Sweep sweep = FailEveryCall();
  EXPECT_GT(sweep.calls, 20);
  EXPECT_GT(sweep.failedRuns, 0);
  // The inputs could not be opened, the post or the NC program not read or positioned, the NCI
  // output not opened or written.
  const std::string expected[] = {"10200part.nc",
                                  "10200wire.pst",
                                  "10060",
                                  "10176",
                                  "10068part.nci",
                                  "10477part.nci",
                                  "Text file not found.",
                                  "Warning - error reading the .TXT file"};
  for (const std::string& report : expected) EXPECT_TRUE(Reported(sweep, report)) << report;
}

// A post that uses every kind of file a run can have: a buffer loaded from its named file, read,
// written and saved back at the end; a side file written on every block and merged into the NCI
// output at the end of the program; a translation table for the NC input; and, run with -e, an
// error log that every block writes to (mprint).
constexpr const char* kEveryFilePost =
    "fs 1 8.0\n"
    "fmt X 1 cnt\n"
    "fstrtbl 1\n"
    "  M30 gcode 1003\n"
    "fbuf 1 1 1 1\n"
    "transchr : 1\n"
    "subprg : 1\n"
    "cnt : 0\n"
    "rec : 1\n"
    "shown : 0\n"
    "ppostproc\n"
    "      rec = 1\n"
    "      cnt = rbuf(1, rec)\n"
    "      cnt = cnt + 1\n"
    "      rec = 1\n"
    "      cnt = wbuf(1, rec)\n"
    "      shown = mprint(cnt)\n"
    "      subout = 1\n"
    "      *cnt\n"
    "      subout = 0\n"
    "peof\n"
    "      mergesub\n";

std::string IdentityTranslation() {
  std::string table;
  for (int i = 0; i < 256; ++i) table += std::to_string(i) + "\n";
  return table;
}

TEST_F(IoFailureTest, EveryFailingCallOfARunWithEveryKindOfFileEndsItCleanly) {
  inputs_ = {
      {"wire.pst", kEveryFilePost},
      {"part.nc", "G1 X1\nG1 X2\nM30\n"},
      {"part.tx1", "5\n"},
      {"rptrans.tbl", IdentityTranslation()},
  };
  args_ = {"-e", "-q", "part.nc", "part.nci", "wire.pst"};
  const Sweep sweep = FailEveryCall();
  // The run without a failure did what the post says: three blocks counted on from 5.
  EXPECT_EQ(ReadFile(dir_ + "/part.tx1"), " 8.000000\r\n");
  EXPECT_EQ(ReadFile(dir_ + "/part.sub"), "X6.\r\nX7.\r\nX8.\r\n");
  EXPECT_NE(ReadFile(dir_ + "/part.nci").find("X6.\r\nX7.\r\n1003"), std::string::npos);
  EXPECT_GT(sweep.passedOver, 0) << "closing an input that was read loses nothing";
  const std::string expected[] = {
      "10480qx.err",  // the error log not created
      "10477qx.err",  // ... or not written
      "10200part.nc",
      "10200wire.pst",
      "10068part.nci",       // opens
      "10178",               // the translation table not opened
      "10060: rptrans.tbl",  // ... or not read
      "10060",               // the post or a buffer not read
      "10176",               // the NC program not read
      "10068part.b~1",
      "10068part.tx1",
      "10068part.sub",  // a buffer's or side file's open
      "10066",          // a buffer not loaded or written
      "10062: part.tx1",
      "10064: part.tx1",  // a buffer not saved
      "10477part.nci",
      "10477part.sub",  // the outputs not written
  };
  for (const std::string& report : expected) EXPECT_TRUE(Reported(sweep, report)) << report;
}

}  // namespace
}  // namespace wirerev::test
