// Tests of the command-line quoting, its splitting, the program search and the start without sh.
#include "base/command_words.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace wirerev {
namespace {

// Checks the splitting and quoting by tables of lines and words, and the program search and start
// against small files written to a temporary folder. The search test replaces PATH for the whole
// process and puts a value back before it starts its tool. Starting is checked from both sides: a
// script with an interpreter line hands back its exit status, and a plain text file is refused.
TEST(CommandWordsTest, SplitsAtBlanksOutsideQuotesAndHonoursTheEscapesInside) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"vi part.nci", {"vi", "part.nci"}},
      {"  code\t-w  \"a b.nci\" ", {"code", "-w", "a b.nci"}},
      {"ed \"\"", {"ed", ""}},
      {"ed \"a \\\"b\\\" c\"", {"ed", "a \"b\" c"}},
      {"ed \"C:\\\\x\\\\\"", {"ed", "C:\\x\\"}},
      {"ed \"a\\b\"", {"ed", "a\\b"}},                // no escape before an ordinary character
      {"C:\\ed\\ed.exe x", {"C:\\ed\\ed.exe", "x"}},  // a backslash outside quotes is a character
      {"ed a\"b c\"d", {"ed", "ab cd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.words);
  }
}

// The words cover the cases where quoting could break: empty, blanks, quotes, and backslashes at
// the end, where an unescaped one would swallow the closing quote. A count of three fails if a
// word is split or an empty one vanishes.
TEST(CommandWordsTest, AQuotedWordSplitsBackWholeWhateverItHolds) {
  const char* const words[] = {"",      "plain.nci", "a b",   "\"",      "\\",   "\\\"",
                               "end\\", "a\"b\"c",   "\t x ", "C:\\j\\", "x\\\\"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    const std::string line = "editor -w " + QuoteCommandWord(word);
    const std::vector<std::string> split = SplitCommandLine(line.c_str());
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0], "editor");
    EXPECT_EQ(split[2], word);
  }
  // The round trip alone would accept other escapings, so the exact form is pinned as well: a"b\c
  // gains two backslashes and the outer quotes.
  EXPECT_EQ(QuoteCommandWord("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

TEST(CommandWordsTest, FindsOnlyExecutableRegularFilesAlongThePath) {
  const std::string dir = test::TempDir();
  const std::string tool = test::WriteFile(dir, "tool", "#!/bin/sh\nexit 3\n");
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  test::WriteFile(dir, "notexec", "#!/bin/sh\n");
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // A missing folder and an empty entry come first, so the search must pass over both to reach
  // `dir`.
  setenv("PATH", ("/nonexistent::" + dir).c_str(), 1);
  struct Case {
    const char* program;
    bool found;
    std::string path;
  };
  const Case cases[] = {
      {"tool", true, dir + "/tool"}, {"notexec", false, ""}, {"folder", false, ""},
      {"missing", false, ""},        {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // A failed search must also clear what the caller's string held before.
    std::string path = "stale";
    EXPECT_EQ(FindProgram(c.program, path), c.found);
    EXPECT_EQ(path, c.path);
  }
  std::string path;
  EXPECT_TRUE(FindProgram(tool.c_str(), path)) << "a name with a slash is taken as it is";
  EXPECT_EQ(path, tool);
  {
    // The current folder is searched only when PATH names it.
    const test::InDir here(dir);
    // `tool` lies in the current folder now, yet an empty entry must not find it.
    setenv("PATH", "/nonexistent::", 1);
    EXPECT_FALSE(FindProgram("tool", path));
    setenv("PATH", ".", 1);
    EXPECT_TRUE(FindProgram("tool", path));
    EXPECT_EQ(path, "./tool");
  }
  setenv("PATH", savedPath.c_str(), 1);
  std::string argument = tool;
  char* argv[] = {argument.data(), nullptr};
  int status = 0;
  EXPECT_TRUE(SpawnAndWait(tool.c_str(), argv, status));
  // Exit status 3 differs from both the initial 0 and the -1 of a failed start, so it can only
  // come from the script.
  EXPECT_EQ(status, 3);
}

TEST(CommandWordsTest, AFileThatIsNoProgramIsNotStarted) {
  const std::string dir = test::TempDir();
  const std::string mark = dir + "/ran";
  // With no interpreter line the system refuses to execute this file, while a shell would run it
  // as a script and create `mark`.
  const std::string plain = test::WriteFile(dir, "plain", "touch '" + mark + "'\n");
  ASSERT_EQ(chmod(plain.c_str(), 0755), 0);
  char* argv[] = {const_cast<char*>(plain.c_str()), nullptr};
  int status = 0;
  EXPECT_FALSE(SpawnAndWait(plain.c_str(), argv, status));
  EXPECT_EQ(status, -1);
  EXPECT_NE(access(mark.c_str(), F_OK), 0) << "nothing handed the file to sh";
}

}  // namespace
}  // namespace wirerev
