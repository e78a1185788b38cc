// The listing of a compiled post for --dump and --check.
#include "compiler/post_dump.h"

#include <cstring>
#include <string>

#include "interp/token_printer.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

// The end token of the piece that starts at `from`: 9999 for a formula, 30000 for a postblock.
int32_t EndOf(int32_t from, int16_t endIdtyp) {
  // The bound at ptxin, the next free slot, ends the scan when a piece has no end token; the
  // result is then ptxin itself.
  int32_t at = from;
  while (at < gPost.ptxin && gPost.tokens[at].idtyp != endIdtyp) ++at;
  // This is the index of the end token, so callers add 1 to make StreamText's exclusive end take
  // that token in.
  return at;
}

void DumpVariables(FILE* out) {
  std::fputs("variables (index name letters format value [formula])\n", out);
  for (int16_t i = 0; i < gPost.vn; ++i) {
    // A predefined variable is listed only when something sets it apart: letters, a nonzero value,
    // a formula or a format above 1. One the post declared is listed even at 0 with no letters.
    const bool shown = i >= kPredefinedNumerics || gPost.letters[i][0] != '\0' ||
                       gPost.VR[i] != 0.0 || gPost.FMLX[i] != 0 || gPost.fmtno[i] > 1;
    if (!shown) continue;
    std::fprintf(out, "  %5d %-25s %-8s %2d %s", i, gPost.varName[i],
                 gPost.letters[i][0] != '\0' ? gPost.letters[i] : "-", gPost.fmtno[i],
                 NumberText(gPost.VR[i]).c_str());
    // 0 can stand for "no formula" because the token stream starts at index 1.
    if (gPost.FMLX[i] != 0) {
      std::fprintf(out, "  = %s",
                   StreamText(gPost.FMLX[i], EndOf(gPost.FMLX[i], kIdEndOfLine) + 1).c_str());
    }
    std::fputc('\n', out);
  }
}

void DumpStrings(FILE* out) {
  std::fputs("strings (index name value [selection])\n", out);
  for (int16_t i = 0; i < gPost.Sn; ++i) {
    // Predefined strings with neither text nor selection are left out; a string the post declared
    // is shown even when empty.
    if (i < kPredefinedStrings && gPost.strValue[i][0] == '\0' && gPost.strFormula[i] == 0)
      continue;
    std::fprintf(out, "  %5d %-25s \"%s\"", i, gPost.strName[i], gPost.strValue[i]);
    if (gPost.strFormula[i] != 0) {
      // A selection is printed as a fixed run of three tokens, with no search for an end token as
      // formulas have.
      std::fprintf(out, "  = %s", StreamText(gPost.strFormula[i], gPost.strFormula[i] + 3).c_str());
    }
    std::fputc('\n', out);
  }
}

void DumpFormats(FILE* out) {
  std::fputs("formats (number lead.trail round point, second set, zeros l t, n, sign, value)\n",
             out);
  for (int n = 1; n < kFormatCount; ++n) {
    const PostFormat& f = gPost.formats[n];
    // Slot 0 is the yardstick and is not listed itself. A format whose bytes all equal it is
    // skipped, even if the post declared it so.
    if (std::memcmp(&f, &gPost.formats[0], sizeof f) == 0) continue;
    std::fprintf(out, "  %2d %d.%d r%d p%d | %d.%d r%d p%d | l%d t%d n%d s%d v%d\n", n,
                 f.leadDigits, f.trailDigits, f.roundDigit, f.pointMode, f.leadDigitsM,
                 f.trailDigitsM, f.roundDigitM, f.pointModeM, f.leadZeros, f.trailZeros, f.nFlag,
                 f.signMode, f.valueMode);
  }
}

void DumpReaderTables(FILE* out) {
  std::fputs("string table (text variable number)\n", out);
  for (int i = 0; i < gPost.Strtblsiz; ++i) {
    const StringTableEntry& e = gPost.stringTable[i];
    std::fprintf(out, "  %3d \"%s\" %s %d\n", i, e.text, e.variableName, e.number);
  }
  std::fputs("user table (text postblock)\n", out);
  for (int i = 0; i < gPost.Usertblsiz; ++i) {
    const UserTableEntry& e = gPost.userTable[i];
    std::fprintf(out, "  %3d \"%s\" %s\n", i, e.text, e.postblockName);
  }
  std::fputs("pattern addresses (pattern variable occurrence)\n", out);
  for (int i = 0; i < gPost.patternCount; ++i) {
    const PatternAddress& e = gPost.patterns[i];
    std::fprintf(out, "  %3d \"%s\" %s %d\n", i, e.pattern, NumericName(e.variableIndex).c_str(),
                 e.occurrences);
  }
  std::fputs("comment pairs (start number end number)\n", out);
  for (const CommentPair& c : gPost.commentPairs) {
    // The pairs carry no count here: the first empty start text ends the list.
    if (c.startText[0] == '\0') break;
    std::fprintf(out, "  \"%s\" %d \"%s\" %d\n", c.startText, c.startNumber, c.endText,
                 c.endNumber);
  }
}

void DumpLookupTables(FILE* out) {
  std::fputs("lookup tables (number: rows)\n", out);
  for (int t = 0; t < gPost.lookupCount; ++t) {
    const LookupDirectoryEntry& e = gPost.lookupDirectory[t];
    std::fprintf(out, "  %d:", e.tableNumber);
    for (int r = 0; r < e.rowCount; ++r) {
      // All tables share two parallel row arrays. With firstRow 4 and rowCount 3, rows 4, 5 and 6
      // are printed.
      std::fprintf(out, " %s,%s", NumberText(gPost.lookupFirst[e.firstRow + r]).c_str(),
                   NumberText(gPost.lookupSecond[e.firstRow + r]).c_str());
    }
    std::fputc('\n', out);
  }
}

void DumpQuestionsAndBuffers(FILE* out) {
  std::fputs("questions (number item prompt)\n", out);
  for (int q = 1; q < kQuestionSlots; ++q) {
    const QuestionSlot& s = gPost.questions[q];
    // A slot is skipped only if prompt, index and type are all empty, since type 0 or index 0
    // alone can belong to a used question.
    if (s.qPrompt[0] == '\0' && s.qItemIndex == 0 && s.qItemType == 0) continue;
    std::fprintf(out, "  %2d %s \"%s\"\n", q, TokenText(Token{s.qItemType, s.qItemIndex}).c_str(),
                 s.qPrompt);
  }
  std::fputs("buffers (number mode width load)\n", out);
  for (int b = 0; b < kBufferCount; ++b) {
    const BufferFile& f = gPost.buffers[b];
    if (f.width == 0 && f.mode == 0) continue;
    // Slots count from 0 and buffer numbers from 1, so buffers[0] is printed as 1.
    std::fprintf(out, "  %2d %d %d %d\n", b + 1, f.mode, f.width, f.loadFlag);
  }
}

void DumpPostblocks(FILE* out) {
  std::fputs("postblocks (index name, then a postline a line)\n", out);
  for (int16_t p = 0; p < gPost.postblockCount; ++p) {
    const int32_t start = gPost.PXLIST[p];
    // A start of 0 marks a name that has no compiled body.
    if (start == 0) continue;
    std::fprintf(out, "  %5d %s\n", p, gPost.postblockName[p]);
    int32_t lineStart = start;
    // Each end-of-line token closes a printed line and the next begins after it. For a body at 10
    // with line ends at 12 and 14 and its block end at 15, the lines are 10-12, 13-14 and 15
    // alone.
    for (int32_t at = start; at < gPost.ptxin; ++at) {
      const int16_t idtyp = gPost.tokens[at].idtyp;
      if (idtyp != kIdEndOfLine && idtyp != kIdEndOfBlock) continue;
      std::fprintf(out, "        %s\n", StreamText(lineStart, at + 1).c_str());
      if (idtyp == kIdEndOfBlock) break;
      lineStart = at + 1;
    }
  }
}

}  // namespace

// The counts include predefined names, so an empty post does not show zeros for them. Tokens are
// ptxin - 1 because slot 0 is not used.
void SummarizePost(FILE* out, const char* postName) {
  std::fprintf(out, "%s: %d variables, %d strings, %d postblocks, %d tokens\n", postName, gPost.vn,
               gPost.Sn, gPost.postblockCount, gPost.ptxin - 1);
}

// Run this after both passes: bodies get their start in PXLIST only in pass two, and the bracket
// blocks, listed among the postblocks, are compiled last.
void DumpPost(FILE* out) {
  DumpVariables(out);
  DumpStrings(out);
  DumpFormats(out);
  DumpReaderTables(out);
  DumpLookupTables(out);
  DumpQuestionsAndBuffers(out);
  DumpPostblocks(out);
}

}  // namespace wirerev
