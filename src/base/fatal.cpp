// Fatal errors: the screen sequence of an error, then the unwind to the entry's catch.
#include "base/fatal.h"

#include "base/console.h"
#include "base/message_ids.h"
#include "base/run_options.h"
#include "base/string_utils.h"

namespace wirerev {

void FinishFatal(int closingMessage) {
  // The error is still on the screen here; without this wait the clear below would wipe it before
  // it could be read. It waits with "-e" too.
  ConWaitKey();
  ConClear();
  ConClearPrompt();
  ConMessageLine(closingMessage);
  FatalSilent();
}

void FatalAtPostLine() {
  NoteErrorPlace(ErrorSite::kPostLine, gConsole.postLine);
  ConMessage(kMsgErrorInPostLine);
  ConInt(gConsole.postLine, 4);
  ConNewline();
  FinishFatal(kMsgPostErrorEndsRun);
}

void FatalWithContext() {
  // Room for 60 characters and the zero, so a longer context is cut: 100 characters show their
  // first 60.
  char shown[kErrorContextShown + 1];
  CopyText(shown, gConsole.errorContext);
  // The place is noted before anything else is shown: its text is the error's first line.
  if (gConsole.ncLineAtWork != nullptr) {
    // A line of 0 means no NC block is being worked on, and errorPlace then stays as it was.
    if (const int32_t line = gConsole.ncLineAtWork(); line > 0) {
      NoteErrorPlace(ErrorSite::kNcLine, line);
    }
  }
  ConMessage(kMsgErrorIn);
  ConText(shown);
  ConNewline();
  FinishFatal(kMsgRunEnded);
}

void FatalSilent() {
  if (!gRun.ErrorsToLog) ConWaitKey();
  // Set before AbortRun, which copies the exit code into the exception it throws.
  gRun.ExitCode = kExitFatal;
  AbortRun();
}

void AbortRun() {
  ConFlushOutput();
  throw RunAborted{gRun.ExitCode};
}

void AbortOnBreak() {
  if (ConBreakPressed()) BreakRun();
}

void BreakRun() {
  gRun.ExitCode = kExitBreak;
  AbortRun();
}

void StopAtPostLine(int message) {
  // Clearing first restarts the kept first line, so the text noted with the error's place is this
  // message.
  ConClear();
  ConMessageLine(message);
  FatalAtPostLine();
}

void StopWithContext(int message) {
  ConClear();
  ConMessageLine(message);
  FatalWithContext();
}

void StopAtPostLineNaming(int message, const char* name, int closingMessage) {
  ConClear();
  ConMessage(message);
  ConText(name);
  if (closingMessage != 0) {
    ConMessageLine(closingMessage);
  } else {
    ConNewline();
  }
  FatalAtPostLine();
}

void StopSilent(int message) {
  ConClear();
  ConMessageLine(message);
  FatalSilent();
}

}  // namespace wirerev
