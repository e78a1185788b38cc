// The postblock executor: the main loop over a postblock's tokens, the call stack, conditions and
// loops, the postline ends that write the output line, trace lines, questions and prompts.
#include "interp/executor.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "base/trace_hooks.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "interp/formula_evaluator.h"
#include "interp/number_format.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "post/progress.h"
#include "post/tokens.h"

namespace wirerev {

ExecutorState gExecutor;

namespace {

// The item e ends the output line in the middle of a postline; the main loop reads its token as
// this code.
constexpr int16_t kItemE = -kIdEndOfLine;
constexpr double kConditionTrue = 1e-12;  // a condition holds when its magnitude reaches this

// However a run ends, by its last token, by ex, by a fatal error or a user break, the executor is
// left with no postblock running, so that the next run starts at the top.
struct DepthReset {
  DepthReset() = default;
  DepthReset(const DepthReset&) = delete;
  DepthReset& operator=(const DepthReset&) = delete;
  ~DepthReset() { gExecutor.depth = 0; }
};

[[noreturn]] void Damaged() {
  StopWithContext(kMsgDamagedCompiledPost);
}

Token TokenAt(int32_t at) {
  // 0 < at < ptxin in one unsigned test (ptxin is at least 1).
  if (static_cast<uint32_t>(at - 1) >= static_cast<uint32_t>(gPost.ptxin - 1)) Damaged();
  return gPost.tokens[at];
}

CallFrame& CurrentFrame() {
  return gExecutor.frames[gExecutor.depth];
}

const char* BlockName(int16_t p) {
  return gPost.postblockName[p];
}

FILE* NciOutput() {
  return gFiles.byKind[kFileNciOutput].stream;
}

// At every postblock start, and at every repetition of a "while", so that an endless loop can
// still be stopped.
void PollBreak() {
  if (ConBreakPressed()) {
    gRun.ExitCode = kExitBreak;
    AbortRun();
  }
  ProgressTick();
}

// The error context names the postblock that runs at the top; with bug2 positive also the
// innermost one, with bug2 negative the whole chain of calls (cut at the context's length).
void RebuildErrorContext() {
  const double bug2 = gPost.VR[kBug2];
  // Without the whole chain the text follows from two postblocks: built again only when one of
  // them, or the text since it was built, changed. They can only have changed after a call, the
  // end of a postblock or a change of bug2, so that most tokens stop at the first test.
  ExecutorState& x = gExecutor;
  const auto bug2Bits = std::bit_cast<uint64_t>(bug2);
  if (bug2Bits == x.contextBug2 && !x.framesChanged && x.contextBuilt == gConsole.contextChanges) {
    return;
  }
  x.contextBug2 = bug2Bits;
  x.framesChanged = bug2 < 0.0;  // the whole chain is looked at again at every token
  const int16_t top = x.frames[1].postblock;
  const int16_t inner = bug2 > 0.0 && x.depth > 1 ? CurrentFrame().postblock : int16_t{-1};
  if (!(bug2 < 0.0) && x.contextBuilt == gConsole.contextChanges && x.contextTop == top &&
      x.contextInner == inner) {
    return;
  }
  char context[kErrorContextSize];
  CopyText(context, BlockName(top));
  if (bug2 > 0.0 && gExecutor.depth > 1) {
    AppendText(context, " ");
    AppendText(context, BlockName(CurrentFrame().postblock));
  } else if (bug2 < 0.0) {
    for (int16_t d = 2; d <= gExecutor.depth; ++d) {
      AppendText(context, " ");
      AppendText(context, BlockName(gExecutor.frames[d].postblock));
    }
  }
  SetErrorContext(context);
  x.contextTop = top;
  x.contextInner = inner;
  x.contextIsTop = !(bug2 > 0.0 && x.depth > 1) && !(bug2 < 0.0 && x.depth > 1);
  x.contextBuilt = gConsole.contextChanges;
}

// A postblock starting at the top has just set its own name as the context: what looking at the
// context at its first token would build, unless bug2 asks for the whole chain. Noted so, that
// look finds it built.
void NoteTopContext(int16_t n) {
  ExecutorState& x = gExecutor;
  const double bug2 = gPost.VR[kBug2];
  x.contextTop = n;
  x.contextInner = -1;
  x.contextIsTop = true;
  x.contextBuilt = gConsole.contextChanges;
  x.contextBug2 = std::bit_cast<uint64_t>(bug2);
  x.framesChanged = bug2 < 0.0;
}

void WriteTraceLine(FILE* nci) {
  PutRunLine(nci, gOutputLine.text, gOutputLine.length);
}

// The trace name, its text written now when it was noted as a postblock's name alone.
const char* LastTraceName() {
  ExecutorState& x = gExecutor;
  if (x.lastTraceBlock >= 0) {
    // The output line writes the name itself, with the count it had: a later count is its.
    if (x.lastTraceBlockChanges == x.lastTraceChanges) {
      CopyText(x.lastTraceName, BlockName(x.lastTraceBlock));
    }
    x.lastTraceBlock = -1;
  }
  return x.lastTraceName;
}

// A trace line at a postline end that wrote nothing, when the running postblocks changed: the
// pending line with the annotations, which the pending line itself does not keep.
void Trace(bool endOfLine) {
  ExecutorState& x = gExecutor;
  // Without the whole chain only a changed context has anything to do.
  if (!(gPost.VR[kBug2] < 0.0) && x.lastTraceChanges == gConsole.contextChanges) return;
  FILE* nci = NciOutput();
  const bool negative = gPost.VR[kBug2] < 0.0;
  if (nci != nullptr && negative && endOfLine && !x.lineWritten &&
      std::strcmp(gConsole.errorContext, LastTraceName()) != 0) {
    char kept[kOutputLineSize];
    std::memcpy(kept, gOutputLine.text, sizeof kept);
    const size_t keptLength = gOutputLine.length;
    LineAnnotations();
    WriteTraceLine(nci);
    std::memcpy(gOutputLine.text, kept, sizeof kept);
    gOutputLine.length = keptLength;
  } else if ((nci == nullptr || !negative || x.lineWritten) &&
             x.lastTraceChanges != gConsole.contextChanges) {
    x.lastTraceChanges = gConsole.contextChanges;
    // A context built from the top postblock alone is its name: noted by the postblock, the
    // text written only when a trace line compares it (with bug2 negative), which is rare.
    if (x.contextBuilt == gConsole.contextChanges && x.contextIsTop) {
      x.lastTraceBlock = x.contextTop;
      x.lastTraceBlockChanges = gConsole.contextChanges;
    } else {
      CopyText(x.lastTraceName, gConsole.errorContext);
      x.lastTraceBlock = -1;
    }
  }
}

// Whether the error context and the trace name are known to be current, so that neither needs a
// look before and after the next token: with fastmode set nothing is traced; otherwise bug2 is as
// the context was last looked at (and not negative, which keeps framesChanged set), no call or
// end of a postblock since, and the context's text both built from that and copied for the trace.
// Also that newglobal is not 1, so that decoded assignments run without the general evaluation.
// It holds across every token that changes none of these (an assignment to anything but
// fastmode, bug2 and newglobal, a postline end that wrote nothing), so that those tokens skip the
// looks. Notes in settledTracing whether fastmode is 0, which a settled state keeps as it is.
[[gnu::always_inline]] inline bool ContextSettled() {
  ExecutorState& x = gExecutor;
  if (gPost.VR[kNewglobal] == 1.0) return false;
  x.settledTracing = gPost.VR[kFastmode] == 0.0;
  if (!x.settledTracing) return true;
  return std::bit_cast<uint64_t>(gPost.VR[kBug2]) == x.contextBug2 && !x.framesChanged &&
         x.contextBuilt == gConsole.contextChanges && x.lastTraceChanges == gConsole.contextChanges;
}

// Moves the cursor past the next end of postline. It never passes the end of the postblock: a
// postline cut short by it leaves the cursor there, to end the block.
void SkipPostline(int32_t& cursor) {
  for (;;) {
    const Token token = TokenAt(cursor);
    if (token.idtyp == kIdEndOfBlock) return;
    ++cursor;
    if (token.idtyp == kIdEndOfLine) return;
  }
}

void CallPostblock(int16_t p) {
  if (p < 0 || p >= gPost.postblockCount) Damaged();
  ++gExecutor.depth;
  if (gExecutor.depth > kMaxCallDepth) {
    ConClear();
    ConMessage(kMsgPostblocksTooDeep);
    ConText(BlockName(p));
    ConNewline();
    FatalWithContext();
  }
  const int32_t body = gPost.PXLIST[p];
  if (body == 0) {
    --gExecutor.depth;  // a postblock without a body does nothing
    return;
  }
  if (gTraceHooks != nullptr) gTraceHooks->postblock(p, gExecutor.depth);
  PollBreak();
  gExecutor.frames[gExecutor.depth] = CallFrame{false, 0, body, p};
  gExecutor.framesChanged = true;
}

// "if", "while", and an "else" that the main loop reaches itself. The cursor stands after the
// condition token. True when the token changed nothing but the frame, the condition's value and
// the result slots: an "else", or a condition run from its decoded form.
bool RunCondition(int16_t kind) {
  CallFrame& frame = CurrentFrame();
  const int32_t conditionToken = frame.cursor - 1;
  const bool lastIfHeld = frame.elseFlag;
  frame.whileReturn = 0;
  frame.elseFlag = false;

  if (kind == kIdElse) {
    // An "else" that does not follow its "if" directly (the compiler accepts it on a later
    // postline): its postline runs exactly when the frame's last "if" did not hold.
    if (lastIfHeld) SkipPostline(frame.cursor);
    return true;
  }

  const Token local = TokenAt(frame.cursor);
  if (local.idtyp != kIdOperator || local.index != kOpLocal) Damaged();
  ++frame.cursor;
  DecodedFormula* decoded = RunDecodedAssignment(frame.cursor);
  if (decoded == nullptr) RunLocalFormula(frame.cursor);
  ++frame.cursor;  // past the condition's end marker, to the postline's first item

  if (std::fabs(gPost.VR[kBoolResult]) >= kConditionTrue) {
    if (kind == kIdWhile) {
      frame.whileReturn = conditionToken;
    } else {
      frame.elseFlag = true;
    }
    return decoded != nullptr;
  }
  // Where a condition that does not hold leads follows from the tokens alone: kept with its
  // decoded form once found.
  if (decoded != nullptr && decoded->skipTo != 0) {
    frame.cursor = decoded->skipTo;
    return true;
  }
  SkipPostline(frame.cursor);
  if (kind == kIdIf && TokenAt(frame.cursor).idtyp == kIdElse) ++frame.cursor;
  if (decoded == nullptr) return false;
  decoded->skipTo = frame.cursor;
  return true;
}

enum class LineEnd : int8_t {
  kQuiet,        // nothing written, no loop repeated: the context and trace stay as they were
  kDone,         // a line written or a "while" repeated
  kElseSkipped,  // an "else" postline was skipped
};

// The end of a postline (9999) or the item e. A predefined postblock's postline end, and e
// anywhere, write the output line; a user postblock's items join its caller's line.
[[gnu::always_inline]] inline LineEnd EndOfLine(bool itemE) {
  CallFrame& frame = CurrentFrame();
  if (itemE || frame.postblock < kPredefinedPostblocks) {
    gPost.VR[kNcLout] = -1.0;
    gExecutor.lineWritten = WriteOutputLine();
    if (gExecutor.lineWritten) gPost.VR[kNcLout] = gExecutor.depth;
  }
  if (itemE) return LineEnd::kDone;

  if (gOutputLine.text[0] != '\0') gPost.VR[kNcLout] = -1.0;
  if (frame.whileReturn != 0) {
    frame.cursor = frame.whileReturn;
    PollBreak();
    return LineEnd::kDone;
  }
  if (frame.elseFlag && TokenAt(frame.cursor).idtyp == kIdElse) {
    ++frame.cursor;
    SkipPostline(frame.cursor);
    return LineEnd::kElseSkipped;
  }
  return gExecutor.lineWritten ? LineEnd::kDone : LineEnd::kQuiet;
}

void CheckNumeric(int16_t v) {
  if (v < 0 || v >= gPost.vn) Damaged();
}
void CheckString(int16_t s) {
  if (s < 0 || s >= gPost.Sn) Damaged();
}

// Prints a piece of a prompt on the host through a bounded buffer.
void PrintPiece(std::string_view piece) {
  char chunk[kOutputLineSize];
  while (!piece.empty()) {
    const size_t taken = std::min(piece.size(), sizeof chunk - 1);
    std::memcpy(chunk, piece.data(), taken);
    chunk[taken] = '\0';
    ConHostText(chunk);
    piece.remove_prefix(taken);
  }
}

void PrintNumeric(int16_t v, bool previous) {
  char text[kFormatTextSize];
  RoundToFormat(v, previous ? gPost.VP[v] : gPost.VR[v], text);
  ConHostText(gPost.letters[v]);
  ConHostText(text);
}

// What a "//name//" reference of a prompt names: a numeric variable's value (kIdNumeric) or
// previous value (kIdPrevious), or a string variable (kIdString); index -1 when it names nothing.
struct PromptReference {
  int16_t idtyp = kIdNumeric;
  int16_t index = -1;
};

PromptReference ResolveReference(std::string_view name) {
  if (name.empty() || name.size() > kMaxPromptReference) return {};
  char reference[kMaxPromptReference + 1];
  CopyText(reference, name);
  if (name.starts_with(kPreviousPrefix)) {
    return {kIdPrevious, FindNumeric(reference + kPreviousPrefix.size())};
  }
  if (reference[0] == 's') {
    const int16_t s = FindString(reference);
    if (s >= 0) return {kIdString, s};
  }
  return {kIdNumeric, FindNumeric(reference)};
}

// A name that is nothing shows nothing.
void PrintReference(std::string_view name) {
  const PromptReference r = ResolveReference(name);
  if (r.index < 0) return;
  if (r.idtyp == kIdString) {
    ConHostText(gPost.strValue[r.index]);
  } else {
    PrintNumeric(r.index, r.idtyp == kIdPrevious);
  }
}

// Walks a prompt: `piece` for each stretch of plain text, `reference` for each "//name//". An
// opening "//" without a closing one is plain text, with the rest of the prompt.
template <typename Piece, typename Reference>
void WalkPrompt(std::string_view rest, Piece piece, Reference reference) {
  for (;;) {
    const size_t open = rest.find("//");
    if (open == std::string_view::npos) {
      piece(rest);
      return;
    }
    piece(rest.substr(0, open));
    const size_t close = rest.find("//", open + 2);
    if (close == std::string_view::npos) {
      piece(rest.substr(open));
      return;
    }
    reference(rest.substr(open + 2, close - open - 2));
    rest.remove_prefix(close + 2);
  }
}

// Whether the prompt shows the value that a numeric answer goes into, so that it is the default.
bool PromptShowsAnswerValue(const QuestionSlot& slot) {
  bool shown = false;
  WalkPrompt(
      slot.qPrompt, [](std::string_view) {},
      [&](std::string_view name) {
        const PromptReference r = ResolveReference(name);
        shown = shown || (r.idtyp == slot.qItemType && r.index == slot.qItemIndex);
      });
  return shown;
}

bool IsBlank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return false;
  }
  return true;
}

[[noreturn]] void StopAtQuestion(int16_t q, int message) {
  ConClear();
  ConMessage(kMsgQuestion);
  ConInt(q, 2);
  ConMessage(message);
  ConNewline();
  FatalWithContext();
}

// The answer to scopyfile names a file that is read in the place of the ext side file.
void OpenCopyFile(const char* name) {
  FILE*& ext = gFiles.byKind[kFileExt].stream;
  if (ext != nullptr) std::fclose(ext);
  ext = std::fopen(name, "rb");
  if (ext == nullptr) {
    NoteOpenFailure(name, errno);
    ConClear();
    ConMessage(kMsgCannotOpenFile);
    ConText(name);
    ConNewline();
    FatalSilent();
  }
}

bool IsStringItem(int16_t idtyp) {
  return idtyp == kIdString || idtyp == kIdForcedString || idtyp == kIdQuotedText ||
         idtyp == kIdBackquoteString || idtyp == kIdTildeString;
}

}  // namespace

void RunPostblock(int16_t n) {
  DepthReset reset;
  gExecutor.depth = 0;
  if (n < 0 || n >= gPost.postblockCount) return;

  ClearOutputLine();
  gExecutor.exitFlag = false;
  gExecutor.baseDepth = 1;
  gExecutor.lineWritten = false;
  SetErrorContext(BlockName(n));
  NoteTopContext(n);
  if (gPost.VR[kFastmode] == 0.0 && NciOutput() != nullptr && gPost.VR[kBug2] < 0.0) {
    LineAnnotations();
    WriteTraceLine(NciOutput());
    ClearOutputLine();
  }

  const int32_t body = gPost.PXLIST[n];
  if (body == 0) return;
  if (gTraceHooks != nullptr) gTraceHooks->postblock(n, 1);
  gExecutor.depth = 1;
  gExecutor.frames[1] = CallFrame{false, 0, body, n};
  PollBreak();

  ExecutorState& x = gExecutor;
  x.settled = ContextSettled();
  while (x.depth >= x.baseDepth) {
    CallFrame& frame = CurrentFrame();
    Token token = TokenAt(frame.cursor++);
    // Most tokens are assignments and postline ends; with the context and trace settled, those
    // that leave them so need nothing else (neither sets exitFlag). A decoded assignment's end
    // marker, which ends its postline, is taken at once.
    const bool settled = x.settled;
    if (token.idtyp == kIdOperator && settled && RunDecodedAssignmentAlone(frame.cursor)) {
      ++frame.cursor;
      x.lineWritten = false;
      const LineEnd end = EndOfLine(false);
      if (end == LineEnd::kQuiet) continue;
      if (end == LineEnd::kElseSkipped) {
        x.settled = false;
        continue;
      }
      // A line written or a while repeated: as after any postline end (fastmode as it was
      // before the assignment, which did not change it; no exitFlag).
      if (x.settledTracing) Trace(true);
      x.settled = ContextSettled();
      continue;
    }

    const bool tracing = settled ? x.settledTracing : gPost.VR[kFastmode] == 0.0;
    if (!settled && tracing && NciOutput() != nullptr) RebuildErrorContext();
    x.lineWritten = false;

    // Formulas and postline ends are nearly all the tokens a post runs: tested first, the other
    // kinds through the switch.
    bool endOfLine = false;
    if (token.idtyp == kIdOperator) {
      RunLocalFormula(frame.cursor);
    } else if (token.idtyp == kIdEndOfLine) {
      endOfLine = true;
      const LineEnd end = EndOfLine(false);
      if (end == LineEnd::kElseSkipped) {
        x.settled = false;
        continue;
      }
      if (end == LineEnd::kQuiet && settled) continue;
    } else {
      const int16_t idtyp = token.idtyp == kIdNumeric && token.index == kE ? kItemE : token.idtyp;
      switch (idtyp) {
        case kIdNumeric:
        case kIdPrevious:
        case kIdForcedNumeric:
        case kIdUpdateOnly:
        case kIdAtItem:
        case kIdTildeNumeric:
        case kIdBackquoteNumeric:
          CheckNumeric(token.index);
          OutputVariableItem(token.index, idtyp);
          break;
        case kIdString:
        case kIdForcedString:
        case kIdQuotedText:
        case kIdBackquoteString:
        case kIdTildeString:
          CheckString(token.index);
          OutputStringItem(token.index, idtyp);
          break;
        case kIdPostblock:
          CallPostblock(token.index);
          // A call leaves the context to be looked at again at the next token (framesChanged).
          if (tracing) Trace(false);
          x.settled = false;
          continue;
        case kIdIf:
        case kIdWhile:
        case kIdElse:
          if (RunCondition(idtyp) && settled) continue;
          break;
        case kIdKeyword:
          if (token.index == kKwFleader) OutputLeader();
          break;
        case kIdQuestion:
          AskQuestion(token.index);
          break;
        case kItemE:
          endOfLine = true;
          EndOfLine(true);
          break;
        case kIdEndOfBlock:
          --gExecutor.depth;
          gExecutor.framesChanged = true;
          // As after a call; neither sets exitFlag.
          if (tracing) Trace(false);
          x.settled = false;
          continue;
        default:
          break;
      }
    }

    if (tracing) Trace(endOfLine);
    x.settled = ContextSettled();

    if (gExecutor.exitFlag) {
      gPost.VR[kNcLout] = -1.0;
      if (WriteOutputLine()) gPost.VR[kNcLout] = gExecutor.depth;
      SetErrorContext(BlockName(n));
      gExecutor.depth = 0;
      ClearOutputLine();
      break;
    }
  }
}

void AskQuestion(int16_t q) {
  ConClear();
  if (q < 1 || q >= kQuestionSlots || IsBlank(gPost.questions[q].qPrompt)) {
    StopAtQuestion(q, kMsgIsNotDeclared);
  }
  const QuestionSlot& slot = gPost.questions[q];
  const int16_t item = slot.qItemIndex;
  // The item must be a variable that can hold the answer: fq also accepts other names.
  const bool numeric = slot.qItemType == kIdNumeric || slot.qItemType == kIdPrevious;
  const bool fits = numeric ? item >= 0 && item < gPost.vn
                            : IsStringItem(slot.qItemType) && item >= 0 && item < gPost.Sn;
  if (!fits) StopAtQuestion(q, kMsgNoVariableForAnswer);

  ShowPrompt(slot.qPrompt);
  char status[kAnswerSize] = "";
  if (numeric) {
    if (PromptShowsAnswerValue(slot)) status[0] = kAskShowsValue;
    ConAskReal(slot.qItemType == kIdNumeric ? &gPost.VR[item] : &gPost.VP[item], status);
    if (status[0] == kAnswerNoNumber) StopAtQuestion(q, kMsgAnswerNotANumber);
  } else {
    char* answer = gPost.strValue[item];
    ConAskString(answer, status);
    answer[kTextSize - 1] = '\0';
    gPost.VR[kNqc] = static_cast<double>(std::strlen(answer));
    if (item == kScopyfile && gPost.VR[kExtprg] == 0.0) OpenCopyFile(answer);
  }
  ConClearPrompt();
  ConClear();
  ShowProgressHeader();
}

void ShowPrompt(const char* text) {
  ConClear();
  ConClearPrompt();
  WalkPrompt(text, PrintPiece, PrintReference);
  ConHostNewline();
}

}  // namespace wirerev
