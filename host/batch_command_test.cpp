// wirerev batch: finding the programs and naming their output, reading what a run printed, the
// report's CSV and progress line, and whole batches over a folder of good and broken programs, a
// post that asks questions, and Ctrl-C in the middle.
#include "batch_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/message_ids.h"
#include "base/messages.h"
#include "support/question_post.h"
#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev::batch {
namespace {

namespace fs = std::filesystem;

// The macro is set by the build and names the source tree; example programs, posts and expected
// NCI files are read from there. kFanucPost is built from this string, so the two must keep this
// order: within one file, globals are initialized from top to bottom.
const std::string kSource = WIREREV_SOURCE_DIR;
const std::string kFanucPost = kSource + "/examples/posts/fanuc_wire2x.pst";

// Empty pieces in the middle are kept, but nothing follows a final separator: "a\nb\n" gives {"a",
// "b"}, and an empty text gives no parts. The line counts in the tests below rely on that.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  return parts;
}

// The rows of a report.csv, each split into its fields, quotes undone.
std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  // A small state machine that goes byte by byte, since a quoted field may itself hold commas and
  // line ends. For example, a,"b""c" followed by CR LF gives the row {a, b"c}. A field is stored
  // when its comma or CR LF is reached, so a last row without its CR LF would lose its last field.
  const std::string text = test::ReadFile(path);
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote. This test must come before the one for
      // a single quote, which would otherwise end the field halfway through the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      // Outside quotes a row ends at CR LF together. A lone CR or LF falls through to the last
      // branch and becomes part of the field, so a report written with bare line feeds would show
      // up as too few rows.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // The CR LF of the last row has already opened a new, empty one; it is dropped so that
  // rows.back() is the total row.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(BatchNames, FoldersGiveTheirProgramsByExtension) {
  const std::vector<std::string> byDefault = {"nc", ""};
  struct Case {
    const char* name;
    std::vector<std::string> exts;
    bool taken;
  };
  // With the default list, the files a batch writes (part.nci, report.csv) are not taken as
  // programs when the same folder is run again. ".hidden.nc" is refused for its leading dot
  // although its extension matches, and "O1000" passes through the "" entry, so it fails once the
  // list is just "tap".
  const Case cases[] = {
      {"part.nc", byDefault, true},     {"PART.NC", byDefault, true},
      {"O1000", byDefault, true},       {"part.nci", byDefault, false},
      {"report.csv", byDefault, false}, {".hidden", byDefault, false},
      {".hidden.nc", byDefault, false}, {"part.tap", {"tap"}, true},
      {"O1000", {"tap"}, false},        {"part.nc", {"tap"}, false},
      {"a.b.TAP", {"tap", "nc"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TakesName(c.name, c.exts), c.taken);
  }
}

TEST(BatchNames, OutputGoesBesideTheProgramOrUnderTheOutputFolder) {
  struct Case {
    const char* nc;
    const char* relative;
    const char* outDir;
    const char* extension;
    const char* expected;
  };
  // The dot in the folder name a.d is not the start of an extension, and part.v2.tap loses no more
  // than what follows its last dot. The output folder may be given with or without a closing
  // slash: "out/" and "a/part.v2.tap" give out/a/part.v2.dxf with a single slash between them.
  const Case cases[] = {
      {"arch/a/part.nc", "a/part.nc", "", ".nci", "arch/a/part.nci"},
      {"arch/a/O1000", "a/O1000", "", ".nci", "arch/a/O1000.nci"},
      {"arch/a.d/O1000", "a.d/O1000", "", ".svg", "arch/a.d/O1000.svg"},
      {"arch/a/part.nc", "a/part.nc", "out", ".nci", "out/a/part.nci"},
      {"arch/a/part.v2.tap", "a/part.v2.tap", "out/", ".dxf", "out/a/part.v2.dxf"},
      {"/x/part.nc", "part.nc", "/o", ".nci", "/o/part.nci"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nc);
    EXPECT_EQ(OutputName(c.nc, c.relative, c.outDir, c.extension), c.expected);
  }
}

TEST(BatchNames, ProgramsAreFoundOnceInOrderAndNeverWriteOneFileTwice) {
  const std::string dir = test::TempDir();
  for (const char* name : {"b.nc", "a/z.nc", "a/O2000", "a/notes.txt", ".git/x.nc", "a/.h.nc"}) {
    // The names hold folders of their own (a/, .git/), which must exist before the file can be
    // written.
    fs::create_directories(fs::path(dir + "/arch/" + name).parent_path());
    test::WriteFile(dir + "/arch", name, "%\n");
  }
  // ParseCommandLine is not run here, so the extensions have to be set by hand; a default Options
  // has an empty list.
  Options options;
  options.exts = {"nc", ""};
  options.outDir = dir + "/out";
  // A program named by itself comes first; the one in the folder again is not taken twice.
  options.inputs = {dir + "/arch/b.nc", dir + "/arch"};
  std::vector<Program> programs;
  std::string error;
  ASSERT_TRUE(FindPrograms(options, programs, error)) << error;
  std::vector<std::string> found, written;
  for (const Program& p : programs) {
    // Cuts off the folder and "/arch/", six characters, and on the next line "/out/", five, so
    // that what is left can be compared whatever the temporary folder is called.
    found.push_back(p.nc.substr(dir.size() + 6));
    written.push_back(p.nci.substr(dir.size() + 5));
  }
  // Within the folder the order is by bytes, so a/O2000 comes before a/z.nc ('O' is below 'z').
  // The notes, the file under .git and the dot file are missing from the list.
  EXPECT_EQ(found, (std::vector<std::string>{"b.nc", "a/O2000", "a/z.nc"}));
  EXPECT_EQ(written, (std::vector<std::string>{"b.nci", "a/O2000.nci", "a/z.nci"}));

  // Symbolic links whose kind cannot be told (in a loop, hidden or not) are passed by; a link
  // to a folder is not followed, so a loop through one finds nothing twice.
  fs::create_symlink("loop.nc", dir + "/arch/a/loop.nc");
  // The third link, up, leads from arch/a back to arch. If it were followed, b.nc would turn up
  // again as a/up/b.nc, and the count below would be more than 3.
  fs::create_symlink(".loop", dir + "/arch/a/.loop");
  fs::create_symlink("..", dir + "/arch/a/up");
  programs.clear();
  ASSERT_TRUE(FindPrograms(options, programs, error)) << error;
  EXPECT_EQ(programs.size(), 3u);

  // part.nc and part (both part.nci) cannot share their output; a missing name is refused.
  test::WriteFile(dir + "/arch/a", "z", "%\n");
  // z.nc is already there, so with z beside it both would become out/a/z.nci. The search has to
  // fail as a whole here, before one output could overwrite the other.
  programs.clear();
  EXPECT_FALSE(FindPrograms(options, programs, error));
  EXPECT_NE(error.find("would both write " + dir + "/out/a/z.nci"), std::string::npos) << error;
  options.inputs = {dir + "/missing.nc"};
  EXPECT_FALSE(FindPrograms(options, programs, error));
  // The whole text is compared while `error` still held the message of the failure before, so a
  // failing call must replace the text and not add to it.
  EXPECT_EQ(error, dir + "/missing.nc: No such file or directory");
}

// Checks how the message to report is picked out of a run's standard error. Each case gets a fresh
// Outcome, because ReadFirstMessage writes into the one it is given, and the defaults ("" and 0)
// are what must remain where no place was named.
TEST(BatchReading, TheFirstMessageAndWhereItStood) {
  const FrameTexts frame = {"wirerev - reverse", "Processing with post ", "."};
  const std::vector<std::string> files = {"arch/a.nc", "wire.pst"};
  struct Case {
    const char* err;
    const char* message;
    const char* file;
    long line;
  };
  // In the first case the plain line "Illegal character: ?" comes earlier, yet the later "wirerev:
  // arch/a.nc:12:" line wins, because it names a line of a file given to the run. Without such a
  // line the first real message is taken, with blanks at its end removed. For out.nci, which is
  // not among the files, just the "wirerev: " in front goes and "out.nci:7:" stays part of the
  // message.
  const Case cases[] = {
      {"Processing with post wire...\nIllegal character: ?\nError in NC line   12\nThe run is "
       "ended\nwirerev: arch/a.nc:12: Illegal character: ?, character code 1\n",
       "Illegal character: ?, character code 1", "arch/a.nc", 12},
      {"wirerev - reverse post processor\nUnknown name nothing\nwirerev: wire.pst:2: Unknown "
       "name nothing\n",
       "Unknown name nothing", "wire.pst", 2},
      // A file the run was not given is no place; nor is a number without its ": ".
      {"wirerev - reverse\nProcessing with post wire.....\n...\nDivision by zero\nError in "
       "pprep\nwirerev: other.nc:3: no\nwirerev: wire.pst:x: no\n",
       "Division by zero", "", 0},
      {"Cannot open the file x.nc  \nwirerev: x.nc: No such file or directory\n",
       "Cannot open the file x.nc", "", 0},
      {"wirerev: out.nci:7: not an NCI file\n", "out.nci:7: not an NCI file", "", 0},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Outcome outcome;
    ReadFirstMessage(c.err, files, frame, outcome);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.file, c.file);
    EXPECT_EQ(outcome.line, c.line);
  }
}

TEST(BatchReading, TheFiguresOfTheRunSummary) {
  // "feed length" appears twice on purpose: 187.2552 belongs to the main path and lower guide, 5
  // to the upper guide. A reader that took the last match, or added them up, would fail here.
  const std::string summary =
      "o.nci: 42 records\n        4  0     rapid\nmain path and lower guide: 27 moves\n"
      "  feed length    187.2552\n  rapid length   70\nupper guide: 3 moves\n"
      "  feed length    5\ntotals\n  cutting time   62.4184 min at the programmed feed "
      "(1:02:25)\n";
  struct Case {
    std::string out;
    long records;
    std::optional<double> feed, minutes;
    std::string nci = "o.nci";
  };
  // Records are read as a number, as "1 record" or as "no records", which is 0 and differs from -1
  // for unknown. "xo.nci: 42 records" must not match o.nci, so the name has to start its line. A
  // cutting time given as "none" leaves the optional empty and does not turn into 0.
  const Case cases[] = {
      {summary, 42, 187.2552, 62.4184},
      // A name that holds a line feed (found as such in a folder) and the name alone.
      {"a\nb.nci: 7 records\n  feed length    3.5\n", 7, 3.5, std::nullopt, "a\nb.nci"},
      {"o.nci: ", -1, std::nullopt, std::nullopt},
      // The NCI file listed before the summary (a post's bug1 1) is not taken for it.
      {"1000\r\no.nci: 3 records\r\n" + summary, 42, 187.2552, 62.4184},
      {"o.nci: 1 record\n  cutting time   none: no feed moves\n", 1, std::nullopt, std::nullopt},
      {"o.nci: no records\n  end of program none: the file may be incomplete\n", 0, std::nullopt,
       std::nullopt},
      {"xo.nci: 42 records\n", -1, std::nullopt, std::nullopt},
      {"", -1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    Outcome outcome;
    ReadSummary(c.out, c.nci, outcome);
    EXPECT_EQ(outcome.records, c.records);
    // Compared exactly and not within a tolerance: the text must be parsed to the same double as
    // the literal in the table.
    EXPECT_EQ(outcome.feedLength, c.feed);
    EXPECT_EQ(outcome.cuttingMinutes, c.minutes);
  }
}

TEST(BatchReport, CsvFieldsAreQuotedWhereTheyMustBe) {
  // A quote inside the text is doubled and the field then wrapped, so say "hi" becomes "say
  // ""hi""". An empty text stays empty, without quotes; the report uses that for figures it does
  // not know. A single CR is enough to need quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" padded", "\" padded\""},
      {"arch/O1000", "arch/O1000"},
  };
  for (const auto& [text, field] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CsvField(text), field);
  }
}

TEST(BatchReport, TheProgressLineFitsTheTerminal) {
  // A width of 0 means no limit. Negative seconds stand for a time not yet known and give --:--.
  // Hours appear when needed: 3725 s is 1 h, 2 min and 5 s, so 1:02:05, while 42.4 s gives 0:42.
  EXPECT_EQ(ProgressLine(3, 10, 1, 42.4, 0), "batch  3/10 done  1 failed  0:42 left");
  EXPECT_EQ(ProgressLine(0, 10, 0, -1, 0), "batch  0/10 done  0 failed  --:-- left");
  EXPECT_EQ(ProgressLine(9, 10, 0, 3725, 0), "batch  9/10 done  0 failed  1:02:05 left");
  // Uncut, this line is "batch  123/1000 done  7 failed  1:05 left", 41 characters, so from width
  // 38 down something has to be left out. At width 20 even "batch  123/1000 done" is one character
  // too long, and the count must still be there.
  for (const size_t width : {80, 38, 37, 30, 20, 12, 5, 2}) {
    SCOPED_TRACE(width);
    const std::string line = ProgressLine(123, 1000, 7, 65, width);
    EXPECT_LT(line.size(), width) << line;
    // "123/1000 done" takes 13 characters and the line must be shorter than the width, so 14 is
    // the smallest width that can show it. For 12, 5 and 2 the length alone is checked.
    if (width > 13) {
      EXPECT_NE(line.find("123/1000 done"), std::string::npos) << line;
    }
  }
}

// Whole batches of the command, on copies of the shipped examples and broken programs.
class BatchRun : public test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The message file is loaded into the test's own process, so that MessageText gives the texts
    // the expected rows are built from. Should loading fail, the fatal assertion keeps the test
    // body from running.
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(test::kModule.c_str()); }));
    dir_ = test::TempDir();
  }
  void TearDown() override {
    // Released before the base class takes down its part, the reverse of the order in SetUp.
    ReleaseMessages();
    HostTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    return test::WriteFile(dir_, name, text);
  }
  test::ProgramResult Batch(std::vector<std::string> args) const {
    // The command runs with dir_ as its working folder, so relative names in `args` are names
    // below dir_ and come back in the report in the same relative form. `args` is a copy; the
    // caller's list is left as it was.
    args.insert(args.begin(), {test::kCommand, "batch"});
    return test::RunProgram(args, {}, dir_);
  }
  std::string dir_;
};

// Lines counted from 1 in a copy of punch_die_2x.nc: 12 is "N50 G03 X20. Y-10. J5.", 27 calls
// the subprogram O2000 ("N200 M98 P2000").
std::string WithLine(const std::string& program, int number, const std::string& line) {
  // `number` must be a line the program has; it is not checked. Split drops the last line end and
  // the loop puts one after each line, so a text that ends in a line feed differs from the
  // original in the replaced line alone.
  std::vector<std::string> lines = Split(program, '\n');
  lines[static_cast<size_t>(number - 1)] = line;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Runs one archive with one worker and with eight, more than its six programs, and checks each
// row, the totals and the NCI files, then that both reports agree. Three programs are good; the
// other three fail for different reasons, and their failing must not disturb the rest.
TEST_F(BatchRun, TheReportListsExactlyTheBrokenProgramsAndEveryGoodNciIsASingleRuns) {
  const std::string punch = test::ReadFile(kSource + "/examples/nc/punch_die_2x.nc");
  const std::string incremental = test::ReadFile(kSource + "/examples/nc/incremental_2x.nc");
  // no_sub.nc is made by replacing this call. If the example no longer held it, the replacement
  // would break something else and the expected message would be wrong.
  ASSERT_NE(punch.find("N200 M98 P2000"), std::string::npos);
  Write("arch/punch_die_2x.nc", punch);
  Write("arch/incremental_2x.nc", incremental);
  Write("arch/old/O1000", punch);           // a control's name, without an extension
  Write("arch/old/readme.txt", "notes\n");  // not a program
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape. The array holds zero bytes, so the string is made with an explicit length,
  // sizeof less the closing zero; built from the pointer alone it would end at the first zero.
  constexpr char kBinary[] =
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01";
  Write("arch/old/binary.nc", std::string(kBinary, sizeof kBinary - 1));
  Write("arch/bad/control_char.nc", WithLine(punch, 12, "N50 G03 X20. Y-10.\x01 J5."));
  Write("arch/bad/no_sub.nc", WithLine(punch, 27, "N200 M98 P7777"));

  using Rows = std::vector<std::vector<std::string>>;
  std::map<std::string, Rows> rowsByWorkers;
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(workers);
    // Each round writes to a folder of its own, out1 or out8, so the second cannot pass on files
    // left by the first.
    const std::string out = std::string("out") + workers;
    const test::ProgramResult r = Batch({"--post", kFanucPost, "-j", workers, "-o", out, "arch"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("6 programs: 3 ok, 3 error, 0 break"), std::string::npos) << r.out;

    Rows rows = CsvRows(dir_ + "/" + out + "/report.csv");
    ASSERT_EQ(rows.size(), 1 + 6 + 1) << test::ReadFile(dir_ + "/" + out + "/report.csv");
    // The heading is checked before the loop below, which shortens every row, this one too.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"program", "nci", "status", "message", "file",
                                                 "line", "records", "feed_length",
                                                 "cutting_minutes", "run_seconds"}));
    std::map<std::string, std::vector<std::string>> byProgram;
    for (std::vector<std::string>& row : rows) {
      ASSERT_EQ(row.size(), 10u);
      // What is left must be equal for both worker counts, so the output folder is cut from the
      // nci field as well: out8/old/O1000.nci becomes /old/O1000.nci. For the heading and the
      // total row that field is shorter than the cut and simply ends up empty.
      row.pop_back();  // the run time differs from run to
                       // run
      row[1].erase(0, out.size());
      byProgram[row[0]] = row;
    }
    rowsByWorkers[workers] = rows;
    const std::string illegal =
        test::MessageText(kMsgIllegalCharacter) + "?" + test::MessageText(kMsgCharacterCode);
    using Row = std::vector<std::string>;
    EXPECT_EQ(byProgram["arch/old/binary.nc"],
              (Row{"arch/old/binary.nc", "/old/binary.nci", "error", illegal + "2",
                   "arch/old/binary.nc", "1", "", "", ""}));
    EXPECT_EQ(byProgram["arch/bad/control_char.nc"],
              (Row{"arch/bad/control_char.nc", "/bad/control_char.nci", "error", illegal + "1",
                   "arch/bad/control_char.nc", "12", "", "", ""}));
    EXPECT_EQ(byProgram["arch/bad/no_sub.nc"],
              (Row{"arch/bad/no_sub.nc", "/bad/no_sub.nci", "error",
                   test::MessageText(kMsgSubprogramNeverStarts) + "7777", "arch/bad/no_sub.nc",
                   "27", "", "", ""}));
    // The figures from the summary: punch_die_2x has 42
    // records, 187.2552 of feed, 62.4184 min;
    // incremental_2x gives no feed, so no cutting time.
    EXPECT_EQ(byProgram["arch/punch_die_2x.nc"],
              (Row{"arch/punch_die_2x.nc", "/punch_die_2x.nci", "ok", "", "", "", "42", "187.2552",
                   "62.4184"}));
    EXPECT_EQ(byProgram["arch/incremental_2x.nc"],
              (Row{"arch/incremental_2x.nc", "/incremental_2x.nci", "ok", "", "", "", "25",
                   "92.245", ""}));
    EXPECT_EQ(byProgram["arch/old/O1000"], (Row{"arch/old/O1000", "/old/O1000.nci", "ok", "", "",
                                                "", "42", "187.2552", "62.4184"}));
    // The sums cover the three good programs: 42 + 25 + 42 records, 187.2552 + 92.245 + 187.2552
    // of feed, and 62.4184 twice for the minutes, as incremental_2x has none to add.
    EXPECT_EQ(rows.back(), (Row{"total: 6 programs", "", "3 ok, 3 error, 0 break", "", "", "",
                                "109", "466.7554", "124.8368"}));
    const std::pair<const char*, const char*> good[] = {
        {"arch/punch_die_2x.nc", "punch_die_2x"},
        {"arch/incremental_2x.nc", "incremental_2x"},
        {"arch/old/O1000", "punch_die_2x"},
    };
    for (const auto& [program, example] : good) {
      SCOPED_TRACE(program);
      // The NCI of a single run of the same program, and
      // the one kept for the example.
      const test::ProgramResult single = test::RunProgram(
          {test::kCommand, "-q", "--", program, "single.nci", kFanucPost}, {}, dir_);
      ASSERT_EQ(single.status, 0) << single.err;
      // The name in the row has lost its output folder but kept the slash, so joining it to `out`
      // gives the file again. It is compared with a single run and with the stored file, so a
      // change that altered both kinds of run alike would still be noticed.
      const std::string written = test::ReadFile(dir_ + "/" + out + byProgram[program][1]);
      EXPECT_EQ(written, test::ReadFile(dir_ + "/single.nci"));
      EXPECT_EQ(written, test::ReadFile(kSource + "/tests/e2e/expected/" + example + ".nci"));
    }
    EXPECT_FALSE(fs::exists(dir_ + "/" + out + "/old/readme.nci"));
  }
  // The same rows in the same order, however many run at a
  // time.
  EXPECT_EQ(rowsByWorkers["1"], rowsByWorkers["8"]);
}

TEST_F(BatchRun, PicturesAndDrawingsGoBesideEachProgram) {
  Write("arch/punch_die_2x.nc", test::ReadFile(kSource + "/examples/nc/punch_die_2x.nc"));
  const test::ProgramResult r = Batch({"--post", kFanucPost, "--svg", "--dxf", "arch"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without -o the three outputs land beside the program, while report.csv goes to the working
  // folder, as checked below. The listing is compared whole, so a stray temporary file would fail
  // it too.
  EXPECT_EQ(test::FileNames(dir_ + "/arch"),
            (std::vector<std::string>{"punch_die_2x.dxf", "punch_die_2x.nc", "punch_die_2x.nci",
                                      "punch_die_2x.svg"}));
  EXPECT_TRUE(test::ReadFile(dir_ + "/arch/punch_die_2x.svg").starts_with("<svg") ||
              test::ReadFile(dir_ + "/arch/punch_die_2x.svg").starts_with("<?xml"));
  EXPECT_TRUE(fs::exists(dir_ + "/report.csv"));
}

TEST_F(BatchRun, NamesWithDashesBlanksQuotesLineFeedsAndOtherBytesRunAsAnyOther) {
  const std::string punch = test::ReadFile(kSource + "/examples/nc/punch_die_2x.nc");
  const std::string expected = test::ReadFile(kSource + "/tests/e2e/expected/punch_die_2x.nci");
  // In the order a folder gives them, byte by byte.
  const std::vector<std::string> names = {
      "-e.nc", "-q", "a b.nc", "c,omma.nc", "lat\xe9.nc", "new\nline.nc", "q\"uote.nc",
  };
  for (const std::string& name : names) Write("arch/" + name, punch);
  Write("-j", punch);  // named by itself, after "--"
  // Named by itself, as the run's option -e would be, with an error at line 12.
  Write("-e", WithLine(punch, 12, "N50 G03 X20. Y-10.\x01 J5."));
  // The first -j is the option with its value 4; after "--" the names -j and -e are programs. They
  // come after the seven of the folder, in the order given.
  const test::ProgramResult r = Batch({"--post", kFanucPost, "-j", "4", "arch", "--", "-j", "-e"});
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  // The report on standard output keeps one line per program, the line feed shown as '?'.
  const std::vector<std::string> lines = Split(r.out, '\n');
  // A heading, the seven names of the folder, the two named by themselves and the closing line
  // make 11. A line feed printed as it is would make 12.
  ASSERT_EQ(lines.size(), 1 + names.size() + 2 + 1) << r.out;
  EXPECT_TRUE(lines[6].ends_with("  arch/new?line.nc")) << lines[6];
  const std::vector<std::vector<std::string>> rows = CsvRows(dir_ + "/report.csv");
  ASSERT_EQ(rows.size(), 1 + names.size() + 2 + 1);
  // Row 0 is the heading, 1 to 7 are the folder's programs, 8 is -j and 9 is -e. The first six
  // fields, up to the line number, are compared.
  EXPECT_EQ(
      std::vector<std::string>(rows[names.size() + 2].begin(), rows[names.size() + 2].begin() + 6),
      (std::vector<std::string>{"-e", "-e.nci", "error",
                                test::MessageText(kMsgIllegalCharacter) + "?" +
                                    test::MessageText(kMsgCharacterCode) + "1",
                                "-e", "12"}));
  // One step more than there are names: the last, i = 7, is the program -j in row 8. All eight are
  // copies of one program, so each must give the same NCI whatever it is called.
  for (size_t i = 0; i <= names.size(); ++i) {
    const std::string nc = i < names.size() ? "arch/" + names[i] : "-j";
    SCOPED_TRACE(nc);
    const std::vector<std::string>& row = rows[1 + i];
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[0], nc);
    EXPECT_EQ(row[2], "ok");
    EXPECT_EQ(row[6], "42");
    EXPECT_EQ(test::ReadFile(dir_ + "/" + row[1]), expected);
  }
}

TEST_F(BatchRun, AReportCutShortOnStandardOutputStillLeavesReportCsvAndAFullDiskIsTold) {
  Write("arch/a.nc", test::ReadFile(kSource + "/examples/nc/punch_die_2x.nc"));
  Write("arch/b.nc",
        WithLine(test::ReadFile(kSource + "/examples/nc/punch_die_2x.nc"), 27, "N200 M98 P7777"));
  // Standard output a pipe whose reader has gone (batch ... | head, after head ended).
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The reading end is closed before the fork, so neither process holds it and the batch's first
  // write to the pipe is bound to fail.
  close(ends[0]);
  const pid_t batch = fork();
  if (batch == 0) {
    // An ignored signal stays ignored across exec. With the default restored, SIGPIPE would end
    // the batch unless the batch itself deals with it, which is what WIFEXITED checks below.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    dup2(ends[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execl(test::kCommand.c_str(), test::kCommand.c_str(), "batch", "--post", kFanucPost.c_str(),
          "arch", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(batch, &status, 0), batch);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "one program failed";
  const std::vector<std::vector<std::string>> rows = CsvRows(dir_ + "/report.csv");
  ASSERT_EQ(rows.size(), 1 + 2 + 1);
  EXPECT_EQ(rows[1][2], "ok");
  EXPECT_EQ(rows[2][2], "error");

  // Standard output on a full disk: the report is lost there, and the command says so.
  fs::remove(dir_ + "/arch/b.nc");
  fs::remove(dir_ + "/report.csv");
  // Writing to /dev/full fails with ENOSPC. The shell is there for the redirection, as its own
  // standard output is read by the test; exec puts the command in its place, so the status is the
  // command's. The first word after the script is $0, the rest $@.
  const test::ProgramResult full =
      test::RunProgram({"sh", "-c", "exec \"$0\" \"$@\" > /dev/full", test::kCommand, "batch",
                        "--post", kFanucPost, "arch"},
                       {}, dir_);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("wirerev: batch: the report could not be written: " +
                          std::string(std::strerror(ENOSPC))),
            std::string::npos)
      << full.err;
  EXPECT_EQ(CsvRows(dir_ + "/report.csv").size(), 1u + 1 + 1);
}

TEST_F(BatchRun, MoreRunsAtATimeThanTheDescriptorsAllowAreRunFewerAtATime) {
  // Runs long enough to overlap, each holding descriptors of the batch while it runs.
  Write("slow.pst", "pprep\n  while i < 2000000, i = i + 1\n");
  for (int i = 0; i < 24; ++i) Write("arch/p" + std::to_string(i) + ".nc", "%\n");
  const test::ProgramResult r =
      test::RunProgram({"sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\"", test::kCommand, "batch",
                        "--post", "slow.pst", "-j", "20", "arch"},
                       {}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("24 programs: 24 ok, 0 error, 0 break"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "wirerev: batch: 11 at a time, as many as the open file limit allows\n");
}

TEST_F(BatchRun, APostThatAsksNeedsTheAnswersAndGetsThemForEveryProgram) {
  Write("ask.pst", test::kQuestionPost);
  Write("arch/a.nc", "%\nO1000\nM30\n%\n");
  Write("arch/b.nc", "%\nO1001\nM30\n%\n");
  // The questions are noticed before a program is run: the status is 2, as for a bad command line,
  // and the folder holds no NCI file afterwards.
  const test::ProgramResult refused = Batch({"--post", "ask.pst", "arch"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("ask.pst asks questions (q1, q2): give their answers with --answers"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(test::FileNames(dir_ + "/arch"), (std::vector<std::string>{"a.nc", "b.nc"}));

  // One answer a line, in the order of the questions. Both can be seen in the first line of the
  // NCI, WDD.3F2., which shows 0.3 as .3 and then 2.
  Write("answers.txt", "0.3\n2\n");
  const test::ProgramResult r = Batch({"--post", "ask.pst", "--answers", "answers.txt", "arch"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  for (const char* nci : {"arch/a.nci", "arch/b.nci"}) {
    EXPECT_TRUE(test::ReadFile(dir_ + "/" + nci).starts_with("WDD.3F2.\r\n")) << nci;
  }
  // Answers from a pipe, which only one reader can read: every program gets them all the same.
  fs::remove(dir_ + "/arch/a.nci");
  fs::remove(dir_ + "/arch/b.nci");
  // With -j 1 the programs run one after another, so a first run that read the pipe itself would
  // leave nothing for the second. The answers therefore have to be read once and handed to each
  // run.
  const test::ProgramResult piped =
      test::RunProgram({"sh", "-c", "printf '0.3\\n2\\n' | exec \"$0\" \"$@\"", test::kCommand,
                        "batch", "--post", "ask.pst", "-j", "1", "--answers", "/dev/stdin", "arch"},
                       {}, dir_);
  ASSERT_EQ(piped.status, 0) << piped.err << piped.out;
  for (const char* nci : {"arch/a.nci", "arch/b.nci"}) {
    EXPECT_TRUE(test::ReadFile(dir_ + "/" + nci).starts_with("WDD.3F2.\r\n")) << nci;
  }
  // A shipped post asks nothing, and a post with an error is refused with its line.
  fs::remove(dir_ + "/report.csv");
  Write("bad.pst", "fs 1 4.3\n\nfmt X 40 x\n");
  const test::ProgramResult bad = Batch({"--post", "bad.pst", "arch"});
  EXPECT_EQ(bad.status, 1);
  // The error is on the third line of bad.pst, the blank one counted. No report.csv may appear,
  // which tells a refused post from a batch whose programs all failed.
  EXPECT_NE(bad.err.find("wirerev: bad.pst:3: "), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir_ + "/report.csv"));
}

TEST_F(BatchRun, ABadCommandLineRunsNothing) {
  Write("arch/a.nc", "%\nO1000\nM30\n%\n");
  struct Case {
    std::vector<std::string> args;
    std::string first;
    int status;
  };
  // Status 2 is for a command line that is wrong in itself, 1 for one that reads well but names
  // something that is not there or finds no program. "2x" must be refused whole and not read as 2.
  const Case cases[] = {
      {{"arch"}, "wirerev: batch: --post POST is needed", 2},
      {{"--post", kFanucPost}, "wirerev: batch: no NC program or folder named", 2},
      {{"--post", kFanucPost, "-j", "0", "arch"},
       "wirerev: batch: -j takes a number from 1 to 512, not '0'",
       2},
      {{"--post", kFanucPost, "-j", "2x", "arch"},
       "wirerev: batch: -j takes a number from 1 to 512, not '2x'",
       2},
      {{"--post", kFanucPost, "--frob", "arch"}, "wirerev: batch: unknown option '--frob'", 2},
      {{"--post", kFanucPost, "--post", kFanucPost, "arch"},
       "wirerev: batch: option '--post' given twice",
       2},
      {{"--post", kFanucPost, "--ext", "a/b", "arch"},
       "wirerev: batch: 'a/b' in --ext is no extension",
       2},
      {{"--post", kFanucPost, "missing"}, "wirerev: batch: missing: No such file or directory", 1},
      {{"--post", kFanucPost, "--ext", "tap", "arch"}, "wirerev: batch: no NC programs found", 1},
      {{"--post", kFanucPost, "--answers", "none.txt", "arch"},
       "wirerev: batch: none.txt: No such file or directory",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const test::ProgramResult r = Batch(c.args);
    EXPECT_EQ(r.status, c.status);
    // Just the first line is compared, so more help may follow it. at() throws if nothing was
    // written, which fails the test instead of reading past the end.
    EXPECT_EQ(Split(r.err, '\n').at(0), c.first);
    EXPECT_EQ(r.out, "");
  }
  // No temporary folder to be had.
  const test::ProgramResult noTemp = test::RunProgram(
      {test::kCommand, "batch", "--post", kFanucPost, "arch"}, {"TMPDIR=" + dir_ + "/none"}, dir_);
  EXPECT_EQ(noTemp.status, 1);
  EXPECT_TRUE(noTemp.err.starts_with("wirerev: batch: no temporary folder: ")) << noTemp.err;
  // Holds for the whole table as well as for this last run: no report, output folder or NCI file
  // was left by any of them.
  EXPECT_EQ(test::FileNames(dir_), (std::vector<std::string>{"arch"}));
  EXPECT_EQ(test::FileNames(dir_ + "/arch"), (std::vector<std::string>{"a.nc"}));
}

// The processes whose command line holds `text`.
std::vector<pid_t> ProcessesWith(const std::string& text) {
  // Looks through /proc, where each process has a folder named by its number. A process that has
  // ended but has not been waited for has an empty command line there, so it is not counted as
  // running.
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = test::ReadFile(entry.path().string() + "/cmdline");
    // The arguments are separated by zero bytes. As blanks they can be searched like a typed
    // command, and " batch " then tells the batch itself, which is left out, from the runs it
    // started.
    for (char& c : cmdline) {
      if (c == '\0') c = ' ';
    }
    if (cmdline.find(text) != std::string::npos && cmdline.find(" batch ") == std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

// Starts `wirerev batch ARGS...` in `dir` as a process of its own, its output and messages thrown
// away, after `prepare` has run in it (a signal's disposition, the environment).
pid_t StartBatch(const std::string& dir, const std::function<void()>& prepare,
                 const std::vector<std::string>& args) {
  // The pointers refer to strings in `args` and kCommand, which outlive the exec. The list is made
  // before the fork and must end in a null pointer for execv.
  std::vector<const char*> argv = {test::kCommand.c_str(), "batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t batch = fork();
  // In the child alone, so what `prepare` changes does not touch the test's own process. It leaves
  // by _exit, so that the copy of the test program does not flush buffers or run exit handlers a
  // second time.
  if (batch == 0) {
    prepare();
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return batch;
}

// Waits until at least `count` runs whose command line holds `marker` are seen, or the deadline.
void AwaitRuns(const std::string& marker, size_t count,
               std::chrono::steady_clock::time_point deadline) {
  // Gives no sign of which of the two ended the wait, so a caller that depends on the runs has to
  // count them again afterwards.
  while (ProcessesWith(marker).size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(BatchRun, CtrlCStopsEveryRunAtOnceAndMarksTheUnfinished) {
  // A post that never ends its first postblock: only the batch can stop its runs.
  Write("endless.pst", "pprep\n  while 1, i = i + 1\n");
  for (const char* name : {"a", "b", "c", "d", "e"})
    Write(std::string("arch/") + name + ".nc", "%\n");
  // Each run names its NC program by the test's own folder.
  const std::string arch = dir_ + "/arch";
  // Ctrl-C as a terminal sends it, whatever the tests were started with (a job in the background
  // of a script has it ignored).
  const pid_t batch = StartBatch(dir_, [] { signal(SIGINT, SIG_DFL); },
                                 {"--post", "endless.pst", "-j", "2", "-o", "out", arch});
  // Needed before the kill below: a failed fork gives -1, and kill(-1, ...) would signal every
  // process the user may signal.
  ASSERT_GT(batch, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The closing slash makes this match the runs, whose command lines name files such as arch/a.nc
  // below the folder.
  const std::string marker = arch + "/";
  AwaitRuns(marker, 2, deadline);
  EXPECT_EQ(ProcessesWith(marker).size(), 2u) << "two runs at a time";
  kill(batch, SIGINT);
  int status = 0;
  pid_t ended = 0;
  // WNOHANG gives 0 while the batch is still running, so a batch that ignores Ctrl-C fails the
  // test at the deadline instead of hanging it; it is then killed so as not to stay behind.
  while ((ended = waitpid(batch, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) kill(batch, SIGKILL);
  ASSERT_EQ(ended, batch) << "the batch did not end after Ctrl-C";
  ASSERT_TRUE(WIFEXITED(status));
  // 128 plus the signal's number, SIGINT being 2, as shells report it. The batch must exit with
  // this status itself, having written its report, and not die of the signal.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // Looked up once, without waiting: the batch must have seen its runs end before it ended itself.
  EXPECT_EQ(ProcessesWith(marker), std::vector<pid_t>{}) << "no run is left running";

  const std::vector<std::vector<std::string>> rows = CsvRows(dir_ + "/out/report.csv");
  ASSERT_EQ(rows.size(), 1 + 5 + 1);
  std::map<std::string, int> messages;
  for (size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(rows[i][2], "break") << rows[i][0];
    ++messages[rows[i][3]];
  }
  EXPECT_EQ(rows.back()[2], "0 ok, 0 error, 5 break");
  // With two at a time, two of the five programs were running and are "stopped"; the three still
  // waiting were not started and are "not run".
  EXPECT_EQ(messages, (std::map<std::string, int>{{"stopped", 2}, {"not run", 3}}));
}

// Started with the hangup ignored (nohup), the batch goes on when its terminal closes.
TEST_F(BatchRun, ASignalIgnoredWhenTheBatchStartsStopsNothing) {
  Write("slow.pst", "pprep\n  while i < 2000000, i = i + 1\n");
  for (const char* name : {"a", "b", "c"}) Write(std::string("arch/") + name + ".nc", "%\n");
  const std::string arch = dir_ + "/arch";
  const pid_t batch =
      StartBatch(dir_, [] { signal(SIGHUP, SIG_IGN); }, {"--post", "slow.pst", "-j", "1", arch});
  ASSERT_GT(batch, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string marker = arch + "/";
  // The signal should arrive while a run is going on, after the batch has set up its signal
  // handling. Sent earlier, it would not show whether the batch replaces an ignored signal with a
  // handler of its own.
  AwaitRuns(marker, 1, deadline);
  kill(batch, SIGHUP);
  int status = 0;
  // Waits without a deadline, as this post's loop does come to an end.
  ASSERT_EQ(waitpid(batch, &status, 0), batch);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::vector<std::string>> rows = CsvRows(dir_ + "/report.csv");
  ASSERT_EQ(rows.size(), 1 + 3 + 1);
  EXPECT_EQ(rows.back()[2], "3 ok, 0 error, 0 break");
}

TEST_F(BatchRun, RunsAndTheTemporaryFolderEndWithTheBatchWhenItIsKilled) {
  Write("endless.pst", "pprep\n  while 1, i = i + 1\n");
  for (const char* name : {"a", "b", "c"}) Write(std::string("arch/") + name + ".nc", "%\n");
  const std::string arch = dir_ + "/arch";
  const std::string tmp = dir_ + "/tmp";
  fs::create_directories(tmp);
  // Gives the batch a temporary folder inside the test's own, empty at the start, so that whatever
  // is left in it afterwards can only come from this batch.
  const pid_t batch = StartBatch(dir_, [&] { setenv("TMPDIR", tmp.c_str(), 1); },
                                 {"--post", "endless.pst", "-j", "2", arch});
  ASSERT_GT(batch, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string marker = arch + "/";
  AwaitRuns(marker, 2, deadline);
  ASSERT_EQ(ProcessesWith(marker).size(), 2u);
  // Killed as nothing can stop it being: no chance to stop its runs itself.
  kill(batch, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(batch, &status, 0), batch);
  // Unlike after Ctrl-C, the runs have to notice by themselves that the batch is gone, so they are
  // given time until the deadline.
  while (!ProcessesWith(marker).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<pid_t> left = ProcessesWith(marker);
  // Runs of the endless post would go on using a processor after a failed test, so they are killed
  // before the result is checked.
  for (const pid_t run : left) kill(run, SIGKILL);
  EXPECT_EQ(left, std::vector<pid_t>{}) << "runs left running after the batch";
  // Nor is its temporary folder left behind.
  while (!test::FileNames(tmp).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test::FileNames(tmp), std::vector<std::string>{});
}

}  // namespace
}  // namespace wirerev::batch
