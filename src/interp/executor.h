// The postblock executor: runs a compiled postblock straight from the token stream, postline by
// postline, with its own call stack for the user and bracket postblocks it calls. Conditions and
// formulas go to the formula evaluator, output items to the output line, which a predefined
// postblock's postline end writes. It also names the running postblocks for error messages,
// tests for the user break, asks the post's questions and writes trace lines when debugging.
#pragma once

#include <cstdint>

#include "base/console.h"

namespace wirerev {

inline constexpr int kMaxCallDepth = 26;

struct CallFrame {
  bool elseFlag = false;    // the frame's last "if" was true: a following "else" is skipped
  int32_t whileReturn = 0;  // token of the "while" to test again at the postline's end; 0 none
  int32_t cursor = 0;       // next token of the frame's postblock
  int16_t postblock = -1;
};

struct ExecutorState {
  CallFrame frames[kMaxCallDepth + 1];  // by depth, 1 to 26; frame 0 is unused
  int16_t depth = 0;                    // 0 while no postblock runs
  int16_t baseDepth = 1;
  bool exitFlag = false;     // set by the item ex: the run ends after the current item
  bool lineWritten = false;  // the last postline end wrote a line
  // The error context as of the last trace line, so that only a change of the running postblocks
  // makes a new one.
  char lastTraceName[kErrorContextSize] = "";
  uint32_t lastTraceChanges = UINT32_MAX;  // gConsole.contextChanges when it was last copied
  // lastTraceName noted as the name of this postblock (when the context was that name alone)
  // without writing it, as of that count of changes; -1 when lastTraceName holds the text.
  int16_t lastTraceBlock = -1;
  uint32_t lastTraceBlockChanges = 0;
  // What the error context was last built from (RebuildErrorContext): the top and the innermost
  // postblock (-1 when not shown), and gConsole.contextChanges right after.
  int16_t contextTop = -1;
  int16_t contextInner = -1;
  bool contextIsTop = false;  // the text built is the top postblock's name alone
  uint32_t contextBuilt = UINT32_MAX;
  // bug2 when the context was last looked at, and whether a call or the end of a postblock may
  // have changed the running ones since (kept set while bug2 is negative): with neither changed
  // nor the console's context, the context is the same without comparing frames.
  uint64_t contextBug2 = 0;
  bool framesChanged = true;
  // The context and trace name known current, so that the next token needs no look at them
  // (ContextSettled in the executor); false is always safe.
  bool settled = false;
  bool settledTracing = false;  // while settled: fastmode is 0, so that tokens are traced
};

extern ExecutorState gExecutor;

// Runs postblock n, and every postblock it calls, to its end. Called only while no postblock runs
// (the run driver, the reverse-post loop); it starts with an empty output line. A postblock
// without a body does nothing. The user break, polled at every postblock start and at every
// repetition of a "while", ends the run with ExitCode -2. Stops: kMsgPostblocksTooDeep and the
// postblock's name past 26 nested calls; kMsgDamagedCompiledPost for tokens that are not a compiled
// postblock; and those of the questions, formulas and items. A fatal error leaves the executor
// ready for the next run.
void RunPostblock(int16_t n);

// Question q: shows its prompt and reads the answer into the question's variable (a number into
// the current or previous value, a text into a string variable, nqc := its length). An answer to
// scopyfile while extprg is 0 names a file that is opened for reading as the ext side file, so
// that mergeext copies it. A numeric question tells the host (the status byte) whether its prompt
// showed the value the answer goes into. Stops: kMsgQuestion, q, kMsgIsNotDeclared for a question
// without a prompt; kMsgQuestion, q, kMsgAnswerNotANumber when the host could get no number;
// kMsgCannotOpenFile and the name when the answered file cannot be opened.
void AskQuestion(int16_t q);

// Shows a prompt on the host, with each "//name//" replaced: a string variable by its text, a
// numeric variable by its letters and its value rounded to its format, "prv_" and a numeric name
// by the letters and the previous value. A reference that names nothing shows nothing; an opening
// "//" without a closing one is shown as it stands, with the rest of the prompt.
void ShowPrompt(const char* text);

}  // namespace wirerev
