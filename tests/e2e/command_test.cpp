// The wirerev command as a user runs it: exit status, messages and memory, in both modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::kCommand;
using test::kModule;
using test::ProgramResult;
using test::RunCommand;
using test::RunProgram;

class Command : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(kModule.c_str()); }));
  }
  static std::string Text(int number) {
    char text[kMessageBufferSize];
    GetMessage(text, number);
    return text;
  }
};

TEST_F(Command, HelpAndVersion) {
  const ProgramResult help = RunProgram({kCommand, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: wirerev"), std::string::npos);
  const ProgramResult version = RunProgram({kCommand, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "wirerev 7.27\n");
}

TEST_F(Command, MissingInputFailsCleanlyInBothModes) {
  const std::string dir = test::TempDir();
  const std::string post = test::WriteFile(dir, "wire.pst", "# a post\n");
  const std::vector<std::vector<std::string>> modes = {
      {kCommand, dir + "/missing.nc", dir + "/out.nci", post},
      {kCommand, "--plugin", kModule, dir + "/missing.nc", dir + "/out.nci", post},
  };
  for (const auto& args : modes) {
    SCOPED_TRACE(args[1]);
    const ProgramResult r = RunProgram(args, {"WIREREV_MEMCHECK=1"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(Text(10200) + dir + "/missing.nc\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("memory still held"), std::string::npos) << r.err;
  }
}

TEST_F(Command, UnwritableOutputFails) {
  const std::string dir = test::TempDir();
  const std::string nc = test::WriteFile(dir, "part.nc", "%\nO1000\nM30\n%\n");
  const std::string post = test::WriteFile(dir, "wire.pst", "# a post\n");
  ASSERT_EQ(mkdir((dir + "/out.nci").c_str(), 0700), 0);
  const ProgramResult r = RunCommand({nc, dir + "/out.nci", post}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Text(10068)), std::string::npos) << r.err;
}

TEST_F(Command, NormalRunWritesTheOutputAndHoldsNoMemory) {
  const std::string dir = test::TempDir();
  const std::string nc = test::WriteFile(dir, "part.nc", "%\r\nO1000\r\nM30\r\n%\r\n");
  const std::string post = test::WriteFile(dir, "wire.pst", "# a post\n");
  for (const std::string& mode : {std::string("in-process"), std::string("--plugin")}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {kCommand};
    if (mode == "--plugin") args.insert(args.end(), {"--plugin", kModule});
    args.insert(args.end(), {nc, dir + "/part.nci", post});
    const ProgramResult r = RunProgram(args, {"WIREREV_MEMCHECK=1"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(Text(10014)), std::string::npos) << "the banner names the product";
    EXPECT_EQ(access((dir + "/part.nci").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/wire.err").c_str(), F_OK), 0);
  }
}

TEST_F(Command, ErrorLogStaysBesideThePostAfterAFatalError) {
  const std::string dir = test::TempDir();
  const std::string nc = test::WriteFile(dir, "part.nc", "M30\n");
  const ProgramResult r =
      RunProgram({kCommand, "-e", nc, dir + "/part.nci", dir + "/absent.pst"}, {}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(test::ReadFile(dir + "/absent.err").find(Text(10200) + dir + "/absent.pst"),
            std::string::npos);
  EXPECT_NE(access((dir + "/qx.err").c_str(), F_OK), 0) << "the log was moved";
}

TEST_F(Command, CheckAndDumpCompileAPostAlone) {
  const std::string shipped = WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst";
  const ProgramResult check = RunCommand({"--check", shipped});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("variables,"), std::string::npos) << check.out;

  const std::string dir = test::TempDir();
  const std::string post = test::WriteFile(dir, "small.pst",
                                           "fs 1 4.3\n"
                                           "fmt \"@X\" 1 x\n"
                                           "sgreeting \"Hello\"\n"
                                           "pmove\n"
                                           "  if x > 1, sgreeting, x\n");
  const ProgramResult dump = RunCommand({"--dump", post});
  EXPECT_EQ(dump.status, 0) << dump.err;
  // The string with its value, the postblock, and its postline as tokens: the if, the condition
  // on bool____result, then the two items.
  for (const char* expected :
       {"sgreeting", "\"Hello\"", "pmove", "if op:102:LOCAL num:100:bool____result",
        "str:35:sgreeting num:0:x ;"}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(dump.out.find(expected), std::string::npos) << dump.out;
  }

  const std::string broken = test::WriteFile(dir, "broken.pst", "fs 1 4.3\n\nfmt X 40 x\n");
  const ProgramResult bad = RunCommand({"--check", broken});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(Text(10100)), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find(Text(10158) + "   3"), std::string::npos) << "the post line" << bad.err;
  EXPECT_EQ(bad.err.find("memory still held"), std::string::npos) << bad.err;
}

TEST_F(Command, ModuleExportsOnlyItsEntry) {
  const ProgramResult r = RunProgram({"nm", "-D", "--defined-only", kModule});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> functions;
  size_t start = 0;
  while (start < r.out.size()) {
    const size_t end = r.out.find('\n', start);
    const std::string line = r.out.substr(start, end - start);
    // "address T name": text symbols are the module's functions.
    if (line.size() > 19 && (line[17] == 'T' || line[17] == 'W'))
      functions.push_back(line.substr(19));
    start = end == std::string::npos ? r.out.size() : end + 1;
  }
  EXPECT_EQ(functions, std::vector<std::string>{"m_main"});
}

}  // namespace
}  // namespace wirerev
