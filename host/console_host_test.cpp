// The console host's HostRunCommand as the module calls it (each quoted word arrives whole, found
// along PATH, never run through a shell) and its progress line on a terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/command_words.h"
#include "progress_line.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using RunCommandFn = void (*)(const char*, int, int, int);

TEST(ConsoleHostRunCommand, StartsTheProgramWithEachWordWholeAndNeverThroughAShell) {
  void* host = dlopen(WIREREV_BIN_DIR "/libwirerev-host.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(host, nullptr) << dlerror();
  auto run = reinterpret_cast<RunCommandFn>(dlsym(host, "HostRunCommand"));
  ASSERT_NE(run, nullptr);

  const std::string dir = test::TempDir();
  // Writes each of its arguments on a line of its own.
  const std::string recorder = test::WriteFile(
      dir, "recorder", "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" + dir + "/args'\n");
  ASSERT_EQ(chmod(recorder.c_str(), 0755), 0);
  const std::string mark = dir + "/ran";
  const std::string plain = test::WriteFile(dir, "plain.nci", "touch '" + mark + "'\n");
  ASSERT_EQ(chmod(plain.c_str(), 0755), 0);
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

  struct Case {
    std::string line;
    std::string args;  // what the recorder wrote, or "" when it must not have run
    bool marks;
  };
  const Case cases[] = {
      {"recorder -w " + QuoteCommandWord(dir + "/a \"b\" \\c.nci"),
       "-w\n" + dir + "/a \"b\" \\c.nci\n", false},
      {"recorder " + QuoteCommandWord("x;touch " + mark), "x;touch " + mark + "\n", false},
      // The NCI file itself, executable but no program: refused, not handed to sh.
      {QuoteCommandWord(plain), "", false},
      {"plain.nci", "", false},
      {"no-such-editor-for-wirerev " + QuoteCommandWord(plain), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::remove((dir + "/args").c_str());
    std::remove(mark.c_str());
    run(c.line.c_str(), 0, 0, 0);
    EXPECT_EQ(access((dir + "/args").c_str(), F_OK) == 0 ? test::ReadFile(dir + "/args") : "",
              c.args);
    EXPECT_EQ(access(mark.c_str(), F_OK) == 0, c.marks);
  }
  setenv("PATH", savedPath.c_str(), 1);
  dlclose(host);
}

TEST(ConsoleHostProgress, TheLineNamesTheProgramItsShareItsRateAndTheTime) {
  struct Case {
    const char* name;
    long lines;
    long long read, total;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {"/work/nc/punch_die_2x.nc", 36'000, 420, 1000, 3.0,
       "punch_die_2x.nc  42%  12,000 lines/s  0:03"},
      {"part.nc", 0, 0, 1000, 0.0, "part.nc  0%  0 lines/s  0:00"},
      // At the very start no rate is made up from a few lines in no time.
      {"part.nc", 500, 10, 1000, 0.01, "part.nc  1%  0 lines/s  0:00"},
      {"part.nc", 1'234'567, 1000, 1000, 1.0, "part.nc  100%  1,234,567 lines/s  0:01"},
      // Read ahead of a size taken before: never more than all of it.
      {"part.nc", 10, 1200, 1000, 1.0, "part.nc  100%  10 lines/s  0:01"},
      // Size unknown (a pipe) or position unknown: no share.
      {"part.nc", 999, 500, -1, 1.0, "part.nc  999 lines/s  0:01"},
      {"part.nc", 999, -1, 1000, 1.0, "part.nc  999 lines/s  0:01"},
      {"", 100, 1, 2, 61.5, "NC program  50%  1 lines/s  1:01"},
      {nullptr, 7200, 1, 2, 3725.0, "NC program  50%  1 lines/s  1:02:05"},
      {"a/b/", 100, 0, 1, 100.0, "NC program  0%  1 lines/s  1:40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ProgressLine(c.name, c.lines, c.read, c.total, c.seconds), c.line);
  }
  // Within a terminal's width: a long name shortened in its middle, the numbers kept; a terminal
  // too narrow even for them gets the line cut.
  struct Narrow {
    size_t width;
    const char* line;
  };
  const Narrow narrow[] = {
      {0, "a_long_name_of_a_die_plate.nc  42%  12,000 lines/s  0:03"},
      {57, "a_long_name_of_a_die_plate.nc  42%  12,000 lines/s  0:03"},
      {56, "a_long_name_..._die_plate.nc  42%  12,000 lines/s  0:03"},
      {40, "a_lo...te.nc  42%  12,000 lines/s  0:03"},
      {30, "a_long_name_of_a_die_plate.nc"},
  };
  for (const Narrow& n : narrow) {
    SCOPED_TRACE(n.width);
    const std::string line =
        ProgressLine("/nc/a_long_name_of_a_die_plate.nc", 36'000, 42, 100, 3.0, n.width);
    EXPECT_EQ(line, n.line);
    if (n.width > 0) {
      EXPECT_LT(line.size(), n.width);
    }
  }
  EXPECT_EQ(GroupedCount(999), "999");
  EXPECT_EQ(GroupedCount(1000), "1,000");
  EXPECT_EQ(GroupedCount(-5), "0");
}

// What the console host writes on standard error while `calls` runs.
template <typename Calls>
std::string StandardErrorOf(Calls calls) {
  const std::string path = test::TempDir() + "/stderr";
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* file = std::fopen(path.c_str(), "wb");
  dup2(fileno(file), 2);
  calls();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(file);
  return test::ReadFile(path);
}

TEST(ConsoleHostProgress, DrawnInPlaceOnATerminalOnlyAndClearedBeforeOtherText) {
  void* host = dlopen(WIREREV_BIN_DIR "/libwirerev-host.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(host, nullptr) << dlerror();
  using ProgressFn = int (*)(const char*, long, long long, long long);
  using PrintfFn = int (*)(const char*, ...);
  using SetFn = void (*)(int);
  using VoidFn = void (*)();
  auto progress = reinterpret_cast<ProgressFn>(dlsym(host, "HostProgress"));
  auto print = reinterpret_cast<PrintfFn>(dlsym(host, "HostPrintf"));
  auto terminal = reinterpret_cast<SetFn>(dlsym(host, "WirerevProgressTerminal"));
  auto end = reinterpret_cast<VoidFn>(dlsym(host, "WirerevEndProgress"));
  auto clearText = reinterpret_cast<VoidFn>(dlsym(host, "HostClearText"));
  ASSERT_TRUE(progress && print && terminal && end && clearText);

  struct Case {
    int terminal;
    bool drawn;
    std::string shown;
  };
  const Case cases[] = {
      // Off a terminal the host declines, so the module shows its marks as ever.
      {0, false, "Processing with post wire....\n"},
      // On one the header keeps its line, the progress line is drawn over itself and cleared
      // before the next text and at the end.
      {1, true,
       "Processing with post wire\n\rpart.nc  50%  0 lines/s  0:00\033[K"
       "\rpart.nc  75%  0 lines/s  0:00\033[K\r\033[Kdone\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    terminal(c.terminal);
    const std::string shown = StandardErrorOf([&] {
      clearText();
      end();
      print("Processing with post wire");
      const int drawn = progress("/tmp/part.nc", 10, 50, 100);
      EXPECT_EQ(drawn != 0, c.drawn);
      if (drawn == 0) print("....\n");
      progress("/tmp/part.nc", 20, 75, 100);
      if (drawn != 0) print("done\n");
      end();
    });
    EXPECT_EQ(shown, c.shown);
  }
  // Cleared at the end of a run with nothing after it.
  terminal(1);
  EXPECT_EQ(StandardErrorOf([&] {
              progress("part.nc", 1, 1, 1);
              end();
              end();
            }),
            "\rpart.nc  100%  0 lines/s  0:00\033[K\r\033[K");
  terminal(-1);
  dlclose(host);
}

}  // namespace
}  // namespace wirerev
