// The console host's HostRunCommand as the module calls it: each quoted word arrives whole, the
// program is found along PATH, and nothing is ever run through a shell.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/command_words.h"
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

}  // namespace
}  // namespace wirerev
