// Fatal errors: report, then unwind to the entry, whose catch releases everything and closes the
// run files (ReleaseAbortedRun).
// A fatal error N is raised everywhere the same way: ConClear, ConMessageLine(N), a Fatal routine;
// the Stop helpers do the three steps for the common case of a message alone.
#pragma once

#include <cstdint>

namespace wirerev {

// Thrown by AbortRun and caught only at the entries (RunProtected and CheckPost, used by m_main and
// the command) and by the tests' run helpers. Deliberately not a std::exception: nothing else may
// catch it.
struct RunAborted {
  int16_t exitCode;
};

[[noreturn]] void FatalAtPostLine();   // errors in the post definition: shows the post line number
[[noreturn]] void FatalWithContext();  // errors while running: shows what was running
[[noreturn]] void FatalSilent();       // the caller has already printed everything
// The common tail of the errors that say where they stand, after that line: a key wait, a clear,
// `closingMessage`, a key wait unless to the log, the unwind.
[[noreturn]] void FinishFatal(int closingMessage);
[[noreturn]] void AbortRun();  // unwind with the exit code set
[[noreturn]] void BreakRun();  // the user break: exit code kExitBreak, nothing shown, the unwind
// Ends the run as a user break (BreakRun) when break has been pressed: for every loop that reads
// or runs for as long as its input lasts.
void AbortOnBreak();

[[noreturn]] void StopAtPostLine(int message);
[[noreturn]] void StopWithContext(int message);
[[noreturn]] void StopSilent(int message);

// A post definition error that names what is wrong: ConClear, the message with `name` after it on
// the same line, then a newline or, when given, `closingMessage` on that line; FatalAtPostLine.
[[noreturn]] void StopAtPostLineNaming(int message, const char* name, int closingMessage = 0);

}  // namespace wirerev
