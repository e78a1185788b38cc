// The command line as a user types it, in batch: options and their errors, "--", names without an
// extension, why a file cannot be opened, the FILE:LINE: line after a post or NC error, and
// answers from a file that are not numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "base/messages.h"
#include "support/question_post.h"
#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::kCommand;
using test::kModule;
using Result = test::ProgramResult;

// The command (or `program`, a copy of it) in `dir` with its memory check on, `input` as its
// standard input (a file, not a terminal).
Result RunCommand(const std::vector<std::string>& args, const std::string& dir,
                  const std::string& input = "", const std::string& program = kCommand) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunProgram(command, {"WIREREV_MEMCHECK=1"}, dir, input);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? "" : lines.back();
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// A program that writes one tool change and ends; a post that compiles and reads it; a shipped
// post that reads every line of a program, so that a bad character in one stops the run.
const std::string kProgram = "%\nO1000\nM30\n%\n";
const std::string kPost = "# a post\n";
const std::string kReadingPost =
    test::ReadFile(WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst");
const std::string kBadProgram = "%\nO1000\nG01 X1\x01\nM30\n%\n";

// The texts of the shipped message file, which the command's runs print.
class Cli : public test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(kModule.c_str()); }));
    dir_ = test::TempDir();
  }
  void TearDown() override {
    ReleaseMessages();
    HostTest::TearDown();
  }
  static std::string Text(int number) { return test::MessageText(number); }
  std::string Write(const std::string& name, const std::string& text) const {
    return test::WriteFile(dir_, name, text);
  }
  std::string dir_;
};

TEST_F(Cli, ABadCommandLineSaysWhatIsWrongAndPointsAtHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string first;  // the first line on standard error
  };
  const Case cases[] = {
      {{"-x"}, "wirerev: unknown option '-x'"},
      {{"part.nc", "--foo"}, "wirerev: unknown option '--foo'"},
      {{"-V", "part.nc"}, "wirerev: unknown option '-V'"},
      {{"-part.nc", "part.nci", "wire.pst"}, "wirerev: unknown option '-part.nc'"},
      {{"a", "b", "c", "d", "e", "f", "g"}, "wirerev: too many arguments: 'g'"},
      {{"--plugin"}, "wirerev: option '--plugin' needs the MODULE to run"},
      {{"--plugin", kModule, "a", "b"}, "wirerev: --plugin needs the NC, NCI and POST names"},
      {{"--plugin", kModule, "a", "b", "c", "d"}, "wirerev: too many arguments: 'd'"},
      {{"--plugin", kModule, "-e", "a", "b", "c"},
       "wirerev: option '-e' cannot be used with --plugin"},
      {{"--check"}, "wirerev: --check needs a POST name"},
      {{"--dump", "a", "b"}, "wirerev: too many arguments: 'b'"},
      {{"-q", "--check", "a"}, "wirerev: option '-q' cannot be used with --check"},
      {{"--check", "a", "--dump"}, "wirerev: --check and --dump cannot be used together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const Result r = RunCommand(c.args, dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.first + "\nTry 'wirerev --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Listing(dir_), std::set<std::string>{}) << "a bad command line runs nothing";
}

TEST_F(Cli, HelpGoesToStandardOutputWhereverItStands) {
  struct Case {
    std::vector<std::string> args;
    std::string start;
  };
  const Case cases[] = {
      {{"-h"}, "usage: wirerev [-e]"},
      {{"--help"}, "usage: wirerev [-e]"},
      {{"-q", "part.nc", "--help"}, "usage: wirerev [-e]"},
      {{"plot", "-h"}, "usage: wirerev plot "},
      {{"plot", "a.nci", "--help"}, "usage: wirerev plot "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunCommand(c.args, dir_);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(c.start)) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const Result plot = RunCommand({"plot", "-x", "a.nci"}, dir_);
  EXPECT_EQ(plot.status, 2);
  EXPECT_TRUE(plot.err.starts_with("wirerev: plot: unknown option '-x'\nusage: wirerev plot"))
      << plot.err;
}

TEST_F(Cli, TwoDashesEndTheOptions) {
  Write("-part.nc", kProgram);
  Write("-q", kProgram);  // a name the run would otherwise take for its option
  const std::string post = Write("wire.pst", kPost);
  const Result dashed = RunCommand({"-q", "--", "-part.nc", "-part.nci", post}, dir_);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_TRUE(Exists(dir_ + "/-part.nci"));

  const Result named = RunCommand({"--", "-q", "q.nci", post}, dir_);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(Exists(dir_ + "/q.nci"));
  EXPECT_NE(named.out, "") << "-q after -- is a file name, so the summary is printed";

  const Result plot = RunCommand({"plot", "--summary", "--", "-part.nci"}, dir_);
  EXPECT_EQ(plot.status, 0) << plot.err;
  EXPECT_TRUE(plot.out.starts_with("-part.nci: ")) << plot.out;
}

TEST_F(Cli, RunOptionsInAnyCaseAndAnyPosition) {
  const std::string nc = Write("part.nc", kProgram);
  const std::string post = Write("wire.pst", kPost);
  const Result quiet = RunCommand({nc, "-Q", "part.nci", post}, dir_);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "") << "no summary";
  EXPECT_EQ(quiet.err.find(Text(kMsgProductName)), std::string::npos) << "no banner";

  const Result logged = RunCommand({nc, "part.nci", dir_ + "/absent.pst", "-E"}, dir_);
  EXPECT_EQ(logged.status, 1);
  EXPECT_NE(test::ReadFile(dir_ + "/absent.err").find(Text(kMsgCannotOpenInput)), std::string::npos)
      << "the messages went to the log, kept beside the post";
}

TEST_F(Cli, AnInputNameWithoutAnExtensionIsTakenAsGivenWhenThatFileExists) {
  // O1000 is a program that runs; every other file holds an illegal character, so that a run
  // that reads the wrong one fails.
  Write("O1000", kProgram);
  Write("O1000.nc", kBadProgram);
  Write("part.nc", kProgram);
  Write("wire", kReadingPost);
  Write("wire.pst", "fs 1 4.3\n\nfmt X 40 x\n");
  Write("O2000.nc", kProgram);
  ASSERT_EQ(mkdir((dir_ + "/O2000").c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> args;
    std::string written;  // the NCI file the run wrote
  };
  const Case cases[] = {
      {{"-q", "O1000", "out.nci", "wire"}, "out.nci"},
      {{"-q", "O1000", "", "wire"}, "O1000.nci"},     // the NCI name made from the NC name
      {{"-q", "part", "out", "wire"}, "out.nci"},     // no file "part": .nc; an output gets .nci
      {{"-q", "O2000", "o2.nci", "wire"}, "o2.nci"},  // a folder O2000 is no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Result r = RunCommand(c.args, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(dir_ + "/" + c.written));
  }
  EXPECT_FALSE(Exists(dir_ + "/out")) << "an output name without an extension still gets .nci";

  const Result check = RunCommand({"--check", "wire"}, dir_);
  EXPECT_EQ(check.status, 0) << check.err;

  // The plug-in flow keeps the module's own rule: a name without an extension gets one.
  Write("reading.pst", kReadingPost);
  const Result plugin = RunCommand({"--plugin", kModule, "O1000", "p.nci", "reading.pst"}, dir_);
  EXPECT_EQ(plugin.status, 1);
  EXPECT_NE(plugin.err.find(Text(kMsgIllegalCharacter)), std::string::npos) << plugin.err;
}

TEST_F(Cli, AFileThatCannotBeOpenedSaysWhyAfterTheNumberedMessage) {
  const std::string nc = Write("part.nc", kProgram);
  const std::string post = Write("wire.pst", kPost);
  ASSERT_EQ(mkdir((dir_ + "/folder.nc").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/folder.pst").c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> args;
    int message;
    std::string name;
    std::string why;
  };
  const Case cases[] = {
      {{"missing.nc", "o.nci", post},
       kMsgCannotOpenInput,
       "missing.nc",
       "No such file or directory"},
      {{nc, "o.nci", "missing"}, kMsgCannotOpenInput, "missing.pst", "No such file or directory"},
      {{"folder.nc", "o.nci", post}, kMsgCannotOpenInput, "folder.nc", "Is a directory"},
      {{nc, "o.nci", "folder.pst"}, kMsgCannotOpenInput, "folder.pst", "Is a directory"},
      {{"--check", "folder.pst"}, kMsgCannotOpenInput, "folder.pst", "Is a directory"},
      {{nc, "nowhere/o.nci", post},
       kMsgCannotOpenFile,
       "nowhere/o.nci",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCommand(c.args, dir_);
    EXPECT_EQ(r.status, 1);
    const size_t numbered = r.err.find(Text(c.message) + c.name + "\n");
    EXPECT_NE(numbered, std::string::npos) << r.err;
    EXPECT_EQ(LastLine(r.err), "wirerev: " + c.name + ": " + c.why) << r.err;
  }
}

TEST_F(Cli, AMissingMessageFileSaysWhereItWasLookedFor) {
  // The command finds the module and its messages beside itself: a copy without the text file.
  for (const char* file : {"wirerev", "wirerev.so", "libwirerev-host.so"}) {
    std::filesystem::copy_file(std::string(WIREREV_BIN_DIR "/") + file, dir_ + "/" + file);
  }
  chmod((dir_ + "/wirerev").c_str(), 0700);
  const std::string nc = Write("part.nc", kProgram);
  const std::string post = Write("wire.pst", kPost);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{nc, "o.nci", post}, {"--check", post}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCommand(args, dir_, "", dir_ + "/wirerev");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LastLine(r.err),
              "wirerev: message file " + dir_ + "/wirerev.txt: No such file or directory")
        << r.err;
  }
}

// The last line of a post or NC error: FILE:LINE: and the error's first line, with the padding of
// its numbers gone, after the numbered messages.
TEST_F(Cli, PostAndNcErrorsEndWithALineThatEditorsJumpTo) {
  const std::string nc = Write("part.nc", kProgram);
  const std::string post = Write("wire.pst", kPost);
  const std::string format = Write("format.pst", "fs 1 4.3\n\nfmt X 40 x\n");
  const std::string unknown = Write("unknown.pst", "psof\n  x = nothing\n");
  const std::string reading = Write("reading.pst", kReadingPost);
  const std::string illegal = Write("illegal.nc", kBadProgram);
  const std::string longLine = Write("long.nc", "%\nO1000\n\nX" + std::string(300, '1') + "\n%\n");
  const std::string noSub = Write("nosub.nc", "%\nO1000\nG01 X1.\nM98 P7777\nM30\n%\n");
  const std::string formatLine = Text(kMsgFmtFormatNumberRange) + " 30";
  struct Case {
    std::vector<std::string> args;
    std::string last;
  };
  const Case cases[] = {
      {{nc, "o.nci", format}, "wirerev: " + format + ":3: " + formatLine},
      {{"--check", format}, "wirerev: " + format + ":3: " + formatLine},
      {{"-e", nc, "o.nci", format}, "wirerev: " + format + ":3: " + formatLine},
      {{nc, "o.nci", unknown}, "wirerev: " + unknown + ":2: " + Text(kMsgUnknownName) + "nothing"},
      {{illegal, "o.nci", reading},
       "wirerev: " + illegal + ":3: " + Text(kMsgIllegalCharacter) + "?" + Text(kMsgCharacterCode) +
           "1"},
      {{longLine, "o.nci", reading}, "wirerev: " + longLine + ":4: " + Text(kMsgNcLineTooLong)},
      // A run-time error while a block is worked on belongs to that block's line.
      {{noSub, "o.nci", reading},
       "wirerev: " + noSub + ":4: " + Text(kMsgSubprogramNeverStarts) + "7777"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    const Result r = RunCommand(c.args, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LastLine(r.err), c.last) << r.err;
  }

  // A run-time error names a postblock, not a line; the plug-in flow keeps its messages alone.
  const std::regex located("^wirerev: .*:[0-9]+: ");
  const std::string divides = Write("divides.pst", "pprep\n  x = 1 / 0\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {nc, "o.nci", divides}, {"--plugin", kModule, nc, "o.nci", format}}) {
    SCOPED_TRACE(args.back());
    const Result r = RunCommand(args, dir_);
    EXPECT_EQ(r.status, 1);
    for (const std::string& line : Lines(r.err)) {
      EXPECT_FALSE(std::regex_search(line, located)) << line;
    }
  }
}

TEST_F(Cli, AnswersFromAFileMustBeNumbers) {
  const std::string nc = Write("part.nc", kProgram);
  const std::string post = Write("ask.pst", test::kQuestionPost);
  struct Case {
    std::string answers;
    int question;       // the question the run stops at; 0 when it runs through
    std::string first;  // the first line of the NCI file after a normal run
  };
  const Case cases[] = {
      {"0.3\n2\n", 0, "WDD.3F2.\r"},
      {" -1e-1 \n 2.5\n", 0, "WDD-.1F2.5\r"},
      {"\n2\n", 0, "WDD.25F2.\r"},  // Enter keeps the value shown
      {"abc\n2\n", 1, ""},
      {"0.3\n\n", 2, ""},  // nothing shown, so nothing to keep
      {"0.3\n", 2, ""},    // the end of the answers
      {"", 1, ""},
      {"1.5mm\n2\n", 1, ""},
      {"0x10\n2\n", 1, ""},
      {"inf\n2\n", 1, ""},
      {"0.3\nnan\n", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    unlink((dir_ + "/o.nci").c_str());
    const Result r = RunCommand({"-q", nc, "o.nci", post}, dir_, c.answers);
    if (c.question == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Lines(test::ReadFile(dir_ + "/o.nci")).at(0), c.first);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(Text(kMsgQuestion) + " " + std::to_string(c.question) +
                           Text(kMsgAnswerNotANumber) + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("memory still held"), std::string::npos) << r.err;
    }
  }
}

// The manual page and --help name the same options, and the manual page every exit status and
// environment variable the command knows.
TEST_F(Cli, TheManualPageAgreesWithHelp) {
  const std::string page = test::ReadFile(WIREREV_SOURCE_DIR "/docs/wirerev.1");
  ASSERT_NE(page, "");
  // troff writes a minus sign as \-.
  const auto inPage = [&](std::string word) {
    for (size_t at = 0; (at = word.find('-', at)) != std::string::npos; at += 2) {
      word.replace(at, 1, "\\-");
    }
    return page.find(word) != std::string::npos;
  };
  const Result help = RunCommand({"--help"}, dir_);
  const Result plotHelp = RunCommand({"plot", "--help"}, dir_);
  const Result traceHelp = RunCommand({"trace", "--help"}, dir_);
  const std::regex option("(^|[ \\[|])(-[a-zA-Z]|--[a-z]*)(?=[ \\],]|$)");
  std::set<std::string> options;
  for (const std::string& text : {help.out, plotHelp.out, traceHelp.out}) {
    for (const std::string& line : Lines(text)) {
      for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
        options.insert((*it)[2]);
      }
    }
  }
  for (const char* known :
       {"-e", "-q", "--pause", "--plugin", "--summary", "-o", "--lines", "--json", "--nci"}) {
    EXPECT_EQ(options.count(known), 1u) << known << " is read from --help";
  }
  for (const std::string& o : options) EXPECT_TRUE(inPage(o)) << o;
  for (const char* word :
       {"VISUAL", "EDITOR", "WIREREV_MEMCHECK", "130", "wirerev.txt", "qx.err", "rptrans.tbl"}) {
    EXPECT_TRUE(inPage(word)) << word;
  }
}

}  // namespace
}  // namespace wirerev
