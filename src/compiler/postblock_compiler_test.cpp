// The postblock compiler: the tokens of bodies, postlines, items, formulas and bracket blocks,
// and every stop with its message and post line.
#include "compiler/postblock_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}

// One token in words: items by their modifier and name, prefixes by their keyword, the rest as
// the formula compiler describes it.
std::string DescribeToken(int32_t at) {
  const PostTables& p = gPost;
  const Token t = p.tokens[at];
  const int16_t i = t.index;
  switch (t.idtyp) {
    case kIdPostblock:
      return std::string("call:") + p.postblockName[i];
    case kIdIf:
      return "if";
    case kIdWhile:
      return "while";
    case kIdElse:
      return "else";
    case kIdKeyword:
      return std::string("kw:") + kKeywordTable[i];
    case kIdQuestion:
      return "q" + std::to_string(i);
    case kIdQuotedText:
      return "'" + std::string(p.strValue[i]) + "'";
    case kIdForcedNumeric:
      return std::string("*") + p.varName[i];
    case kIdUpdateOnly:
      return std::string("!") + p.varName[i];
    case kIdAtItem:
      return std::string("@") + p.varName[i];
    case kIdBackquoteNumeric:
      return std::string("`") + p.varName[i];
    case kIdTildeNumeric:
      return std::string("~") + p.varName[i];
    case kIdForcedString:
      return std::string("*$") + p.strName[i];
    case kIdBackquoteString:
      return std::string("`$") + p.strName[i];
    case kIdTildeString:
      return std::string("~$") + p.strName[i];
    default:
      return DescribeTokens(at, at + 1);
  }
}

std::string Describe(int32_t from, int32_t to) {
  std::string text;
  for (int32_t at = from; at < to; ++at) {
    if (!text.empty()) text += ' ';
    text += DescribeToken(at);
  }
  return text;
}

class PostblockCompilerTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // A fresh run with messages and tables as a compile finds them, again after a case that ended
  // in a fatal error. Variables a and b, the string sabc, and g with a global formula; newglobal
  // is 1.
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
    return Describe(1, gPost.ptxin);
  }

  static std::string Body(const char* name) {
    const int32_t from = gPost.PXLIST[FindPostblock(name)];
    int32_t to = from;
    while (to < gPost.ptxin && gPost.tokens[to].idtyp != kIdEndOfBlock) ++to;
    return Describe(from, to + 1);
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
      {"pfoo\n  \"G90\", x\n  *y\n", "\"G90\" x ; *y ; end"},
      {"pfoo x, y\n\tz\npbar\n  a\n", "x y ; z ; end a ; end"},
      {"pfoo\n", "end"},
      // A line that ends with "," or holds no item leaves the postline open.
      {"pfoo\n  x, y,\n  z\n", "x y z ; end"},
      {"pfoo\n  x, \"\"\n   \n  y\n", "x y ; end"},
      {"pfoo\n  x,, y\n", "x y ; end"},
      // Blanks inside an item are ignored and letters lowered; texts keep their case and blanks.
      {"pfoo\n  X , s a b c, \"Ab c\", 'q1', \"q1\"\n", "x $sabc \"Ab c\" 'q1' \"q1\" ; end"},
      // A text is cut to 80 characters, and one without its closing quote ends with the line.
      {"pfoo\n  \"" + long81 + "\", 'open\n", "\"" + long81.substr(0, 80) + "\" 'open' ; end"},
      // Item kinds.
      {"pfoo\n  13, q3, q20, prv_x, fleader, fs, psof, sabc\n",
       "$s13 q3 q20 prv_x kw:fleader kw:fs call:psof $sabc ; end"},
      {"pfoo\n  *x, !x, @x, `x, ~x, *sabc, `sabc, ~sabc\n",
       "*x !x @x `x ~x *$sabc `$sabc ~$sabc ; end"},
      // Postblock formulas; numbers are named after the target.
      {"pfoo\n  x = y + 1\n", "LOCAL x + y v__y=1 r0 ; end"},
      {"pfoo\n  prv_x = 2\n  sabc = \"t\" + sabc\n",
       "LOCAL prv_x copy v__prv_x=2 v__prv_x=2 r0 ; LOCAL $sabc + \"t\" $sabc t0 ; end"},
      {"pfoo\n  prv_g = 1\n", "LOCAL prv_g copy v__prv_g=1 v__prv_g=1 r0 ; end"},
      // A double quote before the first "=", or a "[" in a line without texts, makes items.
      {"pfoo\n  \"x=\", x\n", "\"x=\" x ; end"},
      // Prefixes: the condition goes to bool____result and governs the rest of the line, or the
      // next line when the comma ends the line.
      {"pfoo\n  if x > 0,\n  y\n", "if LOCAL bool____result > x v__x=0 r0 ; y ; end"},
      {"pfoo\n  IF x >\n    0, y\n", "if LOCAL bool____result > x v__x=0 r0 ; y ; end"},
      {"pfoo\n  if atan2(x, y) > a, x = 1\n",
       "if LOCAL bool____result atan2 x y r0 > r0 a r1 ; LOCAL x copy v__x=1 v__x=1 r0 ; end"},
      {"pfoo\n  while a < 3, a = a + 1\n",
       "while LOCAL bool____result < a v__a=3 r0 ; LOCAL a + a v__a=1 r0 ; end"},
      {"pfoo\n  if x>" + zeros232 + ", y\n", "if LOCAL bool____result > x v__x=0 r0 ; y ; end"},
      // "else" is taken on any later postline of the body until it has been used once; without
      // a comma the postline goes on after the word.
      {"pfoo\n  if x > 0, y\n  z\n  Else, x\n",
       "if LOCAL bool____result > x v__x=0 r0 ; y ; z ; else x ; end"},
      {"pfoo\n  if a, y\n  else x\n", "if LOCAL bool____result copy a a r0 ; y ; else x ; end"},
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
  std::string twelve = "pfoo\n  [a]", twelveCalls = "call:p__0:2", twelveBodies = " a ; end";
  for (int n = 1; n < 12; ++n) {
    twelve += ", [a]";
    twelveCalls += " call:p__" + std::to_string(n) + ":2";
    twelveBodies += " a ; end";
  }
  struct Case {
    std::string post;
    std::string tokens;
    std::string firstBlock;  // the body that postblock p__0:2 starts at
  };
  const Case cases[] = {
      // Two blocks on one line: two calls and two records; their bodies follow every named one.
      {"pfoo\n  [a] , [b]\npbar\n  x\n", "call:p__0:2 call:p__1:2 ; end x ; end a ; end b ; end",
       "a ; end"},
      // After an "if" prefix the column counts the removed prefix, and after the jump to the
      // block's end the line is the file's again.
      {"pfoo\n  if x > 0, [y], [z]\n",
       "if LOCAL bool____result > x v__x=0 r0 ; call:p__0:2 call:p__1:2 ; end y ; end z ; end",
       "y ; end"},
      // A block over two lines with a block nested in it; the calling line goes on after "]".
      {"pfoo\n  [x, [y]\n   z], a\n  b\n",
       "call:p__0:2 a ; b ; end x call:p__1:2 ; z ; end y ; end", "x call:p__1:2 ; z ; end"},
      // Inside a block, a formula ends at the block's "]" (one in a text does not count), a line
      // that begins with "[" is items, and a line without "]" ends the postline as usual.
      {"pfoo\n  [x = 1]\n", "call:p__0:2 ; end LOCAL x copy v__x=1 v__x=1 r0 ; ; end",
       "LOCAL x copy v__x=1 v__x=1 r0 ; ; end"},
      {"pfoo\n  [x\n   sabc = \"a]\"]\n",
       "call:p__0:2 ; end x ; LOCAL $sabc copy \"a]\" \"a]\" t0 ; ; end",
       "x ; LOCAL $sabc copy \"a]\" \"a]\" t0 ; ; end"},
      {"pfoo\n  [[x = 1], y]\n",
       "call:p__0:2 ; end call:p__1:2 y ; end LOCAL x copy v__x=1 v__x=1 r0 ; ; end",
       "call:p__1:2 y ; end"},
      {"pfoo\n  [x, \"]\"]\n", "call:p__0:2 ; end x \"]\" ; end", "x \"]\" ; end"},
      // A text or a "[" before the first "=", or an "=" only past the block's "]", makes items.
      {"pfoo\n  [sabc = \"t\"]\n", "call:p__0:2 ; end LOCAL $sabc copy \"t\" \"t\" t0 ; ; end",
       "LOCAL $sabc copy \"t\" \"t\" t0 ; ; end"},
      {"pfoo\n  [a] , [b = 1]\n",
       "call:p__0:2 call:p__1:2 ; end a ; end LOCAL b copy v__b=1 v__b=1 r0 ; ; end", "a ; end"},
      {"pfoo\n  [\n   \"x=\", x]\n", "call:p__0:2 ; end \"x=\" x ; end", "\"x=\" x ; end"},
      {"pfoo\n  [a, [b = 1]]\n",
       "call:p__0:2 ; end a call:p__1:2 ; end LOCAL b copy v__b=1 v__b=1 r0 ; ; end",
       "a call:p__1:2 ; end"},
      // "]" ends the postline even after a comma, so that a false "if" skips no further.
      {"pfoo\n  [if a, x,]\n", "call:p__0:2 ; end if LOCAL bool____result copy a a r0 ; x ; end",
       "if LOCAL bool____result copy a a r0 ; x ; end"},
      {twelve + "\n", twelveCalls + " ; end" + twelveBodies, "a ; end"},
      // A block ends at a line that does not begin with a blank, as a body does.
      {"pfoo\n  [x\nb]\npbar\n  y\n", "call:p__0:2 ; end y ; end x ; end", "x ; end"},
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
  EXPECT_EQ(Compile("pfoo\n  g = 1\n"), "LOCAL g copy v__g=1 v__g=1 r0 ; end");
}

}  // namespace
}  // namespace wirerev
