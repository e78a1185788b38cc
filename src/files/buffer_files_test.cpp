// Buffer files end to end: a post with fbuf declarations is compiled, formulas with wbuf, rbuf
// and fclose run as postlines run them, and the temporary and named files are checked on disk.
#include "files/buffer_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/file_io.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "interp/formula_evaluator.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::Aborts;
using test::gTestHost;

// Variables every test post declares after its buffers: three values of a record, the record
// number, a result, the buffer number and two strings.
constexpr const char* kVariables =
    "v1 : 0\nv2 : 0\nv3 : 0\nrec : 1\ncnt : 0\nbuf : 1\nsline\nsback\n";

// Lowers the process's file size limit for its lifetime, so that every write past `bytes` fails
// (the signal that would otherwise end the process is ignored meanwhile).
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  rlimit saved{};
  void (*previous)(int) = SIG_DFL;
};

class BufferFilesTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = test::TempDir();
  }

  // A fresh run with `post` and the shared variables compiled, and the NC input named part.nc in
  // the test's folder.
  void Compile(const std::string& post) {
    ASSERT_TRUE(test::CompilePost(dir_, "buffers.pst", post + kVariables)) << gTestHost.screen;
    ClosePostFile();
    CopyText(gFiles.byKind[kFileNcInput].name, Path("part.nc"));
    SetErrorContext("pbuf");
    gTestHost.screen.clear();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    return test::WriteFile(dir_, name, text);
  }
  std::string Read(const std::string& name) const { return test::ReadFile(Path(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  static double& Value(const char* name) { return gPost.VR[FindNumeric(name)]; }
  static double& Previous(const char* name) { return gPost.VP[FindNumeric(name)]; }
  static char* Text(const char* name) { return gPost.strValue[FindString(name)]; }

  // Compiles the postline formula `target = formula` and runs it as the executor does.
  static void Run(const char* target, const std::string& formula) {
    Token t{kIdNumeric, FindNumeric(target)};
    if (std::string_view(target).starts_with("prv_")) t = {kIdPrevious, FindNumeric(target + 4)};
    if (t.index < 0) t = {kIdString, FindString(target)};
    ASSERT_GE(t.index, 0) << target;
    AppendToken(kIdOperator, kOpLocal);
    int32_t cursor = gPost.ptxin;
    AppendToken(t);
    CopyText(gLexer.nameBuffer, target);
    CompileFormula(formula, t.idtyp);
    RunLocalFormula(cursor);
  }

  // Writes the values as record `record` of buffer `buffer` from v1 on.
  static void Put(int buffer, int record, std::vector<double> values) {
    const char* names[] = {"v1", "v2", "v3"};
    for (size_t i = 0; i < values.size(); ++i) Value(names[i]) = values[i];
    Value("buf") = buffer;
    Value("rec") = record;
    Run("v1", "wbuf(buf, rec)");
  }

  // rbuf of record `record` into v1 onward; record 0 gives the number of records.
  static std::vector<double> Get(int buffer, int record) {
    Value("buf") = buffer;
    Value("rec") = record;
    Run("v1", "rbuf(buf, rec)");
    return {Value("v1"), Value("v2"), Value("v3")};
  }

  static double Count(int buffer) {
    Value("buf") = buffer;
    Value("rec") = 0;
    Run("cnt", "rbuf(buf, rec)");
    EXPECT_EQ(Value("rec"), 0) << "a record count leaves the record number as it is";
    return Value("cnt");
  }

  // What a stop showed before its context line; the run must have stopped.
  template <typename Body>
  static std::string Stop(Body body) {
    return test::Stop(body, "pbuf");
  }

  std::string dir_;
};

std::string Doubles(std::vector<double> values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

TEST_F(BufferFilesTest, NumericRecordsAreWrittenCountedReadAndSavedAtTheEnd) {
  Compile("fbuf 1 1 3 0\n");
  for (int record = 1; record <= 3; ++record) {
    Put(1, record, {1, 2, 3});
    EXPECT_EQ(Value("rec"), record + 1);
  }
  ASSERT_EQ(Read("part.b~1"), Doubles({1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(Count(1), 3);

  // A prv_ target writes and reads the previous values; an existing record is overwritten.
  Previous("v1") = 7;
  Previous("v2") = -8.25;
  Previous("v3") = 1e15;
  Value("rec") = 1.5;  // rounds to 2, halves upward
  Run("prv_v1", "wbuf(buf, rec)");
  EXPECT_EQ(Value("rec"), 2.5);
  EXPECT_EQ(Read("part.b~1").size(), 72u);
  EXPECT_EQ(Get(1, 2), (std::vector<double>{7, -8.25, 1e15}));
  EXPECT_EQ(Value("rec"), 3);
  Previous("v1") = Previous("v2") = Previous("v3") = 0;
  Value("rec") = 3;
  Run("prv_v1", "rbuf(buf, rec)");
  EXPECT_EQ(Previous("v3"), 3);
  EXPECT_EQ(Value("v3"), 1e15) << "current values untouched";

  CloseRunFiles();
  EXPECT_FALSE(Exists("part.b~1"));
  const std::string one = " 1.000000 2.000000 3.000000\r\n";
  EXPECT_EQ(Read("part.tx1"), one + " 7.000000 -8.250000 1000000000000000.000000\r\n" + one);
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(BufferFilesTest, NumbersAndRecordsOutsideTheBufferStopTheRun) {
  struct Case {
    const char* target;
    const char* formula;
    double buffer, record;
    std::string shown;
  };
  const Case cases[] = {
      {"v1", "wbuf(buf, rec)", 1, 5, "10078   510081  110082\n"},  // would leave a gap
      {"v1", "rbuf(buf, rec)", 1, 4, "10080   410081  110082\n"},
      {"v1", "rbuf(buf, rec)", 1, 3.5, "10080   410081  110082\n"},
      {"v1", "wbuf(buf, rec)", 1, 0, "10088   010089\n"},
      {"v1", "wbuf(buf, rec)", 1, 0.49, "10088   010089\n"},
      {"v1", "rbuf(buf, rec)", 1, -1, "10088  -110089\n"},
      {"v1", "wbuf(buf, rec)", 11, 1, "10074 1110075\n"},
      {"v1", "rbuf(buf, rec)", 10.5, 1, "10074 1110075\n"},
      {"v1", "wbuf(buf, rec)", -0.5, 1, "10074  010075\n"},
      {"v1", "wbuf(buf, rec)", 3, 1, "10074  310460\n"},  // never declared
      {"sline", "wbuf(buf, rec)", 1, 1, "10461sline\n"},
      {"v1", "wbuf(buf, rec)", 2, 1, "10461v1\n"},  // a text buffer's record is a string
      {"sline", "rbuf(buf, rec)", 2, 0, "10461sline\n"},
      {"last", "wbuf(buf, rec)", 1, 1, "10462last\n"},  // v1 would need two more variables
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " = " << c.formula << " with buffer " << c.buffer
                                    << ", record " << c.record);
    Compile("fbuf 1 1 3 0\nfbuf 2 0 80 0\n");
    for (int record = 1; record <= 3; ++record) Put(1, record, {1, 2, 3});
    FindOrAddNumeric("last");
    Value("buf") = c.buffer;
    Value("rec") = c.record;
    EXPECT_EQ(Stop([&] { Run(c.target, c.formula); }), "<clear><prompt>" + c.shown);
  }
  // The buffer written before the stop is still saved by the run's closing.
  std::string saved;
  for (int i = 0; i < 3; ++i) saved += " 1.000000 2.000000 3.000000\r\n";
  EXPECT_EQ(Read("part.tx1"), saved);
  EXPECT_FALSE(Exists("part.b~1"));
}

TEST_F(BufferFilesTest, ABufferStopsBeforeItsSizePasses2GiB) {
  Compile("fbuf 1 0 1 0\n");
  Put(1, 1, {5});
  BufferFile& b = gPost.buffers[0];
  b.size = 2147483640;  // the last whole record before the limit
  EXPECT_EQ(Stop([] { Put(1, 268435456, {6}); }), "<clear><prompt>10463\n");
}

TEST_F(BufferFilesTest, NumericNamedFilesLoadLineByLine) {
  std::string numbers25;
  for (int i = 1; i <= 25; ++i) numbers25 += std::to_string(i) + " ";
  Write("part.tx4",
        "1 2\n" + numbers25 + "\n  -1.5e1\tx 4\n\n+2.5 .5 3.\r\n4,5 6\n1e999 -1e-999 9\n7 8");
  Compile("fbuf 4 0 3\n");
  ASSERT_EQ(Count(4), 8);
  const std::vector<std::vector<double>> expected = {
      {1, 2, 0},         // missing values are 0
      {1, 2, 3},         // the first width of 25
      {-15, 0, 0},       // reading stops at the first text that is not a number
      {0, 0, 0},         // an empty line
      {2.5, 0.5, 3},     // a carriage return is white space
      {4, 0, 0},         // a comma is not a separator
      {HUGE_VAL, 0, 9},  // beyond the range of a double
      {7, 8, 0},         // the last line, though no line end follows it
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(Get(4, static_cast<int>(i + 1)), expected[i]);
  }
  CloseRunFiles();
  EXPECT_EQ(Read("part.tx4").substr(0, 4), "1 2\n") << "mode 0 leaves the named file alone";
}

TEST_F(BufferFilesTest, TextBuffersHoldEightyBytesARecord) {
  const std::string hundred = std::string(60, 'a') + std::string(40, 'b');
  const std::string long300 = std::string(253, 'c') + std::string(47, 'd');
  Write("part.tx5", hundred + "\nabc\r\n" + long300 + "\n");
  Compile("fbuf 5 1 80\n");
  // A line longer than 253 characters is read as two lines.
  ASSERT_EQ(Count(5), 4);
  const std::string loaded[] = {hundred.substr(0, 80), "abc", std::string(80, 'c'),
                                std::string(47, 'd')};
  for (int record = 1; record <= 4; ++record) {
    SCOPED_TRACE(record);
    Value("buf") = 5;
    Value("rec") = record;
    Run("sback", "rbuf(buf, rec)");
    EXPECT_EQ(std::string(Text("sback")), loaded[record - 1]);
    EXPECT_EQ(Value("rec"), record + 1);
  }

  CopyText(Text("sline"), kTextSize, "hello");
  Value("rec") = 5;
  Run("sline", "wbuf(buf, rec)");
  EXPECT_EQ(std::string(Text("sline")), "hello") << "wbuf assigns nothing";
  EXPECT_EQ(Read("part.b~5").substr(320), "hello" + std::string(75, '\0'));
  Value("rec") = 5;
  Run("sback", "rbuf(buf, rec)");
  EXPECT_EQ(std::string(Text("sback")), "hello");

  CloseRunFiles();
  EXPECT_EQ(Read("part.tx5"), hundred.substr(0, 80) + "\r\nabc\r\n" + std::string(80, 'c') +
                                  "\r\n" + std::string(47, 'd') + "\r\nhello\r\n");
}

TEST_F(BufferFilesTest, ModesDecideWhatClosingDoesWithTheNamedFile) {
  // Buffer 10 is named with the digit 0; mode 2 leaves its named file empty, mode 0 untouched.
  Write("part.tx0", "junk\n");
  Write("part.tx9", "keep\n");
  Compile("fbuf 10 2 1 0\nfbuf 9 0 1 0\n");
  Put(10, 1, {4});
  Put(9, 1, {5});
  EXPECT_EQ(Read("part.b~0"), Doubles({4}));
  EXPECT_EQ(Read("part.b~9"), Doubles({5}));
  CloseRunFiles();
  EXPECT_TRUE(Exists("part.tx0"));
  EXPECT_EQ(Read("part.tx0"), "");
  EXPECT_EQ(Read("part.tx9"), "keep\n");
  EXPECT_FALSE(Exists("part.b~0"));
  EXPECT_FALSE(Exists("part.b~9"));

  // sbufname10 names the file instead, for loading and for saving.
  const std::string table = Write("table.dat", "5\n");
  Compile("sbufname10 \"" + table + "\"\nfbuf 10 1 1\n");
  EXPECT_EQ(Count(10), 1);
  Put(10, 2, {6});
  CloseRunFiles();
  EXPECT_EQ(Read("table.dat"), " 5.000000\r\n 6.000000\r\n");
  EXPECT_EQ(Read("part.tx0"), "");
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(BufferFilesTest, FcloseSavesABufferWhichReloadsOnItsNextUse) {
  Write("part.tx3", "1 2\n");
  Compile("fbuf 3 1 2\n");
  EXPECT_EQ(Count(3), 1);
  Put(3, 2, {3, 4});
  ASSERT_TRUE(Exists("part.b~3"));

  Value("buf") = 3;
  Run("cnt", "fclose(buf)");
  EXPECT_EQ(Value("cnt"), 0);
  EXPECT_FALSE(Exists("part.b~3"));
  EXPECT_EQ(Read("part.tx3"), " 1.000000 2.000000\r\n 3.000000 4.000000\r\n");
  for (double other : {3.0, 11.0, 0.0, 4.0}) {  // 3 is closed now, 4 never declared
    SCOPED_TRACE(other);
    Value("buf") = other;
    Run("cnt", "fclose(buf)");
    EXPECT_EQ(Value("cnt"), 1);
  }

  EXPECT_EQ(Count(3), 2) << "reloaded from the saved file";
  EXPECT_EQ(Get(3, 2), (std::vector<double>{3, 4, 0}));
  Value("buf") = 3.9;  // truncated
  Run("cnt", "fclose(buf)");
  EXPECT_EQ(Value("cnt"), 0);
  EXPECT_FALSE(Exists("part.b~3"));
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(BufferFilesTest, ANamedFileThatCannotBeLoadedStopsTheRunAndStaysAsItWas) {
  // A folder in the file's place cannot be opened even by root; a missing file is not created.
  std::filesystem::create_directory(Path("part.tx1"));
  for (const char* name : {"part.tx1", "part.tx2"}) {
    SCOPED_TRACE(name);
    Compile("fbuf 1 1 1\nfbuf 2 1 1\n");
    const int buffer = name[7] - '0';
    EXPECT_EQ(Stop([&] { Put(buffer, 1, {1}); }), "<clear><prompt>10068" + Path(name) + "\n");
    EXPECT_FALSE(Exists(std::string("part.b~") + name[7]));
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("part.tx1")));
  EXPECT_FALSE(Exists("part.tx2"));
}

TEST_F(BufferFilesTest, AWriteProtectedNamedFileIsNeitherLoadedNorReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to a write-protected file";
  const std::string named = Write("part.tx1", "1\n");
  ASSERT_EQ(chmod(named.c_str(), 0444), 0);
  Compile("fbuf 1 1 1\n");
  EXPECT_EQ(Stop([] { Put(1, 1, {1}); }), "<clear><prompt>10068" + named + "\n");

  // Saving into it is refused with a warning, and the run goes on.
  Compile("fbuf 1 1 1 0\n");
  Put(1, 1, {2});
  gTestHost.screen.clear();
  EXPECT_FALSE(Aborts([] { CloseRunFiles(); }));
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10068" + named + "\n<key>");
  EXPECT_EQ(Read("part.tx1"), "1\n");
  EXPECT_FALSE(Exists("part.b~1"));
}

TEST_F(BufferFilesTest, ANamedFileThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  std::filesystem::create_directory(Path("part.tx1"));
  Compile("fbuf 1 1 1 0\nfbuf 2 1 1 0\n");
  Put(1, 1, {2});
  Put(2, 1, {3});
  EXPECT_FALSE(Aborts([] { CloseRunFiles(); }));
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10068" + Path("part.tx1") + "\n<key>");
  EXPECT_EQ(Read("part.tx2"), " 3.000000\r\n") << "the other buffers are still saved";
  EXPECT_FALSE(Exists("part.b~1"));
}

TEST_F(BufferFilesTest, WriteFailuresAreReported) {
  // While loading: the run stops, and the half-loaded buffer is not saved over its named file.
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "1\n";
  Write("part.tx1", lines);
  Compile("fbuf 1 1 1\n");
  {
    FileSizeLimit limit(100);
    EXPECT_EQ(Stop([] { Put(1, 1, {1}); }), "<clear><prompt>10066\n");
  }
  EXPECT_EQ(Read("part.tx1"), lines);
  EXPECT_FALSE(Exists("part.b~1"));

  // A record that cannot be written stops the run.
  Compile("fbuf 2 0 1 0\n");
  for (int record = 1; record <= 12; ++record) Put(2, record, {1});
  {
    FileSizeLimit limit(100);
    EXPECT_EQ(Stop([] { Put(2, 13, {1}); }), "<clear><prompt>10066\n");
  }

  // While saving: a warning that names the file, the run goes on with the rest of its closing
  // (the next buffer is still saved whole) and ends failed.
  Compile("fbuf 3 1 1 0\nfbuf 4 1 1 0\n");
  for (int record = 1; record <= 20; ++record) Put(3, record, {1});
  for (int record = 1; record <= 3; ++record) Put(4, record, {4});
  ASSERT_EQ(gRun.ExitCode, kExitNormal);
  {
    FileSizeLimit limit(100);
    EXPECT_FALSE(Aborts([] { CloseRunFiles(); }));
  }
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10064: " + Path("part.tx3") + "\n<key>");
  EXPECT_EQ(Read("part.tx3").size(), 100u);
  EXPECT_EQ(Read("part.tx4"), " 4.000000\r\n 4.000000\r\n 4.000000\r\n");
  EXPECT_FALSE(Exists("part.b~3"));
  EXPECT_FALSE(Exists("part.b~4"));
  EXPECT_EQ(gRun.ExitCode, kExitFatal) << "a buffer not saved fails the run";
}

// Each I/O call of a buffer's use failing in turn, in the order the calls are made: the stop or
// warning that names what failed, no work file left, the named file as it was unless saved.
TEST_F(BufferFilesTest, EachFailingCallOfABufferIsReportedForWhatFailed) {
  const std::string stop = "<clear><prompt>";
  const std::string readError = stop + "10060\n";
  const std::string fileError = stop + "10066\n";
  // First use of a buffer loaded from its two-line named file, then a record written.
  const std::string loading[] = {
      // the work file not created, the named file not opened
      stop + "10068" + Path("part.b~1") + "\n",
      stop + "10068" + Path("part.tx1") + "\n",
      // each of the two lines read, written and flushed, then the end of the file read
      readError,
      fileError,
      fileError,
      readError,
      fileError,
      fileError,
      readError,
      // the named file's close; the record's seek, write and flush
      fileError,
      fileError,
      fileError,
      fileError,
  };
  for (size_t k = 1; k <= std::size(loading) + 1; ++k) {
    SCOPED_TRACE("loading, call " + std::to_string(k));
    Write("part.tx1", "1\n2\n");
    Compile("fbuf 1 0 1 1\n");
    FailIoAt(static_cast<int64_t>(k));
    if (k > std::size(loading)) {
      Put(1, 3, {9});
      EXPECT_EQ(Count(1), 3);
    } else {
      EXPECT_EQ(Stop([] { Put(1, 3, {9}); }), loading[k - 1]);
      EXPECT_FALSE(Exists("part.b~1"));
    }
    EXPECT_EQ(Read("part.tx1"), "1\n2\n");
  }

  // A record read: its seek, then its read.
  const std::string reading[] = {fileError, readError};
  for (size_t k = 1; k <= std::size(reading) + 1; ++k) {
    SCOPED_TRACE("reading, call " + std::to_string(k));
    Compile("fbuf 2 0 1 0\n");
    Put(2, 1, {4});
    FailIoAt(static_cast<int64_t>(k));
    if (k > std::size(reading)) {
      EXPECT_EQ(Get(2, 1)[0], 4);
    } else {
      EXPECT_EQ(Stop([] { Get(2, 1); }), reading[k - 1]);
    }
  }

  // Saving two records at the end of the run: a warning, the run goes on and ends failed.
  const std::string named = Path("part.tx3");
  const std::string notRead = stop + "10062: " + named + "\n<key>";
  const std::string notWritten = stop + "10064: " + named + "\n<key>";
  const std::string saving[] = {
      // the named file not created
      stop + "10068" + named + "\n<key>",
      // the work file's seek, its record 1 read, the value and line end written and flushed
      notRead,
      notRead,
      notWritten,
      notWritten,
      notWritten,
      notWritten,
      // record 2
      notRead,
      notWritten,
      notWritten,
      notWritten,
      notWritten,
      // the named file's close; the work file's close: it is deleted, nothing of it is lost
      notWritten,
      "",
  };
  for (size_t k = 1; k <= std::size(saving) + 1; ++k) {
    SCOPED_TRACE("saving, call " + std::to_string(k));
    Compile("fbuf 3 1 1 0\n");
    Put(3, 1, {1});
    Put(3, 2, {2});
    gRun.ExitCode = kExitNormal;
    FailIoAt(static_cast<int64_t>(k));
    EXPECT_FALSE(Aborts([] { CloseRunFiles(); }));
    const bool lost = k < std::size(saving);
    EXPECT_EQ(gTestHost.screen, k <= std::size(saving) ? saving[k - 1] : "");
    EXPECT_EQ(gRun.ExitCode, lost ? kExitFatal : kExitNormal);
    if (!lost) {
      EXPECT_EQ(Read("part.tx3"), " 1.000000\r\n 2.000000\r\n");
    }
    EXPECT_FALSE(Exists("part.b~3"));
  }
}

}  // namespace
}  // namespace wirerev
