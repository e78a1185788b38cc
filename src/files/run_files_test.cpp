// Run files: naming from the arguments and the name variables, opening failures, the translation
// table, closing passes with side files, buffers and the error log, and release.
#include "files/run_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

namespace fs = std::filesystem;
using test::gTestHost;

// The three name variables of each kind, as the post sees them.
struct KindVariables {
  // The member order matters, because the table below fills these by position: extension first,
  // then base name, then path.
  StringVariable ext, base, path;
};
// Rows are picked by FileKind value, so their order has to follow the enum, with an empty row for
// the unused slot 0. The suffixes run against intuition: the NC input uses the variables ending in
// nci, and the NCI output uses those ending in nc. Swapping the two rows to make the names match
// would test the wrong variables.
constexpr KindVariables kVariablesOf[kFileKindSlots] = {
    {},
    {kSextnci, kSnamenci, kSpathnci},
    {kSextpst, kSnamepst, kSpathpst},
    {kSextnc, kSnamenc, kSpathnc},
    {kSextsub, kSnamesub, kSpathsub},
    {kSextaux, kSnameaux, kSpathaux},
    {kSextext, kSnameext, kSpathext},
};

std::string Var(StringVariable index) {
  return gPost.strValue[index];
}
void SetVar(StringVariable index, const std::string& text) {
  CopyText(gPost.strValue[index], text);
}

// Covers the named files and the translation table only. Buffer temporaries and the error log have
// streams of their own, so tests that open those check them separately. Slot 0 takes part in the
// loop harmlessly, as its stream starts out null and no test opens it.
bool AnyRunFileOpen() {
  for (const RunFile& file : gFiles.byKind) {
    if (file.stream != nullptr) return true;
  }
  return gFiles.translationTable != nullptr;
}

// Each test works in a fresh current directory, where "qx.err" and "rptrans.tbl" live, with the
// numbered messages loaded and the post tables created.
class RunFilesTest : public test::MessagesAndTablesTest {
 protected:
  // The path is made absolute before the directory change, since a relative one would be resolved
  // against the new current directory afterwards and At would point elsewhere. The fresh run comes
  // last, once the directory is in place.
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    dir_ = fs::absolute(test::TempDir()).string();
    inDir_ = std::make_unique<test::InDir>(dir_);
    test::FreshRunWithTables();
  }

  void TearDown() override {
    // Catches a name source left open by a test that stopped early. A test that closes its own
    // source has to set the pointer to null as well, or the same stream would be closed here a
    // second time.
    if (gFiles.nameSource != nullptr) std::fclose(gFiles.nameSource);
    // Closed in the test's directory, where the relative run files are.
    MessagesAndTablesTest::TearDown();
    inDir_.reset();
  }

  std::string At(const std::string& relative) const { return dir_ + "/" + relative; }
  // Creates missing parent folders first, so a case can name "posts/wire.pst" without preparing
  // "posts". The result is the written file's path, which some tests pass straight on as a buffer
  // name or a symlink target.
  std::string Write(const std::string& relative, const std::string& text = "") const {
    fs::create_directories(fs::path(At(relative)).parent_path());
    return test::WriteFile(dir_, relative, text);
  }

  // OpenInputFiles on the names given, behind a module path as argument 0.
  void OpenInputs(const std::vector<std::string>& names) {
    // The strings are complete before the first pointer is taken. Adding to args_ later could move
    // them and leave argv_ pointing at freed memory. With "module" in front, names[0] is argument
    // 1, and three names give a count of 4. No null pointer ends argv_, so the count is its only
    // bound.
    args_ = {"module"};
    args_.insert(args_.end(), names.begin(), names.end());
    argv_.clear();
    for (std::string& arg : args_) argv_.push_back(arg.data());
    OpenInputFiles(static_cast<int>(argv_.size()), argv_.data());
  }

  // The usual run: an NC input, an NCI output name and a post, all in the test directory.
  void OpenStandardInputs() {
    Write("part1.nc", "G01 X1\n");
    Write("wire.pst", "# post\n");
    // The NCI output is only named at this point. "given.nci" does not exist until OpenOutputFiles
    // creates it, which leaves a test room to change the name variables in between.
    OpenInputs({At("part1.nc"), At("given.nci"), At("wire.pst")});
  }

  // Puts the answers where OpenInputFiles reads names from instead of standard input. The rewind
  // is required: without it reading would begin at the end of the text just written, and C streams
  // need a repositioning or flush between writing and reading. The stream belongs to the test,
  // which closes it, or else TearDown does.
  void AnswerNames(const std::string& text) {
    gFiles.nameSource = std::tmpfile();
    std::fputs(text.c_str(), gFiles.nameSource);
    std::rewind(gFiles.nameSource);
  }

  std::string dir_;
  std::unique_ptr<test::InDir> inDir_;
  // Kept as members, so the strings and the pointers into them stay valid after OpenInputs returns
  // and until the next call replaces them.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

// ---- Naming ---------------------------------------------------------------------------------

TEST_F(RunFilesTest, InputNameFillsTheKindsVariablesAndTakesTheDefaultExtension) {
  struct Case {
    FileKind kind;
    const char* extBefore;  // the kind's extension variable before naming (its default)
    const char* given;
    const char *name, *ext, *base, *path;
  };
  // ".tap" and ".s" are accepted as extensions, but ".long" is not: "a.long" counts as a base name
  // without extension and becomes "a.long.nc". Both slash directions end a path, and so does a
  // drive colon, which makes "D:side.s" split into "D:", "side" and ".s".
  const Case cases[] = {
      {kFileNcInput, ".nc", "part1", "part1.nc", ".nc", "part1", ""},
      {kFileNcInput, ".nc", "part1.tap", "part1.tap", ".tap", "part1", ""},
      {kFileNcInput, ".nc", "/jobs/a/part1.tap", "/jobs/a/part1.tap", ".tap", "part1", "/jobs/a/"},
      {kFileNcInput, ".nc", "a.long", "a.long.nc", ".nc", "a.long", ""},
      {kFilePost, ".pst", "C:\\posts\\wire", "C:\\posts\\wire.pst", ".pst", "wire", "C:\\posts\\"},
      {kFileNciOutput, ".nci", "out/run", "out/run.nci", ".nci", "run", "out/"},
      {kFileSub, ".sub", "D:side.s", "D:side.s", ".s", "side", "D:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const KindVariables& v = kVariablesOf[c.kind];
    // Naming overwrites the extension variable, so the default is put back for each case.
    // Otherwise ".tap", left by the third case, would be added to "a.long" in the fourth.
    SetVar(v.ext, c.extBefore);
    char name[kHostPathSize];
    CopyText(name, c.given);
    NameInputFile(c.kind, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(Var(v.ext), c.ext);
    EXPECT_EQ(Var(v.base), c.base);
    EXPECT_EQ(Var(v.path), c.path);
  }
}

TEST_F(RunFilesTest, ArgumentPositionsFeedTheirKinds) {
  Write("part1.nc");
  Write("wire.pst");
  struct Case {
    std::vector<std::string> extra;  // arguments after the post
    const char *sub, *aux, *ext;
  };
  // The count is 4 plus the number of extra arguments, so these cases run with 4, 5, 7 and 8. A
  // side name without an extension gets its kind's default, as "s1" becomes "s1.sub", while "a1.x"
  // keeps its own. No fresh run separates the cases, so the last one also shows that "s1.sub" from
  // the case before is not carried over.
  const Case cases[] = {
      {{}, "", "", ""},
      {{"s1"}, "s1.sub", "", ""},
      {{"s1", "a1.x", "e1"}, "s1.sub", "a1.x", "e1.ext"},
      {{"s1", "a1", "e1", "more"}, "", "", ""},  // a count of 8 or more ignores positions 4 to 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.size());
    std::vector<std::string> names = {At("part1.nc"), At("given.nci"), At("wire.pst")};
    names.insert(names.end(), c.extra.begin(), c.extra.end());
    OpenInputs(names);
    EXPECT_EQ(std::string(gFiles.byKind[kFileNcInput].name), At("part1.nc"));
    EXPECT_EQ(std::string(gFiles.byKind[kFileNciOutput].name), At("given.nci"));
    EXPECT_EQ(std::string(gFiles.byKind[kFilePost].name), At("wire.pst"));
    EXPECT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
    EXPECT_NE(gFiles.byKind[kFilePost].stream, nullptr);
    EXPECT_STREQ(gFiles.byKind[kFileSub].name, c.sub);
    EXPECT_STREQ(gFiles.byKind[kFileAux].name, c.aux);
    EXPECT_STREQ(gFiles.byKind[kFileExt].name, c.ext);
    // Closes the streams before the next case opens the same kinds again, so none are leaked.
    CloseRunFiles();
  }
}

TEST_F(RunFilesTest, OutputNamesFollowWhatPprepLeftInTheVariables) {
  fs::create_directories(At("out"));
  struct Case {
    const char* label;
    std::vector<std::pair<StringVariable, std::string>> pprep;
    std::string nci, spathnc;
  };
  // Each case changes one variable and leaves the others as the argument set them. With snamenc
  // emptied, the base name comes from the NC input, "part1", while the directory still comes from
  // "given.nci". With spathnc set to "out" without a separator, one is added and also written back
  // to the variable, as spathnc in the last column shows.
  const Case cases[] = {
      {"unchanged", {}, At("given.nci"), dir_ + "/"},
      {"snamenc emptied", {{kSnamenc, ""}}, At("part1.nci"), dir_ + "/"},
      {"spathnc without separator", {{kSpathnc, At("out")}}, At("out/given.nci"), At("out/")},
      {"other extension", {{kSextnc, ".txt"}}, At("given.txt"), dir_ + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenStandardInputs();
    // Stands in for the post's own assignments, so it has to come after the inputs are opened,
    // which sets these variables from the arguments, and before OpenOutputFiles reads them.
    for (const auto& [variable, value] : c.pprep) SetVar(variable, value);
    OpenOutputFiles();
    EXPECT_EQ(std::string(gFiles.byKind[kFileNciOutput].name), c.nci);
    EXPECT_NE(gFiles.byKind[kFileNciOutput].stream, nullptr);
    EXPECT_TRUE(fs::exists(c.nci));
    EXPECT_EQ(Var(kSpathnc), c.spathnc);
    EXPECT_EQ(std::string(gFiles.progname), fs::path(c.nci).stem().string());
    // Side files without a name of their own: the NC input's base name, in the current
    // directory, named but not created.
    EXPECT_STREQ(gFiles.byKind[kFileSub].name, "part1.sub");
    EXPECT_STREQ(gFiles.byKind[kFileExt].name, "part1.ext");
    EXPECT_FALSE(fs::exists(At("part1.sub")));
    CloseRunFiles();
    fs::remove(c.nci);
  }
}

TEST_F(RunFilesTest, OutputNameTakesPathBaseAndExtensionVariables) {
  // One slash and 79 letters fill the 80-character variable exactly. The separator therefore goes
  // into the composed name only, and the variable is expected back unchanged.
  const std::string longPath = "/" + std::string(79, 'p');  // 80 characters, no room for "/"
  struct Case {
    const char *before, *path, *base, *ext;
    std::string name, pathAfter;
  };
  // Parts the variables lack are taken from the name already in the buffer. In the second case
  // "\out" has no drive and the base is empty, so "D:" and "given" are kept from
  // "D:\nc\given.nci". In the third the empty path keeps "/nc/". The extension is different: an
  // empty one means none, and the result is "/nc/other" without the old ".nci".
  const Case cases[] = {
      {"C:\\nc\\given.nci", "C:\\out", "given", ".nci", "C:\\out\\given.nci", "C:\\out\\"},
      {"D:\\nc\\given.nci", "\\out", "", ".nci", "D:\\out\\given.nci", "\\out\\"},
      {"/nc/given.nci", "", "other", "", "/nc/other", ""},
      {"/nc/given.nci", "/out/", "g", ".x", "/out/g.x", "/out/"},
      {"given.nci", longPath.c_str(), "g", ".nci", longPath + "/g.nci", longPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVar(kSpathnc, c.path);
    SetVar(kSnamenc, c.base);
    SetVar(kSextnc, c.ext);
    char name[kHostPathSize];
    CopyText(name, c.before);
    NameOutputFile(kFileNciOutput, name);
    EXPECT_EQ(std::string(name), c.name);
    EXPECT_EQ(Var(kSpathnc), c.pathAfter);
  }
}

// ---- Opening failures -----------------------------------------------------------------------

TEST_F(RunFilesTest, FilesThatCannotBeOpenedOrNamedEndTheRun) {
  Write("part1.nc");
  Write("wire.pst");
  fs::create_directories(At("dir.nci"));
  // 90 characters exceed the 80-character name variable. The file is really created, so the
  // refusal can only come from the length of the name and not from a missing file.
  const std::string longBase(90, 'b');
  Write(longBase + ".nc");
  // Longer than a whole name buffer, so it fails before it could be split into parts. The message
  // still shows the argument in full.
  const std::string overlong = At(std::string(300, 'o'));
  struct Case {
    const char* label;
    std::vector<std::string> names;
    bool atOutputs;  // the failure comes when the outputs are opened
    std::string screen;
  };
  const Case cases[] = {
      {"missing NC input",
       {At("missing"), At("given.nci"), At("wire.pst")},
       false,
       "<clear><prompt>10200" + At("missing.nc") + "\n<key>"},
      {"missing post",
       {At("part1.nc"), At("given.nci"), At("nopost")},
       false,
       "<clear><prompt>10200" + At("nopost.pst") + "\n<key>"},
      {"base name longer than its variable",
       {At(longBase + ".nc"), At("given.nci"), At("wire.pst")},
       false,
       "<clear><prompt>10200" + At(longBase + ".nc") + "\n<key>"},
      {"argument longer than a name buffer",
       {overlong, At("given.nci"), At("wire.pst")},
       false,
       "<clear><prompt>10200" + overlong + "\n<key>"},
      {"NCI output is a directory",
       {At("part1.nc"), At("dir.nci"), At("wire.pst")},
       true,
       "<clear><prompt>10068" + At("dir.nci") + "\n<key>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The case before ended its run, so the state it left, such as the exit code and the screen
    // text, must not reach this one.
    test::FreshRunWithTables();
    EXPECT_TRUE(test::Aborts([&] {
      OpenInputs(c.names);
      if (c.atOutputs) OpenOutputFiles();
    }));
    // The message texts loaded by the fixture are numbers, so the screen shows which message came
    // and what was added to it: 10200 and the name for an input, 10068 and the name for the
    // output. The final "<key>" is the wait for a key.
    EXPECT_EQ(gTestHost.screen, c.screen);
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    EXPECT_FALSE(AnyRunFileOpen());
    // An empty string means no tagged block is still allocated: ending the run released the
    // messages and the tables as well as closing the files.
    EXPECT_EQ(test::LiveBlocksByTag(), "");
  }
}

TEST_F(RunFilesTest, MissingNamesAreAskedForAsOneWordEach) {
  Write("part1.nc");
  Write("wire.pst");
  struct Case {
    const char* label;
    std::vector<std::string> names;  // given in the arguments
    std::string answers;
    bool aborts;
    std::string screen;
  };
  // Blanks and line ends before a word are skipped, so "part1\n  wire\n" answers both questions.
  // Two names give a count of 3, which covers the NC input but not argument 3, so only the post is
  // asked for. At end of input the name stays empty and nothing follows 10200. Of the 300-letter
  // word, 259 letters are kept and shown, and the run ends instead of going on with a shortened
  // name.
  const Case cases[] = {
      {"both asked", {}, "part1\n  wire\n", false, "1019410198"},
      {"post asked", {At("part1.nc"), At("given.nci")}, "wire", false, "10198"},
      {"end of input", {}, "", true, "10194<clear><prompt>10200\n<key>"},
      {"post at end of input", {}, "part1\n", true, "1019410198<clear><prompt>10200\n<key>"},
      {"word too long",
       {},
       std::string(300, 'w') + "\n",
       true,
       "10194<clear><prompt>10200" + std::string(259, 'w') + "\n<key>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FreshRunWithTables();
    AnswerNames(c.answers);
    EXPECT_EQ(test::Aborts([&] { OpenInputs(c.names); }), c.aborts);
    EXPECT_EQ(gTestHost.screen, c.screen);
    if (!c.aborts) {
      EXPECT_STREQ(gFiles.byKind[kFilePost].name, "wire.pst");
      EXPECT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
      EXPECT_NE(gFiles.byKind[kFilePost].stream, nullptr);
    }
    CloseRunFiles();
    std::fclose(gFiles.nameSource);
    // Cleared so that TearDown does not close the same stream again after the last case.
    gFiles.nameSource = nullptr;
  }
}

// ---- Translation table ----------------------------------------------------------------------

std::vector<std::string> IdentityLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::to_string(i));
  return lines;
}

// The last line gets its line end too, so the text has exactly as many complete lines as the
// vector has entries.
std::string Joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

TEST_F(RunFilesTest, TranslationTableMapsEachLineToItsByte) {
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    std::vector<std::string> lines = IdentityLines(256);
    lines[0] = "none";  // no number on the first line: 0
    lines[3] = "65 remark";
    lines[4] = "";  // no number: the value of the line before
    lines[5] = "   7";
    // The value is deliberately out of range: if a 257th line were read, 999 would end the run as
    // a value above 255.
    lines.push_back("999 past the 256 lines that count");
    Write(kTranslationFileName, Joined(lines, lineEnd));
    LoadTranslationTable();
    EXPECT_EQ(gPost.translation[0], 0);
    EXPECT_EQ(gPost.translation[1], 1);
    EXPECT_EQ(gPost.translation[3], 65);
    EXPECT_EQ(gPost.translation[4], 65);
    EXPECT_EQ(gPost.translation[5], 7);
    EXPECT_EQ(gPost.translation[6], 6);
    EXPECT_EQ(gPost.translation[255], 255);
    EXPECT_NE(gFiles.translationTable, nullptr);  // open until the files are closed
    CloseRunFiles();
    EXPECT_EQ(gFiles.translationTable, nullptr);
  }
}

TEST_F(RunFilesTest, TranslationTableErrors) {
  std::vector<std::string> aboveAtTen = IdentityLines(256);
  aboveAtTen[9] = "256";
  std::vector<std::string> negativeFirst = IdentityLines(256);
  negativeFirst[0] = "-1";
  std::vector<std::string> beyondSixteenBits = IdentityLines(256);
  beyondSixteenBits[0] = "65601";  // would wrap to 65 in a 16-bit value
  struct Case {
    const char* label;
    bool present;
    std::string text;
    std::string screen;
  };
  const Case cases[] = {
      {"missing", false, "", "<clear><prompt>10178\n<key>"},
      {"255 lines", true, Joined(IdentityLines(255), "\n"),
       "<clear><prompt><prompt>10182\n10183\xff\n<key>"},
      {"empty", true, "",
       "<clear><prompt><prompt>10182\n10183\n<key>"},  // character 0 shows nothing
      {"256 on line 10", true, Joined(aboveAtTen, "\n"),
       "<clear><prompt><prompt>10186\n10187 10\n<key>"},
      {"-1 on line 1", true, Joined(negativeFirst, "\r\n"),
       "<clear><prompt><prompt>10190\n10187  1\n<key>"},
      {"beyond 16 bits", true, Joined(beyondSixteenBits, "\n"),
       "<clear><prompt><prompt>10186\n10187  1\n<key>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FreshRunWithTables();
    // The file outlives a fresh run, so an earlier case's table is removed before the missing-file
    // case or the next text.
    fs::remove(kTranslationFileName);
    if (c.present) Write(kTranslationFileName, c.text);
    EXPECT_TRUE(test::Aborts([] { LoadTranslationTable(); }));
    EXPECT_EQ(gTestHost.screen, c.screen);
    EXPECT_EQ(gFiles.translationTable, nullptr);
  }
}

TEST_F(RunFilesTest, TranslationTableIsLoadedOnlyWhenTranschrIsSet) {
  OpenStandardInputs();
  gPost.VR[kTranschr] = 0.0;
  OpenOutputFiles();  // no rptrans.tbl in the directory, and none needed
  EXPECT_EQ(gFiles.translationTable, nullptr);
  CloseRunFiles();

  OpenStandardInputs();
  gPost.VR[kTranschr] = 1.0;
  // Drops whatever the first half of the test has shown, so that the comparison below sees only
  // the message for the missing table.
  gTestHost.screen.clear();
  EXPECT_TRUE(test::Aborts([] { OpenOutputFiles(); }));
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>10178\n<key>");
}

// ---- Closing --------------------------------------------------------------------------------

TEST_F(RunFilesTest, ClosingDeletesEmptySideFilesAndTemporariesAndCanBeRepeated) {
  // Sets up one example of each closing rule: an empty side file, a side file with text, a
  // buffer's temporary file and a buffer's named file. The first and third are deleted, the other
  // two keep their contents, and the NCI output stays even though nothing was written to it.
  OpenStandardInputs();
  OpenOutputFiles();
  RunFile& sub = gFiles.byKind[kFileSub];
  RunFile& aux = gFiles.byKind[kFileAux];
  sub.stream = std::fopen(sub.name, "wb+");  // opened, never written
  aux.stream = std::fopen(aux.name, "wb+");
  std::fputs("aux line\r\n", aux.stream);
  BufferFile& buffer = gPost.buffers[2];
  CopyText(buffer.temporaryName, At("part1.b~3"));
  buffer.temporary = std::fopen(buffer.temporaryName, "wb+");
  CopyText(buffer.namedName, Write("part1.tx3", "1.0\n"));
  buffer.named = std::fopen(buffer.namedName, "r+");  // as a fatal error while loading leaves it
  ASSERT_NE(sub.stream, nullptr);
  ASSERT_NE(buffer.temporary, nullptr);
  ASSERT_NE(buffer.named, nullptr);

  CloseRunFiles();
  EXPECT_FALSE(AnyRunFileOpen());
  EXPECT_TRUE(gFiles.closedForRun);
  EXPECT_FALSE(fs::exists(At("part1.sub")));
  EXPECT_EQ(test::ReadFile(At("part1.aux")), "aux line\r\n");
  EXPECT_EQ(buffer.temporary, nullptr);
  EXPECT_FALSE(fs::exists(At("part1.b~3")));
  EXPECT_EQ(buffer.named, nullptr);
  EXPECT_EQ(test::ReadFile(At("part1.tx3")), "1.0\n");
  EXPECT_TRUE(fs::exists(At("given.nci")));

  // A second pass closes only what was opened since: files of the same names made meanwhile
  // are not touched.
  Write("part1.sub");
  Write("part1.b~3");
  CloseRunFiles();
  EXPECT_TRUE(fs::exists(At("part1.sub")));
  EXPECT_TRUE(fs::exists(At("part1.b~3")));
  EXPECT_EQ(test::ReadFile(At("part1.aux")), "aux line\r\n");
}

TEST_F(RunFilesTest, ErrorLogMovesBesideThePostOnceAndIsGoneAfterTwoPasses) {
  struct Case {
    const char* label;
    const char* post;  // relative to the test directory
    const char* logText;
    int passes;
    const char* stale;    // a log of an earlier run at the final name, or null
    const char* movedTo;  // where the log ends, or null when none remains
  };
  // The first closing moves the log to "posts/wire.err", and a second one deletes that name with
  // no open log left to replace it, so two passes leave nothing. An empty log still clears the
  // stale one. For "qx.pst" the final name is the log's own name, and the text has to survive
  // there.
  const Case cases[] = {
      {"fatal run", "posts/wire.pst", "10200 x\n", 1, "posts/wire.err", "posts/wire.err"},
      {"normal run", "posts/wire.pst", "10200 x\n", 2, nullptr, nullptr},
      {"empty log", "posts/wire.pst", "", 1, "posts/wire.err", nullptr},
      {"post named like the log", "qx.pst", "10200 x\n", 1, nullptr, "qx.err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("part1.nc");
    Write(c.post);
    if (c.stale != nullptr) Write(c.stale, "stale");
    OpenInputs({At("part1.nc"), At("given.nci"), At(c.post)});
    gRun.ErrorsToLog = true;
    gConsole.errorLog = std::fopen(kErrorLogName, "w");
    ASSERT_NE(gConsole.errorLog, nullptr);
    std::fputs(c.logText, gConsole.errorLog);

    for (int i = 0; i < c.passes; ++i) CloseRunFiles();
    EXPECT_EQ(gConsole.errorLog, nullptr);
    // Null becomes an empty string, which matches neither name, so both existence checks below
    // then expect no file.
    const std::string movedTo = c.movedTo != nullptr ? c.movedTo : "";
    if (!movedTo.empty()) {
      EXPECT_EQ(test::ReadFile(At(movedTo)), c.logText);
    }
    EXPECT_EQ(fs::exists(At(kErrorLogName)), movedTo == kErrorLogName);
    EXPECT_EQ(fs::exists(At("posts/wire.err")), movedTo == "posts/wire.err");
    gRun.ErrorsToLog = false;
    fs::remove(At("posts/wire.err"));
    fs::remove(At(kErrorLogName));
  }
}

// The log that cannot be written whole (a file size limit below its text, SIGXFSZ ignored) or
// moved into place (the post's folder gone) is named on the screen, and the run ends failed.
TEST_F(RunFilesTest, ErrorLogWriteAndMoveFailuresNameTheFileAndFailTheRun) {
  struct Case {
    const char* label;
    bool limited;       // the log's text does not fit
    bool folderGone;    // the post's folder is removed before the move
    std::string shown;  // the screen after the close
  };
  const Case cases[] = {
      {"written", false, false, ""},
      {"write fails", true, false, "10477qx.err\n"},
      {"move fails", false, true, "10477" + At("posts/wire.err") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FreshRunWithTables();
    Write("part1.nc");
    Write("posts/wire.pst");
    OpenInputs({At("part1.nc"), At("given.nci"), At("posts/wire.pst")});
    if (c.folderGone) {
      // Removing a folder this way works only when it is empty, so the post goes first. Its stream
      // is still open, which POSIX allows, and the name variables keep pointing to the folder that
      // is gone.
      fs::remove(At("posts/wire.pst"));
      fs::remove(At("posts"));
    }
    gRun.ErrorsToLog = true;
    gConsole.errorLog = std::fopen(kErrorLogName, "w");
    ASSERT_NE(gConsole.errorLog, nullptr);
    // 8192 characters cannot fit under the limit of 1000 bytes set below, while 100 can.
    const std::string text(c.limited ? 8192 : 100, 'x');
    gTestHost.screen.clear();
    {
      rlimit saved = {};
      getrlimit(RLIMIT_FSIZE, &saved);
      // By default, a write beyond the size limit kills the process with this signal. Ignored, the
      // signal leaves the write to fail with an error, which is what the closing has to notice.
      const auto previous = std::signal(SIGXFSZ, SIG_IGN);
      rlimit lowered = saved;
      // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
      // can raise the soft one again afterwards.
      if (c.limited) lowered.rlim_cur = 1000;
      setrlimit(RLIMIT_FSIZE, &lowered);
      // Both the writing and the closing happen under the limit, because the stream buffers text
      // and the failure may come at either point. The saved limit is restored before the checks,
      // which would otherwise run with it too.
      std::fputs(text.c_str(), gConsole.errorLog);
      CloseRunFiles();
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previous);
    }
    gRun.ErrorsToLog = false;
    EXPECT_EQ(gConsole.errorLog, nullptr);
    EXPECT_EQ(gTestHost.screen, c.shown);
    EXPECT_EQ(gRun.ExitCode, c.shown.empty() ? kExitNormal : kExitFatal);
    if (c.shown.empty()) {
      EXPECT_EQ(test::ReadFile(At("posts/wire.err")), text);
    }
    if (c.folderGone) {
      EXPECT_EQ(test::ReadFile(At(kErrorLogName)), text) << "the log stays where it was written";
    }
    fs::remove_all(At("posts"));
    fs::remove(At(kErrorLogName));
  }
}

// The NC input is opened before the post is named, so its failure comes while the post's name
// variables are still empty. Moving the log then would produce a file called just ".err", and the
// test checks that none appears.
TEST_F(RunFilesTest, ErrorLogStaysInPlaceWhenTheRunStopsBeforeThePostIsNamed) {
  Write("wire.pst");
  gRun.ErrorsToLog = true;
  gConsole.errorLog = std::fopen(kErrorLogName, "w");
  ASSERT_NE(gConsole.errorLog, nullptr);
  EXPECT_TRUE(test::Aborts([&] {
    OpenInputs({At("missing.nc"), At("given.nci"), At("wire.pst")});
  }));
  EXPECT_EQ(gConsole.errorLog, nullptr);
  EXPECT_EQ(test::ReadFile(At(kErrorLogName)), "10200" + At("missing.nc") + "\n");
  EXPECT_FALSE(fs::exists(At(".err")));
  EXPECT_EQ(gTestHost.screen, "<clear><prompt>");  // no key wait while errors go to the log
}

TEST_F(RunFilesTest, TheLogsFinalNameIsClearedOnlyOfAStaleLogOfItsOwn) {
  struct Case {
    const char* label;
    const char* kind;  // what stands at the final name
  };
  const Case cases[] = {
      {"a folder", "dir"},
      {"a pipe", "fifo"},
      {"a symlink", "symlink"},
      {"the file standard error writes to", "stderr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FreshRunWithTables();
    Write("part1.nc");
    Write("wire.pst");
    const std::string target = At("wire.err");
    const std::string kind = c.kind;
    if (kind == "dir") fs::create_directories(target);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    }
    if (kind == "symlink") fs::create_symlink(Write("elsewhere.txt", "kept"), target);
    int savedStderr = -1;
    // Points standard error at the file that stands at the log's final name, as a shell
    // redirection would. The original descriptor is duplicated first so it can be put back, and
    // append mode keeps the text already in the file.
    if (kind == "stderr") {
      Write("wire.err", "printed before\n");
      const int fd = open(target.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      savedStderr = dup(STDERR_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
    }
    OpenInputs({At("part1.nc"), At("given.nci"), At("wire.pst")});
    gRun.ErrorsToLog = true;
    gConsole.errorLog = std::fopen(kErrorLogName, "w");
    ASSERT_NE(gConsole.errorLog, nullptr);
    std::fputs("10200 x\n", gConsole.errorLog);
    CloseRunFiles();
    // Restored before the checks, so that anything printed from here on goes to the real standard
    // error and not into the file being compared.
    if (savedStderr >= 0) {
      dup2(savedStderr, STDERR_FILENO);
      close(savedStderr);
    }
    gRun.ErrorsToLog = false;

    struct stat info = {};
    // lstat looks at the name itself. stat would follow the symlink, and could not tell a link
    // that was kept from a plain file put in its place.
    ASSERT_EQ(lstat(target.c_str(), &info), 0) << "what stood there is still there";
    if (kind == "dir") {
      EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    if (kind == "fifo") {
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    if (kind == "symlink") {
      EXPECT_EQ(test::ReadFile(target), "kept");
    }
    if (kind == "stderr") {
      EXPECT_EQ(test::ReadFile(target), "printed before\n");
    }
    EXPECT_EQ(test::ReadFile(At(kErrorLogName)), "10200 x\n") << "the log stays where it was";
    fs::remove_all(target);
    fs::remove(At(kErrorLogName));
  }
}

// ---- Outputs on inputs, inputs that are no files ----------------------------------------------

TEST_F(RunFilesTest, AnNciOutputThatIsAnotherFileOfTheRunIsRefusedBeforeItIsOpened) {
  struct Case {
    const char* label;
    const char* nci;    // the NCI name given, relative to the test directory
    const char* other;  // the file it is, as the refusal names it (relative), and which survives
    bool transchr;
  };
  // The comparison goes by file identity, so a symlink and a hard link are refused like the plain
  // name. The message gives the name the run uses for the other file: for "hard.nci" that is
  // "wire.pst". The translation table counts only with transchr set.
  const Case cases[] = {
      {"the NC input by its name", "part1.nc", "part1.nc", false},
      {"a symlink to the NC input", "link.nci", "part1.nc", false},
      {"the post by its name", "wire.pst", "wire.pst", false},
      {"a hard link to the post", "hard.nci", "wire.pst", false},
      {"the translation table in use", "rptrans.tbl", "rptrans.tbl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FreshRunWithTables();
    Write("part1.nc", "G01 X1\n");
    Write("wire.pst", "# post\n");
    Write("rptrans.tbl", "table\n");
    // Creating a link fails when the name already exists, so the links of the case before are
    // removed first.
    fs::remove(At("link.nci"));
    fs::remove(At("hard.nci"));
    fs::create_symlink(At("part1.nc"), At("link.nci"));
    fs::create_hard_link(At("wire.pst"), At("hard.nci"));
    // Opening an output for writing would empty the file at once. Comparing the contents before
    // and after proves that the refusal came before the open.
    const std::string before = test::ReadFile(At(c.other));
    const std::string otherName =
        std::string(c.other) == "rptrans.tbl" ? "rptrans.tbl" : At(c.other);
    EXPECT_TRUE(test::Aborts([&] {
      OpenInputs({At("part1.nc"), At(c.nci), At("wire.pst")});
      gPost.VR[kTranschr] = c.transchr ? 1.0 : 0.0;
      OpenOutputFiles();
    }));
    EXPECT_EQ(gTestHost.screen,
              "<clear><prompt>10478" + At(c.nci) + "10479" + otherName + "\n<key>");
    EXPECT_EQ(gRun.ExitCode, kExitFatal);
    EXPECT_EQ(test::ReadFile(At(c.other)), before);
    EXPECT_FALSE(AnyRunFileOpen());
  }
}

TEST_F(RunFilesTest, AnUnusedTranslationTableOrANewNameIsNoRunFile) {
  for (const char* nci : {"rptrans.tbl", "fresh.nci"}) {
    SCOPED_TRACE(nci);
    test::FreshRunWithTables();
    Write("rptrans.tbl", "table\n");
    OpenStandardInputs();
    CopyText(gFiles.byKind[kFileNciOutput].name, At(nci));
    gPost.VR[kTranschr] = 0.0;
    EXPECT_FALSE(test::Aborts([] { OpenOutputFiles(); })) << gTestHost.screen;
    EXPECT_NE(gFiles.byKind[kFileNciOutput].stream, nullptr);
    CloseRunFiles();
  }
}

TEST_F(RunFilesTest, InputsMustBeFilesPipesOrDevices) {
  Write("part1.nc", "G01 X1\n");
  Write("wire.pst", "# post\n");
  fs::create_directories(At("dir.nc"));
  fs::create_directories(At("dir.pst"));
  fs::create_symlink("/dev/null", At("null.nc"));
  ASSERT_EQ(mkfifo(At("pipe.pst").c_str(), 0600), 0);
  // A writer held open, so that opening the pipe for reading does not wait for one.
  const int writer = open(At("pipe.pst").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* nc;
    const char* post;
    const char* refused;  // the name shown, or null when both open
  };
  // What the file is decides, not its name. A directory needs an explicit refusal because on Linux
  // opening one for reading succeeds and only the reads fail. The symlink to /dev/null counts as
  // the device it leads to.
  const Case cases[] = {
      {"dir.nc", "wire.pst", "dir.nc"},
      {"part1.nc", "dir.pst", "dir.pst"},
      {"null.nc", "pipe.pst", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nc + std::string(" ") + c.post);
    test::FreshRunWithTables();
    const bool aborted = test::Aborts([&] { OpenInputs({At(c.nc), At("given.nci"), At(c.post)}); });
    EXPECT_EQ(aborted, c.refused != nullptr);
    if (c.refused != nullptr) {
      EXPECT_EQ(gTestHost.screen, "<clear><prompt>10200" + At(c.refused) + "\n<key>");
      EXPECT_FALSE(AnyRunFileOpen());
    } else {
      EXPECT_NE(gFiles.byKind[kFileNcInput].stream, nullptr);
      EXPECT_NE(gFiles.byKind[kFilePost].stream, nullptr);
      CloseRunFiles();
    }
  }
  close(writer);
}

// ---- Release --------------------------------------------------------------------------------

class RunFilesReleaseTest : public test::HostTest {};

TEST_F(RunFilesReleaseTest, ReleaseAndCloseAreHarmlessBeforeAnythingExistsAndWhenRepeated) {
  ReleaseAll();
  CloseRunFiles();
  ReleaseAll();
  LoadMessageFile(test::NumberedModulePath().c_str());
  CreatePostTables();
  // Makes sure something was allocated, as the empty result after the release would otherwise
  // prove nothing.
  EXPECT_NE(test::LiveBlocksByTag(), "");
  ReleaseAll();
  EXPECT_EQ(test::LiveBlocksByTag(), "");
  ReleaseAll();
  CloseRunFiles();
  EXPECT_EQ(test::LiveBlocksByTag(), "");
}

// A write to the error log that fails mid-run: the log is closed where it stands, the failure is
// named on the screen and the run ends failed; what the log was to get, the failed text first,
// goes to the screen, so that nothing said is lost.
TEST_F(RunFilesTest, AFailedWriteToTheErrorLogSendsTheRestToTheScreen) {
  OpenStandardInputs();
  gRun.ErrorsToLog = true;
  gConsole.errorLog = std::fopen(kErrorLogName, "w");
  ASSERT_NE(gConsole.errorLog, nullptr);
  ConText("kept ");
  // Counting starts from here, so the write of "lost? " is the one that fails, after "kept " has
  // already reached the log. The next message then finds no log and goes straight to the screen.
  FailIoAt(1);
  ConText("lost? ");
  ConMessageLine(kMsgRunEnded);
  EXPECT_EQ(gConsole.errorLog, nullptr);
  EXPECT_EQ(gTestHost.screen, "<clear>10477qx.err\nlost? 10163\n");
  EXPECT_EQ(gRun.ExitCode, kExitFatal);
  EXPECT_EQ(test::ReadFile(At(kErrorLogName)), "kept ");
  // The closing has no log left to move, and reports nothing more.
  gTestHost.screen.clear();
  CloseRunFiles();
  CloseRunFiles();
  EXPECT_EQ(gTestHost.screen, "");
  EXPECT_EQ(test::ReadFile(At(kErrorLogName)), "kept ");
  gRun.ErrorsToLog = false;
}

// Each I/O call of the closing failing in turn, with the log of a run that ends failed without a
// stop (a buffer not saved): the inputs' closes lose nothing; the log's flush and close are
// reported; a log that cannot be measured is kept, as when it holds text. The log moved by the
// first closing survives the second, as it tells why the run failed.
TEST_F(RunFilesTest, EachFailingCallOfTheClosingKeepsOrReportsTheLog) {
  struct Case {
    const char* call;
    std::string shown;
    const char* logAt;  // where the log is afterwards
  };
  const std::string notWritten = "10477qx.err\n";
  // The cases follow the order of the I/O calls in a closing, and the counter moves on by one for
  // each, so a call added to or moved within CloseRunFiles shifts the cases after it. When the
  // seek or the length fails, the size is unknown and the log is moved with its text; only a
  // failed flush or close is reported and leaves it at "qx.err".
  const Case cases[] = {
      {"the post's close", "", "posts/wire.err"},
      {"the NC input's close", "", "posts/wire.err"},
      {"the log's flush", notWritten, kErrorLogName},
      {"the log's seek to its end", "", "posts/wire.err"},
      {"the log's length", "", "posts/wire.err"},
      {"the log's close", notWritten, kErrorLogName},
      {"none", "", "posts/wire.err"},
  };
  int64_t call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    test::FreshRunWithTables();
    Write("part1.nc");
    Write("posts/wire.pst");
    OpenInputs({At("part1.nc"), At("given.nci"), At("posts/wire.pst")});
    gRun.ErrorsToLog = true;
    gConsole.errorLog = std::fopen(kErrorLogName, "w");
    ASSERT_NE(gConsole.errorLog, nullptr);
    ConText("why");
    // Without this mark the second closing would delete the log the first one moved, as it does
    // after a normal run.
    MarkRunFailed();
    gTestHost.screen.clear();
    FailIoAt(++call);
    CloseRunFiles();
    CloseRunFiles();
    gRun.ErrorsToLog = false;
    EXPECT_EQ(gTestHost.screen, c.shown);
    EXPECT_EQ(test::ReadFile(At(c.logAt)), "why");
    EXPECT_EQ(gFiles.byKind[kFileNcInput].stream, nullptr);
    fs::remove(At("posts/wire.err"));
    fs::remove(At(kErrorLogName));
  }
  // Six calls are made in the last case, one fewer than the seventh call it asks to fail. This
  // also shows that the list above is complete and that the second closing, with nothing left
  // open, adds no call.
  EXPECT_EQ(gIoFailure.calls, call - 1) << "the last case fails no call";
}

TEST_F(RunFilesTest, ATranslationTableThatCannotBeOpenedOrReadStopsTheRun) {
  Write(kTranslationFileName, Joined(IdentityLines(256), "\n"));
  struct Case {
    int64_t failingCall;
    std::string screen;
  };
  // Call 2 is the first read and call 200 one well inside the table. Both must be reported as a
  // read error, 10060, and not as the end of a table that is too short, 10182.
  const Case cases[] = {
      {1, "<clear><prompt>10178\n<key>"},  // the open
      {2, "<clear><prompt>10060: rptrans.tbl\n<key>"},
      {200, "<clear><prompt>10060: rptrans.tbl\n<key>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingCall);
    test::FreshRunWithTables();
    FailIoAt(c.failingCall);
    EXPECT_TRUE(test::Aborts([] { LoadTranslationTable(); }));
    EXPECT_EQ(gTestHost.screen, c.screen);
    EXPECT_EQ(gFiles.translationTable, nullptr);
  }
}

}  // namespace
}  // namespace wirerev
