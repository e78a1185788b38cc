// The postblock compiler: the tokens of bodies, postlines, items, formulas and bracket blocks,
// and every stop with its message and post line.
#include "compiler/postblock_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "interp/token_printer.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}

class PostblockCompilerTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // A fresh run with messages and tables as a compile finds them, again after a case that ended
  // in a fatal error. Variables a and b, the string sabc, and g with a global formula; newglobal
  // is 1. After the predefined entries a, b and g are numeric variables 339 to 341 and sabc is
  // string 35; the constants, literals and postblocks of a case follow them.
  static void Fresh() {
    test::FreshRunWithTables();
    FindOrAddNumeric("a");
    FindOrAddNumeric("b");
    gPost.FMLX[FindOrAddNumeric("g")] = 1;
    gPost.VR[kNewglobal] = 1.0;
    DeclareString("sabc");
  }

  static void OpenPost(const std::string& text) {
    const std::string name = test::WriteFile(test::TempDir(), "post.pst", text);
    gFiles.byKind[kFilePost].stream = std::fopen(name.c_str(), "r");
    ASSERT_NE(gFiles.byKind[kFilePost].stream, nullptr);
  }

  static void Rewind() {
    std::rewind(PostSource());
    SetPostLine(0);
    ReadLine();
  }

  // What pass one does for brackets: every "[" outside quotes in a postline is recorded.
  static void RecordBrackets() {
    for (Rewind(); gLexer.length > 0; ReadLine()) {
      if (!IsBlankChar(gLexer.line[0])) continue;
      int16_t at = 0;
      while (at < gLexer.length) {
        const char c = gLexer.line[at];
        if (c == '"' || c == '\'') {
          const char* close = std::strchr(gLexer.line + at + 1, c);
          at = close == nullptr ? gLexer.length : static_cast<int16_t>(close - gLexer.line + 1);
        } else if (c == '[') {
          gLexer.position = at;
          RecordBracket();
          at = gLexer.position;
        } else {
          ++at;
        }
      }
    }
  }

  // What pass two does for postblocks: each header line starts a body; then the bracket blocks.
  static void CompilePostblocks() {
    Rewind();
    while (gLexer.length > 0) {
      if (IsBlankChar(gLexer.line[0])) {
        ReadLine();
        continue;
      }
      ReadWord();
      SetErrorContext(gLexer.nameBuffer);
      int16_t block = FindPostblock(gLexer.nameBuffer);
      if (block < 0) block = AddPostblock(gLexer.nameBuffer);
      gPost.PXLIST[block] = gPost.ptxin;
      SkipBlanks();
      CompileBody(false);
    }
    CompileBrackets();
  }

  // Compiles a whole post and describes its token stream (or what a fatal error showed).
  static std::string Compile(const std::string& post) {
    OpenPost(post);
    if (test::Aborts([] {
          RecordBrackets();
          CompilePostblocks();
        })) {
      return "stopped: " + gTestHost.screen;
    }
    return StreamText(1, gPost.ptxin);
  }

  static std::string Body(const char* name) {
    const int32_t from = gPost.PXLIST[FindPostblock(name)];
    int32_t to = from;
    while (to < gPost.ptxin && gPost.tokens[to].idtyp != kIdEndOfBlock) ++to;
    return StreamText(from, to + 1);
  }

  // The start of a fatal error's screen: the message part, then the post line number.
  static std::string ErrorScreen(const std::string& shown, int line) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", line);
    return "<clear><prompt>" + shown + "10158" + number + "\n";
  }
};

TEST_F(PostblockCompilerTest, CompilesBodiesToTheirTokens) {
  const std::string long81 = std::string(81, 'A');
  const std::string zeros232 = std::string(232, '0');
  struct Case {
    std::string post;
    std::string tokens;
  };
  const Case cases[] = {
      // Each postline ends in 9999 (";"), the body in 30000 ("end"); the header line's rest is
      // the first postline, and a body ends at the next line that does not begin with a blank.
      {"pfoo\n  \"G90\", x\n  *y\n", "str:36:\"G90\" num:0:x ; num*:1:y ; end"},
      {"pfoo x, y\n\tz\npbar\n  a\n", "num:0:x num:1:y ; num:2:z ; end num:339:a ; end"},
      {"pfoo\n", "end"},
      // A line that ends with "," or holds no item leaves the postline open.
      {"pfoo\n  x, y,\n  z\n", "num:0:x num:1:y num:2:z ; end"},
      {"pfoo\n  x, \"\"\n   \n  y\n", "num:0:x num:1:y ; end"},
      {"pfoo\n  x,, y\n", "num:0:x num:1:y ; end"},
      // Blanks inside an item are ignored and letters lowered; texts keep their case and blanks.
      {"pfoo\n  X , s a b c, \"Ab c\", 'q1', \"q1\"\n",
       "num:0:x str:35:sabc str:36:\"Ab c\" text:37:'q1' str:38:\"q1\" ; end"},
      // A text is cut to 80 characters, and one without its closing quote ends with the line.
      {"pfoo\n  \"" + long81 + "\", 'open\n",
       "str:36:\"" + long81.substr(0, 80) + "\" text:37:'open' ; end"},
      // Item kinds.
      {"pfoo\n  13, q3, q20, prv_x, fleader, fs, psof, sabc\n",
       "str:36:s13 q:3 q:20 prv:0:x kw:5:fleader kw:0:fs call:0:psof str:35:sabc ; end"},
      {"pfoo\n  *x, !x, @x, `x, ~x, *sabc, `sabc, ~sabc\n",
       "num*:0:x num!:0:x num@:0:x num`:0:x num~:0:x str*:35:sabc str`:35:sabc str~:35:sabc ; end"},
      // Postblock formulas; numbers are named after the target.
      {"pfoo\n  x = y + 1\n", "op:102:LOCAL num:0:x op:1:+ num:1:y num:342:v__y=1 res:0 ; end"},
      {"pfoo\n  prv_x = 2\n  sabc = \"t\" + sabc\n",
       "op:102:LOCAL prv:0:x op:0:copy num:342:v__prv_x=2 num:342:v__prv_x=2 res:0 ; op:102:LOCAL "
       "str:35:sabc op:1:+ str:36:\"t\" str:35:sabc tres:0 ; end"},
      {"pfoo\n  prv_g = 1\n",
       "op:102:LOCAL prv:341:g op:0:copy num:342:v__prv_g=1 num:342:v__prv_g=1 res:0 ; end"},
      // A double quote before the first "=", or a "[" in a line without texts, makes items.
      {"pfoo\n  \"x=\", x\n", "str:36:\"x=\" num:0:x ; end"},
      // Prefixes: the condition goes to bool____result and governs the rest of the line, or the
      // next line when the comma ends the line.
      {"pfoo\n  if x > 0,\n  y\n",
       "if op:102:LOCAL num:100:bool____result op:7:> num:0:x num:342:v__x=0 res:0 ; num:1:y ; "
       "end"},
      {"pfoo\n  IF x >\n    0, y\n",
       "if op:102:LOCAL num:100:bool____result op:7:> num:0:x num:342:v__x=0 res:0 ; num:1:y ; "
       "end"},
      {"pfoo\n  if atan2(x, y) > a, x = 1\n",
       "if op:102:LOCAL num:100:bool____result op:21:atan2 num:0:x num:1:y res:0 op:7:> res:0 "
       "num:339:a res:1 ; op:102:LOCAL num:0:x op:0:copy num:342:v__x=1 num:342:v__x=1 res:0 ; "
       "end"},
      {"pfoo\n  while a < 3, a = a + 1\n",
       "while op:102:LOCAL num:100:bool____result op:8:< num:339:a num:342:v__a=3 res:0 ; "
       "op:102:LOCAL num:339:a op:1:+ num:339:a num:343:v__a=1 res:0 ; end"},
      {"pfoo\n  if x>" + zeros232 + ", y\n",
       "if op:102:LOCAL num:100:bool____result op:7:> num:0:x num:342:v__x=0 res:0 ; num:1:y ; "
       "end"},
      // "else" is taken on any later postline of the body until it has been used once; without
      // a comma the postline goes on after the word.
      {"pfoo\n  if x > 0, y\n  z\n  Else, x\n",
       "if op:102:LOCAL num:100:bool____result op:7:> num:0:x num:342:v__x=0 res:0 ; num:1:y ; "
       "num:2:z ; else num:0:x ; end"},
      {"pfoo\n  if a, y\n  else x\n",
       "if op:102:LOCAL num:100:bool____result op:0:copy num:339:a num:339:a res:0 ; num:1:y ; "
       "else num:0:x ; end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    Fresh();
    EXPECT_EQ(Compile(c.post), c.tokens);
    EXPECT_EQ(gTestHost.screen, "");
  }
}

TEST_F(PostblockCompilerTest, CompilesBracketBlocksAfterTheNamedOnes) {
  // Twelve blocks outgrow the ten records the table starts with.
  std::string twelve = "pfoo\n  [a]", twelveCalls = "call:33:p__0:2";
  std::string twelveBodies = " num:339:a ; end";
  for (int n = 1; n < 12; ++n) {
    twelve += ", [a]";
    twelveCalls += " call:" + std::to_string(33 + n) + ":p__" + std::to_string(n) + ":2";
    twelveBodies += " num:339:a ; end";
  }
  struct Case {
    std::string post;
    std::string tokens;
    std::string firstBlock;  // the body that postblock p__0:2 starts at
  };
  const Case cases[] = {
      // Two blocks on one line: two calls and two records; their bodies follow every named one.
      {"pfoo\n  [a] , [b]\npbar\n  x\n",
       "call:33:p__0:2 call:34:p__1:2 ; end num:0:x ; end num:339:a ; end num:340:b ; end",
       "num:339:a ; end"},
      // After an "if" prefix the column counts the removed prefix, and after the jump to the
      // block's end the line is the file's again.
      {"pfoo\n  if x > 0, [y], [z]\n",
       "if op:102:LOCAL num:100:bool____result op:7:> num:0:x num:342:v__x=0 res:0 ; "
       "call:33:p__0:2 call:34:p__1:2 ; end num:1:y ; end num:2:z ; end",
       "num:1:y ; end"},
      // A block over two lines with a block nested in it; the calling line goes on after "]".
      {"pfoo\n  [x, [y]\n   z], a\n  b\n",
       "call:33:p__0:2 num:339:a ; num:340:b ; end num:0:x call:34:p__1:2 ; num:2:z ; end num:1:y "
       "; end",
       "num:0:x call:34:p__1:2 ; num:2:z ; end"},
      // Inside a block, a formula ends at the block's "]" (one in a text does not count), a line
      // that begins with "[" is items, and a line without "]" ends the postline as usual.
      {"pfoo\n  [x = 1]\n",
       "call:33:p__0:2 ; end op:102:LOCAL num:0:x op:0:copy num:342:v__x=1 num:342:v__x=1 res:0 ; "
       "; end",
       "op:102:LOCAL num:0:x op:0:copy num:342:v__x=1 num:342:v__x=1 res:0 ; ; end"},
      {"pfoo\n  [x\n   sabc = \"a]\"]\n",
       "call:33:p__0:2 ; end num:0:x ; op:102:LOCAL str:35:sabc op:0:copy str:36:\"a]\" "
       "str:36:\"a]\" tres:0 ; ; end",
       "num:0:x ; op:102:LOCAL str:35:sabc op:0:copy str:36:\"a]\" str:36:\"a]\" tres:0 ; ; end"},
      {"pfoo\n  [[x = 1], y]\n",
       "call:33:p__0:2 ; end call:34:p__1:2 num:1:y ; end op:102:LOCAL num:0:x op:0:copy "
       "num:342:v__x=1 num:342:v__x=1 res:0 ; ; end",
       "call:34:p__1:2 num:1:y ; end"},
      {"pfoo\n  [x, \"]\"]\n", "call:33:p__0:2 ; end num:0:x str:36:\"]\" ; end",
       "num:0:x str:36:\"]\" ; end"},
      // A text or a "[" before the first "=", or an "=" only past the block's "]", makes items.
      {"pfoo\n  [sabc = \"t\"]\n",
       "call:33:p__0:2 ; end op:102:LOCAL str:35:sabc op:0:copy str:36:\"t\" str:36:\"t\" tres:0 ; "
       "; end",
       "op:102:LOCAL str:35:sabc op:0:copy str:36:\"t\" str:36:\"t\" tres:0 ; ; end"},
      {"pfoo\n  [a] , [b = 1]\n",
       "call:33:p__0:2 call:34:p__1:2 ; end num:339:a ; end op:102:LOCAL num:340:b op:0:copy "
       "num:342:v__b=1 num:342:v__b=1 res:0 ; ; end",
       "num:339:a ; end"},
      {"pfoo\n  [\n   \"x=\", x]\n", "call:33:p__0:2 ; end str:36:\"x=\" num:0:x ; end",
       "str:36:\"x=\" num:0:x ; end"},
      {"pfoo\n  [a, [b = 1]]\n",
       "call:33:p__0:2 ; end num:339:a call:34:p__1:2 ; end op:102:LOCAL num:340:b op:0:copy "
       "num:342:v__b=1 num:342:v__b=1 res:0 ; ; end",
       "num:339:a call:34:p__1:2 ; end"},
      // "]" ends the postline even after a comma, so that a false "if" skips no further.
      {"pfoo\n  [if a, x,]\n",
       "call:33:p__0:2 ; end if op:102:LOCAL num:100:bool____result op:0:copy num:339:a num:339:a "
       "res:0 ; num:0:x ; end",
       "if op:102:LOCAL num:100:bool____result op:0:copy num:339:a num:339:a res:0 ; num:0:x ; "
       "end"},
      {twelve + "\n", twelveCalls + " ; end" + twelveBodies, "num:339:a ; end"},
      // A block ends at a line that does not begin with a blank, as a body does.
      {"pfoo\n  [x\nb]\npbar\n  y\n", "call:33:p__0:2 ; end num:1:y ; end num:0:x ; end",
       "num:0:x ; end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    Fresh();
    EXPECT_EQ(Compile(c.post), c.tokens);
    EXPECT_EQ(Body("p__0:2"), c.firstBlock);
    EXPECT_EQ(gTestHost.screen, "");
  }
}

TEST_F(PostblockCompilerTest, RecordsASpanAndReturnsToItsLine) {
  OpenPost("pfoo\n  x, [a, \"]\", [b]\n\n # note\n  c] , y\n");
  Rewind();
  ReadLine();
  gLexer.position = 5;
  RecordBracket();

  ASSERT_EQ(gPost.lastBracket, 0);
  const BracketSpan& span = gPost.brackets[0];
  EXPECT_EQ(span.startColumn, 5);
  EXPECT_EQ(span.startLine, 2);
  EXPECT_EQ(span.endColumn, 3);
  EXPECT_EQ(span.endLine, 5);
  EXPECT_NE(span.startPosition, span.endPosition);
  EXPECT_GE(FindPostblock("p__0:2"), kPredefinedPostblocks);
  // Back on the "[" line, just after the "[", so that the scan finds the nested "[" next.
  EXPECT_EQ(gLexer.lineNumber, 2);
  EXPECT_STREQ(gLexer.line + gLexer.position, "a, \"]\", [b]");
}

TEST_F(PostblockCompilerTest, ABracketBlockIsCompiledOnce) {
  Compile("pfoo\n  [a]\n");
  EXPECT_TRUE(test::Aborts([] { CompileBrackets(); }));
  const std::string twice = ErrorScreen("10222p__0:2\n", 2);
  EXPECT_EQ(gTestHost.screen.substr(0, twice.size()), twice);

  Fresh();
  Compile("pfoo\n  x\n");
  gPost.lastBracket = 0;  // a record whose postblock went missing
  gPost.brackets[0] = BracketSpan{0, 0, 2, 0, 0, 2};
  EXPECT_TRUE(test::Aborts([] { CompileBrackets(); }));
  const std::string missing = ErrorScreen("10268\n", 3);
  EXPECT_EQ(gTestHost.screen.substr(0, missing.size()), missing);
}

TEST_F(PostblockCompilerTest, FaultsStopWithTheirMessageAndLine) {
  const std::string zeros233 = std::string(233, '0');
  struct Case {
    std::string post;
    std::string shown;
    int line;
  };
  const Case cases[] = {
      // Conditions.
      {"pfoo\n  if x >\ny\n", "10226\n", 3},
      {"pfoo\n  while x >", "10226\n", 2},
      {"pfoo\n  if x>" + zeros233 + ", y\n", "10228\n", 2},
      // Brackets: no "]" before the end of the file; a "[" that pass one did not record.
      {"pfoo\n  x, [a\n  b\n", "10058\n", 4},
      {"pfoo [a]\n", "10052\n", 1},
      // Items.
      {"pfoo\n  x, nosuch\n", "10114nosuch\n", 2},
      {"pfoo\n  if x > 0, y\n  else, y\n  else, z\n", "10114else\n", 4},
      {"pfoo\n  if a, y\npbar\n  else, x\n", "10114else\n", 4},  // the if flag is per body
      {"pfoo\n  prv_nosuch\n", "10272prv_nosuch10273\n", 2},
      {"pfoo\n  !sabc\n", "10276\n", 2},
      {"pfoo\n  @sabc\n", "10276\n", 2},
      {"pfoo\n  *psof\n", "10278\n", 2},
      {"pfoo\n  q0\n", "10411\n", 2},
      {"pfoo\n  q21\n", "10411\n", 2},
      {"pfoo\n  x\xe9\n", "10134\xe9\n", 2},
      // Formula targets.
      {"pfoo\n  g = 1\n", "10242g1024310244\n", 2},
      {"pfoo\n  x$ = 1\n", "10134$10138\n", 2},
      {"pfoo\n  x : y = 1\n", "10134:10138\n", 2},
      {"pfoo\n  q3 = 1\n", "10410\n", 2},
      {"pfoo\n  13 = x\n", "10410\n", 2},
      {"pfoo\n  psof = 1\n", "10410\n", 2},
      {"pfoo\n  nosuch = 1\n", "10114nosuch\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    Fresh();
    EXPECT_EQ(Compile(c.post).substr(0, 9), "stopped: ");
    const std::string expected = ErrorScreen(c.shown, c.line);
    EXPECT_EQ(gTestHost.screen.substr(0, expected.size()), expected);
  }
}

TEST_F(PostblockCompilerTest, NewglobalGuardsOnlyVariablesWithAGlobalFormula) {
  gPost.VR[kNewglobal] = 0.0;
  EXPECT_EQ(Compile("pfoo\n  g = 1\n"),
            "op:102:LOCAL num:341:g op:0:copy num:342:v__g=1 num:342:v__g=1 res:0 ; end");
}

}  // namespace
}  // namespace wirerev
