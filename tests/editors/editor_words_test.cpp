// The word lists of the editor grammars: the shipped ones are those the compiler's tables give, a
// list that is behind is found and named with the command that updates it, and an update makes it
// current again without touching the rest of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

const std::string kTool = WIREREV_BIN_DIR "/wirerev_editor_words";
const std::string kGrammar = WIREREV_SOURCE_DIR "/editors/wirerev-post.tmLanguage.json";
const std::string kVimSyntax = WIREREV_SOURCE_DIR "/editors/vim/syntax/wirerevpost.vim";
constexpr const char* kUpdateHint = "cmake --build --preset default --target editor-words";

test::ProgramResult Tool(const std::vector<std::string>& args) {
  std::vector<std::string> command = {kTool};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunProgram(command);
}

// `text` with the first occurrence of `from` replaced by `to`; the test fails when it is absent.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(EditorWords, ShippedListsAreTheCompilersWords) {
  const test::ProgramResult result = Tool({"--check", kGrammar, kVimSyntax});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// A list left behind by a change of the tables: a function word missing, a new predefined variable
// not yet listed, the word of a postline renamed. Each is found, and the update writes the
// shipped file back byte for byte.
TEST(EditorWords, StaleListIsNamedAndUpdated) {
  struct Case {
    const char* name;
    const std::string& shipped;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"grammar.tmLanguage.json", kGrammar, "|atan2|", "|"},
      {"grammar.tmLanguage.json", kGrammar, "|gcode|", "|gcode|gcode_new|"},
      {"grammar.tmLanguage.json", kGrammar, "(else\\\\b|", "(otherwise\\\\b|"},
      {"wirerevpost.vim", kVimSyntax, "\\|atan2", ""},
      {"wirerevpost.vim", kVimSyntax, " gcode ", " gcode gcode_new "},
      {"wirerevpost.vim", kVimSyntax, "\"\\<else\\>\"", "\"\\<otherwise\\>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.from);
    const std::string shipped = test::ReadFile(c.shipped);
    const std::string stale = Replaced(shipped, c.from, c.to);
    const std::string path = test::WriteFile(test::TempDir(), c.name, stale);

    const test::ProgramResult check = Tool({"--check", path});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find(path + ": the word lists differ"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(kUpdateHint), std::string::npos) << check.err;
    EXPECT_EQ(test::ReadFile(path), stale) << "a check writes nothing";

    const test::ProgramResult update = Tool({path});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(test::ReadFile(path), shipped);
    EXPECT_EQ(Tool({"--check", path}).status, 0);
  }
}

// Text outside the lists is the writer's: an update keeps it as it is, beside a list it rewrites.
TEST(EditorWords, UpdateKeepsEverythingOutsideTheLists) {
  const std::string shipped = test::ReadFile(kVimSyntax);
  std::string edited = Replaced(shipped, "hi def link wirerevpostNumber Number",
                                "hi def link wirerevpostNumber Float");
  edited = Replaced(edited, " gcode ", " ");
  const std::string path = test::WriteFile(test::TempDir(), "edited.vim", edited);
  ASSERT_EQ(Tool({path}).status, 0);
  EXPECT_EQ(test::ReadFile(path), Replaced(shipped, "hi def link wirerevpostNumber Number",
                                           "hi def link wirerevpostNumber Float"));
}

// What the tool cannot place is an error of its own (status 2), never a silent pass, and the file
// stays as it was.
TEST(EditorWords, FilesItCannotPlaceAreRefused) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"unknown.vim", "\" @generated no-such-list\n\" @end-generated\n",
       "line 1: no list is called 'no-such-list'"},
      {"unended.vim", "\" @generated functions\nsyn match x \"y\"\n",
       "line 1: the list 'functions' has no @end-generated line"},
      {"last.json", "{\n  \"comment\": \"@generated functions\"",
       "line 2: the list 'functions' has no line after it"},
      {"nolists.json", "{ \"name\": \"x\" }\n", "holds no list"},
      {"grammar.txt", "@generated functions\n", "neither a TextMate grammar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::WriteFile(test::TempDir(), c.name, c.text);
    for (const bool check : {true, false}) {
      const test::ProgramResult result = check ? Tool({"--check", path}) : Tool({path});
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.err.find(path + ": " + c.error), std::string::npos) << result.err;
      EXPECT_EQ(test::ReadFile(path), c.text);
    }
  }
}

}  // namespace
}  // namespace wirerev
