// The command on a terminal, as a user sits at it: no key waits unless --pause, a number asked
// for again until one is typed, and Ctrl-C at a prompt ending the run with status 130.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/message_ids.h"
#include "base/messages.h"
#include "support/question_post.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

const std::string kCommand = WIREREV_BIN_DIR "/wirerev";
const std::string kModule = WIREREV_BIN_DIR "/wirerev.so";
constexpr int kPatienceMs = 10000;

// The command on a pseudo-terminal of its own: its standard input, output and error, and its
// controlling terminal, so that Ctrl-C typed there is the SIGINT a user's Ctrl-C is.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& args, const std::string& dir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slaveName = ptsname(master_);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master_);
      putenv(const_cast<char*>("WIREREV_MEMCHECK=1"));
      std::vector<char*> argv = {const_cast<char*>(kCommand.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (child_ > 0 && status_ < 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads the screen until `text` appears after what the last wait found; false after the
  // patience runs out.
  bool WaitFor(const std::string& text) {
    const auto deadline = Now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
      const size_t found = screen_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      if (!ReadUntil(deadline)) return false;
    }
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Whether the command still runs after `ms` milliseconds, reading what it shows meanwhile.
  bool StillRunsAfter(int ms) {
    ReadUntil(Now() + std::chrono::milliseconds(ms));
    return waitpid(child_, &raw_, WNOHANG) == 0;
  }

  // The exit status once the command has ended (128 + the signal when one ended it), or -1 when
  // it is still running after the patience runs out.
  int Finish() {
    const auto deadline = Now() + std::chrono::milliseconds(kPatienceMs);
    while (status_ < 0 && Now() < deadline) {
      const pid_t done = waitpid(child_, &raw_, WNOHANG);
      if (done == child_) {
        status_ = WIFEXITED(raw_) ? WEXITSTATUS(raw_) : 128 + WTERMSIG(raw_);
        while (ReadUntil(Now() + std::chrono::milliseconds(50))) {
        }
        break;
      }
      ReadUntil(Now() + std::chrono::milliseconds(50));
    }
    return status_;
  }

  const std::string& Screen() const { return screen_; }

 private:
  using Clock = std::chrono::steady_clock;
  static Clock::time_point Now() { return Clock::now(); }

  // Reads what the terminal shows until something came or the deadline passed; false for none.
  bool ReadUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Now());
    pollfd fd = {master_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) {
      std::this_thread::sleep_until(deadline);  // the command closed the terminal
      return false;
    }
    screen_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  int raw_ = 0;
  int status_ = -1;
  std::string screen_;
  size_t seen_ = 0;
};

class CliTerminal : public test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_FALSE(test::Aborts([] { LoadMessageFile(kModule.c_str()); }));
    dir_ = test::TempDir();
    nc_ = test::WriteFile(dir_, "part.nc", "%\nO1000\nM30\n%\n");
    post_ = test::WriteFile(dir_, "ask.pst", test::kQuestionPost);
  }
  void TearDown() override {
    ReleaseMessages();
    HostTest::TearDown();
  }
  static std::string Text(int number) { return test::MessageText(number); }
  std::string dir_, nc_, post_;
};

TEST_F(CliTerminal, AnErrorDoesNotWaitForEnterUnlessPaused) {
  Terminal plain({nc_, "o.nci", "missing.pst"}, dir_);
  EXPECT_EQ(plain.Finish(), 1) << plain.Screen();
  EXPECT_NE(plain.Screen().find(Text(kMsgCannotOpenInput)), std::string::npos) << plain.Screen();
  EXPECT_EQ(plain.Screen().find("[Enter]"), std::string::npos) << plain.Screen();

  Terminal paused({"--pause", nc_, "o.nci", "missing.pst"}, dir_);
  ASSERT_TRUE(paused.WaitFor("[Enter]")) << paused.Screen();
  EXPECT_TRUE(paused.StillRunsAfter(300)) << "it waits for the key";
  paused.Type("\r");
  EXPECT_EQ(paused.Finish(), 1) << paused.Screen();
}

TEST_F(CliTerminal, ANumberIsAskedForAgainUntilOneIsTyped) {
  Terminal t({"-q", nc_, "o.nci", post_}, dir_);
  ASSERT_TRUE(t.WaitFor("Wire diameter D0.250?")) << t.Screen();
  t.Type("abc\r");
  ASSERT_TRUE(t.WaitFor("\"abc\" is not a number. Type a number, or Enter to keep the value shown"))
      << t.Screen();
  t.Type("\r");  // keeps the value shown
  ASSERT_TRUE(t.WaitFor("Feed?")) << t.Screen();
  t.Type("\r");  // nothing shown, nothing kept
  ASSERT_TRUE(t.WaitFor("Type a number: ")) << t.Screen();
  t.Type("\x04");  // the end of input: asked again as well
  ASSERT_TRUE(t.WaitFor("Type a number: ")) << t.Screen();
  t.Type("2.5\r");
  EXPECT_EQ(t.Finish(), 0) << t.Screen();
  EXPECT_TRUE(test::ReadFile(dir_ + "/o.nci").starts_with("WDD.25F2.5\r\n"))
      << test::ReadFile(dir_ + "/o.nci");
}

// A long run: on a terminal one line, drawn again in place, tells how far it is and is cleared at
// the end; with standard error a file the marks stay as they were, and the NCI is the same.
TEST_F(CliTerminal, ALongRunShowsItsProgressInPlaceOnATerminalOnly) {
  std::string program = "%\nO1000\nG90 G92 X0 Y0\n";
  for (int i = 0; i < 120'000; ++i) {
    program += "G01 X" + std::to_string(i % 100) + ". Y" + std::to_string(i / 100 % 100) + ".\n";
  }
  program += "M30\n%\n";
  test::WriteFile(dir_, "long.nc", program);
  const std::string post = WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst";

  Terminal t({"-q", "long.nc", "tty.nci", post}, dir_);
  EXPECT_EQ(t.Finish(), 0) << t.Screen();
  const std::string& screen = t.Screen();
  EXPECT_NE(screen.find("Processing with post fanuc_wire2x\r\n\rlong.nc  "), std::string::npos)
      << screen;
  size_t drawn = 0;
  size_t last = 0;
  for (size_t at = 0; (at = screen.find("\rlong.nc  ", at)) != std::string::npos; ++at) {
    ++drawn;
    last = at;
  }
  EXPECT_GE(drawn, 2u) << "drawn again as the run goes on";
  const std::string tail = screen.substr(last);
  EXPECT_NE(tail.find("% "), std::string::npos) << tail;
  EXPECT_NE(tail.find(" lines/s  0:0"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\033[K\r\033[K"), std::string::npos) << "cleared at the end: " << tail;
  EXPECT_EQ(screen.find("fanuc_wire2x."), std::string::npos) << "no marks on a terminal";

  const std::string command = "cd '" + dir_ + "' && " + kCommand + " -q long.nc file.nci '" + post +
                              "' 2> errors.txt < /dev/null > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string errors = test::ReadFile(dir_ + "/errors.txt");
  EXPECT_NE(errors.find("Processing with post fanuc_wire2x..."), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\r'), std::string::npos) << errors;
  EXPECT_EQ(errors.find("lines/s"), std::string::npos) << errors;
  EXPECT_EQ(test::ReadFile(dir_ + "/tty.nci"), test::ReadFile(dir_ + "/file.nci"));
}

// The trace's account on the terminal of the progress line: the line is cleared before each
// account, which starts a line of its own.
TEST_F(CliTerminal, TheTraceOnATerminalStartsEachAccountOnALineOfItsOwn) {
  std::string program = "%\nO1000\nG90 G92 X0 Y0\n";
  for (int i = 0; i < 2'000; ++i) program += "G01 X" + std::to_string(i % 100) + ".\n";
  program += "M30\n%\n";
  test::WriteFile(dir_, "long.nc", program);
  const std::string post = WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst";
  Terminal t({"trace", "-q", "--lines", "2002-", "long.nc", post}, dir_);
  EXPECT_EQ(t.Finish(), 0) << t.Screen();
  const std::string& screen = t.Screen();
  ASSERT_NE(screen.find("\rlong.nc  "), std::string::npos) << "the progress line is drawn";
  for (const char* header : {"  2002  G01 X98.", "  2003  G01 X99.", "  2004  M30"}) {
    SCOPED_TRACE(header);
    const size_t at = screen.find(header);
    ASSERT_NE(at, std::string::npos) << screen.substr(screen.size() - 2000);
    const std::string before = screen.substr(at - std::min<size_t>(at, 4), std::min<size_t>(at, 4));
    EXPECT_TRUE(before.ends_with("\n") || before.ends_with("\r\033[K")) << before;
  }
}

TEST_F(CliTerminal, CtrlCAtAPromptEndsTheRunWith130) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string prompt;
    std::string typed;  // before Ctrl-C
  };
  const Case cases[] = {
      {"a question", {nc_, "o.nci", post_}, "Wire diameter D0.250?", ""},
      {"a question, half answered", {nc_, "o.nci", post_}, "Wire diameter D0.250?", "0.3"},
      {"a question asked again", {nc_, "o.nci", post_}, "Wire diameter D0.250?", "x\r"},
      {"the post's name", {nc_, "o.nci"}, Text(kMsgAskPostFileName), ""},
      {"the NC program's name", {}, Text(kMsgAskNcFileName), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t(c.args, dir_);
    ASSERT_TRUE(t.WaitFor(c.prompt)) << t.Screen();
    if (!c.typed.empty()) t.Type(c.typed);
    if (c.typed.ends_with("\r")) {
      ASSERT_TRUE(t.WaitFor("Type a number")) << t.Screen();
    }
    t.Type("\x03");
    EXPECT_EQ(t.Finish(), 130) << t.Screen();
    EXPECT_TRUE(t.Screen().ends_with("\n")) << "the shell's prompt starts a line of its own";
    EXPECT_EQ(t.Screen().find("memory still held"), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Screen().find(Text(kMsgCannotOpenInput)), std::string::npos) << t.Screen();
  }
}

}  // namespace
}  // namespace wirerev
