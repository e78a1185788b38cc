// The two passes over the post definition. Both read it line by line and classify each statement
// by its first character and first word; pass one declares names and records the bracket blocks
// of postlines, pass two compiles declarations and postblock bodies, then the bracket blocks.
//
// Between statements the lexer's position tells the driver what to do: position 0 on a non-empty
// line means a statement compiler read ahead and this line is the next statement; any other
// position means the line is used up.
#include "compiler/passes.h"

#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "compiler/declarations.h"
#include "compiler/lexer.h"
#include "compiler/postblock_compiler.h"
#include "post/post_tables.h"
#include "post/progress.h"

namespace wirerev {

namespace {

// A line with "=" or ":" and no double quote is a global formula or an initial value, unless it
// begins with "fq" or "FQ" (a question prompt may hold a colon).
bool IsFormulaLine() {
  const char* line = gLexer.line;
  if (std::strpbrk(line, "=:") == nullptr || std::strchr(line, '"') != nullptr) return false;
  return std::strncmp(line, "fq", 2) != 0 && std::strncmp(line, "FQ", 2) != 0;
}

// Back to the start of the post file; a position that cannot be set stops with kMsgFileReadError.
void RewindPost() {
  FILE* file = PostSource();
  if (file == nullptr) return;
  if (IoSeek(file, 0, SEEK_SET) != 0) StopWithContext(kMsgFileReadError);
  std::clearerr(file);
}

void StartPass() {
  LexerState& lx = gLexer;
  RewindPost();
  SetPostLine(0);
  lx.length = 0;
  lx.position = 0;
  lx.line[0] = '\0';
}

// Runs `statement` on every statement of the post, reading a line unless the last statement left
// one unread.
template <typename Statement>
void RunPass(Statement statement) {
  for (;;) {
    ProgressTick();
    if (gLexer.position != 0 || gLexer.length == 0) {
      ReadLine();
      if (gLexer.length == 0) return;
    }
    statement();
  }
}

// The statement's first word into the name buffer, which also names the statement in errors.
void ReadStatementWord() {
  ReadWord();
  SetErrorContext(gLexer.nameBuffer);
  gLexer.nameBuffer[kNameSize - 1] = '\0';  // stored names hold 25 characters
}

// ---- pass one

// keyword1 -> "fs" | "fs2" | "fmt" | "flktbl" | "fbuf" | other keywords (nothing yet)
void PassOneKeyword(int16_t keyword) {
  switch (keyword) {
    case kKwFs:
      CompileFs(false);
      break;
    case kKwFs2:
      CompileFs(true);
      break;
    case kKwFmt:
      CompileFmt(Pass::kOne);
      break;
    case kKwFlktbl:
      CompileFlktbl(Pass::kOne);
      break;
    case kKwFbuf:
      CompileFbuf();
      break;
    default:
      break;
  }
}

// postline1 -> blank {'"' text '"' | "'" text "'" | "[" bracket | char}
// Records every "[" outside quotes; RecordBracket reads ahead to its "]" and comes back to this
// line just after the "[", so brackets nested in it are recorded after it.
void ScanPostline() {
  LexerState& lx = gLexer;
  while (lx.position < lx.length) {
    const char c = lx.line[lx.position];
    if (c == '"' || c == '\'') {
      const char* close = std::strchr(lx.line + lx.position + 1, c);
      lx.position = close == nullptr ? lx.length : static_cast<int16_t>(close - lx.line + 1);
      continue;
    }
    if (c == '[') {
      const int16_t column = lx.position;
      RecordBracket();
      if (lx.position <= column) lx.position = static_cast<int16_t>(column + 1);
      continue;
    }
    ++lx.position;
  }
}

// statement1 -> formulaline | word [rest] | postline | other
void PassOneStatement() {
  LexerState& lx = gLexer;
  SetCharLower(lx.line[0]);
  if (lx.currentClass == kClassLower) {
    if (IsFormulaLine()) {
      CompileGlobalFormula(Pass::kOne);
      return;
    }
    ReadStatementWord();
    const char* word = lx.nameBuffer;
    switch (word[0]) {
      case 'f': {
        const int16_t keyword = FindKeyword(word);
        if (keyword < 0) StopAtPostLine(kMsgUnknownKeyword);
        PassOneKeyword(keyword);
        break;
      }
      case 'p':
        if (FindPostblock(word) < 0) AddPostblock(word);
        break;
      case 's':
        CompileStringVariable(Pass::kOne);
        break;
      default:
        break;
    }
    return;
  }
  if (lx.currentClass == kClassBlank) ScanPostline();
  ++lx.position;
}

// ---- pass two

// postblock -> name [postline] {blank postline}
void CompilePostblock(int16_t postblock) {
  PostTables& p = gPost;
  if (p.PXLIST[postblock] != 0)
    StopAtPostLineNaming(kMsgPostblockDefinedTwice, p.postblockName[postblock]);
  p.PXLIST[postblock] = p.ptxin;
  SkipBlanks();
  CompileBody(false);
}

// keyword2 -> "fmt" | "fstrsel" | "flktbl" | "fq" | "fstrtbl" | "fusertbl" | others (done)
void PassTwoKeyword(int16_t keyword) {
  switch (keyword) {
    case kKwFmt:
      CompileFmt(Pass::kTwo);
      break;
    case kKwFstrsel:
      CompileFstrsel();
      break;
    case kKwFlktbl:
      CompileFlktbl(Pass::kTwo);
      break;
    case kKwFq:
      CompileFq();
      break;
    case kKwFstrtbl:
      CompileFstrtbl();
      break;
    case kKwFusertbl:
      CompileFusertbl();
      break;
    default:
      break;  // fs, fs2, fbuf: pass one's; fleader: an output item only
  }
}

// statement2 -> formulaline | postblock | keyword2 | stringname [value] | answer
void PassTwoStatement() {
  LexerState& lx = gLexer;
  SetCharLower(lx.line[0]);
  if (lx.currentClass == kClassDigit) {
    CompileQuestionAnswer();
    ++lx.position;
    return;
  }
  // Only a line that begins with a letter was a declaration in pass one.
  const bool statementLine = lx.currentClass == kClassLower;
  if (IsFormulaLine()) {
    CompileGlobalFormula(Pass::kTwo);
    return;
  }
  ReadStatementWord();
  const char* word = lx.nameBuffer;
  if (word[0] == '\0') return;
  const int16_t keyword = word[0] == 'f' ? FindKeyword(word) : int16_t{-1};
  const int16_t postblock = word[0] == 'p' ? FindPostblock(word) : int16_t{-1};
  const int16_t string = word[0] == 's' ? FindString(word) : int16_t{-1};
  if (keyword >= 0) {
    PassTwoKeyword(keyword);
    return;
  }
  if (postblock >= 0) {
    CompilePostblock(postblock);
    return;
  }
  if (string >= 0) {
    if (statementLine) CompileStringVariable(Pass::kTwo);
    return;
  }
  // A numeric variable cannot start a statement without "=" or ":".
  if (FindNumeric(word) < 0) StopAtPostLineNaming(kMsgUnknownName, word);
  StopAtPostLine(kMsgUnknownKeyword);
}

}  // namespace

void PassOne() {
  StartPass();
  RunPass(PassOneStatement);
}

void PassTwo() {
  StartPass();
  RunPass(PassTwoStatement);
  RewindPost();
  CompileBrackets();
  gPost.VP[kEob] = 0.0;
}

}  // namespace wirerev
