// The wirerev command as a user runs it: exit status, messages and memory, in both modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// Starts the wirerev command as a separate process, working by itself or, with --plugin, through
// the module, and checks its exit status, its output and the files it leaves. SetUp loads the
// messages from the module into the test process, so Text can look up the wording expected from
// the child by number; it must not be called before that load. RunProgram and RunCommand return
// the status and captured text, while RunLimited forks by itself because it must change the
// child's limits and signals before the command starts.
class Command : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    // A fatal assertion in SetUp keeps the test body from running, so no test looks up messages
    // that failed to load.
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(kModule.c_str()); }));
  }
  static std::string Text(int number) { return test::MessageText(number); }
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
    // The second argument is the missing path in the first mode and --plugin in the second, which
    // is enough to tell them apart.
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
  // A folder at the output path cannot be opened for writing even by root, whom file permissions
  // would not stop.
  ASSERT_EQ(mkdir((dir + "/out.nci").c_str(), 0700), 0);
  const ProgramResult r = RunCommand({nc, dir + "/out.nci", post}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Text(10068)), std::string::npos) << r.err;
}

// The command in a child whose files may grow to `limit` bytes (0: no limit), with SIGXFSZ
// ignored, so that a write past the limit fails as on a full disk. Messages go to `err`.
int RunLimited(const std::vector<std::string>& args, rlim_t limit, const std::string& err) {
  const pid_t child = fork();
  if (child == 0) {
    if (limit != 0) {
      const rlimit size{limit, limit};
      // Resource limits survive execv, so setting them in the child binds the command and leaves
      // the test process unlimited.
      setrlimit(RLIMIT_FSIZE, &size);
    }
    // An ignored signal stays ignored across execv, while a handler would be reset. By default
    // SIGXFSZ would kill the command at the limit before it could report anything.
    std::signal(SIGXFSZ, SIG_IGN);
    const int in = open("/dev/null", O_RDONLY);
    // The size limit applies to each file the child writes, this log too: under the limit of 1000
    // bytes, longer messages would be cut off.
    const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With /dev/null as standard input, a command that asks something gets an end of input instead
    // of waiting for the terminal.
    dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kCommand.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output that fork
    // copied from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal becomes 128 plus its number, so a crash with SIGSEGV (11) gives 139 and
  // cannot pass for the status 1 of a reported failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A case runs out of room through limit or through fullDevice, not both. Whether it must fail is
// not stored here but worked out from the size of the unlimited output.
struct WriteFailure {
  const char* what;
  const char* program;  // "big": far more NCI than one buffer holds; "small": less
  rlim_t limit;         // largest file size allowed; 0 for none
  bool fullDevice;      // the NCI output is a node of /dev/full
  bool plugin;
};

TEST_F(Command, AFailedWriteOfTheNciOutputEndsTheRunWithItsName) {
  const std::string dir = test::TempDir();
  const std::string post = WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst";
  std::string big = "%\nO1000\nN10 G90 G92 X0 Y0\nN20 M60\n";
  // X alternates between 1 and 2 so that each of the 8000 blocks is a real move.
  for (int i = 0; i < 4000; ++i) big += "G01 X1.\nX2.\n";
  big += "M30\n%\n";
  const std::string programs[] = {test::WriteFile(dir, "big.nc", big),
                                  WIREREV_SOURCE_DIR "/examples/nc/punch_die_2x.nc"};
  // What each writes without a limit.
  std::string whole[2];
  for (int p = 0; p < 2; ++p) {
    const std::string nci = dir + "/whole" + std::to_string(p) + ".nci";
    // The unlimited output is the reference: its size decides which cases must fail, and its text
    // is what a cut output is compared with.
    ASSERT_EQ(RunLimited({"-q", programs[p], nci, post}, 0, dir + "/whole.err"), 0);
    whole[p] = test::ReadFile(nci);
  }
  // The cases depend on these sizes: big must be well past 100000 bytes for that limit to strike
  // before the end, and small must stay short enough to be written at the close.
  ASSERT_GT(whole[0].size(), 200000u);
  ASSERT_LT(whole[1].size(), 20000u);

  const WriteFailure cases[] = {
      {"a write in the middle of the run", "big", 100000, false, false},
      {"the same through the module", "big", 100000, false, true},
      {"the last write, at the close", "small", 1000, false, false},
      {"a full disk from the first write", "big", 0, true, false},
      {"a full disk at the close", "small", 0, true, true},
      {"a limit the output stays within", "big", 1000000, false, false},
  };
  int n = 0;
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const int p = std::string(c.program) == "big" ? 0 : 1;
    const std::string nci = dir + "/out" + std::to_string(++n) + ".nci";
    // The node lies at the output path itself, so the command opens it like an ordinary file and
    // the message can be checked for that name. The skip leaves the whole test, so the cases after
    // it do not run either.
    if (c.fullDevice && mknod(nci.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
      GTEST_SKIP() << "no device node can be made here (not root)";
    }
    std::vector<std::string> args = {"-q", programs[p], nci, post};
    // RunLimited puts the command itself in front, so the option and its module path go before all
    // other arguments.
    if (c.plugin) args.insert(args.begin(), {"--plugin", kModule});
    const std::string err = dir + "/out.err";
    const int status = RunLimited(args, c.limit, err);
    const std::string messages = test::ReadFile(err);
    // An output exactly as long as the limit still fits. A limit of 0 must come with fullDevice:
    // RunLimited takes 0 as no limit, but this comparison would expect a failure.
    const bool fails = c.fullDevice || c.limit < whole[p].size();
    if (!fails) {
      EXPECT_EQ(status, 0) << messages;
      EXPECT_EQ(test::ReadFile(nci), whole[p]);
      continue;
    }
    EXPECT_EQ(status, 1) << messages;
    const size_t at = messages.find(Text(10477));
    ASSERT_NE(at, std::string::npos) << messages;
    // Searching on from one past the first hit catches a second report, for example from the close
    // after a failed write.
    EXPECT_EQ(messages.find(Text(10477), at + 1), std::string::npos) << "reported once";
    EXPECT_EQ(messages.substr(at + Text(10477).size(), nci.size() + 1), nci + "\n") << messages;
    // The device keeps nothing and reads back as endless zero bytes, so only regular files are
    // compared.
    if (!c.fullDevice) {
      // What reached the disk is the start of the whole output, as far as the limit allows.
      EXPECT_EQ(test::ReadFile(nci), whole[p].substr(0, c.limit));
    }
  }
}

TEST_F(Command, NormalRunWritesTheOutputAndHoldsNoMemory) {
  const std::string dir = test::TempDir();
  // The program has CR LF line ends, which must be accepted in both modes.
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
    // Without -e no error log may be left beside the post, where wire.pst would give wire.err.
    EXPECT_NE(access((dir + "/wire.err").c_str(), F_OK), 0);
  }
}

TEST_F(Command, ErrorLogStaysBesideThePostAfterAFatalError) {
  const std::string dir = test::TempDir();
  const std::string nc = test::WriteFile(dir, "part.nc", "M30\n");
  const ProgramResult r =
      RunProgram({kCommand, "-e", nc, dir + "/part.nci", dir + "/absent.pst"}, {}, dir);
  EXPECT_EQ(r.status, 1);
  // The log takes the name of the post with .err for its extension, absent.pst giving absent.err,
  // even though that post could not be opened.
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
    // For a last line without a line end, the count reaches past the text and substr stops at its
    // end. In a line such as "0000000000001139 T m_main" the address fills 16 columns, which puts
    // the type letter at index 17 and the name at 19.
    const std::string line = r.out.substr(start, end - start);
    // "address T name": text symbols are the module's functions.
    if (line.size() > 19 && (line[17] == 'T' || line[17] == 'W'))
      functions.push_back(line.substr(19));
    start = end == std::string::npos ? r.out.size() : end + 1;
  }
  // The whole list is compared, so one more exported function fails the test just as a missing
  // m_main does. Weak symbols are collected too, which catches exported inline functions and
  // templates.
  EXPECT_EQ(functions, std::vector<std::string>{"m_main"});
}

}  // namespace
}  // namespace wirerev
