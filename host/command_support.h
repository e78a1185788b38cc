// What the command's forms share: where the module lies, how a run's end becomes an exit status,
// and how a failed run's place is shown in the FILE:LINE: TEXT form that editors read.
#pragma once

#include <string>

namespace wirerev::command {

// The exit status of a bad command line.
inline constexpr int kExitUsage = 2;

// A bad command line of one of the command's forms ("plot", "batch", "trace"): "wirerev: FORM:
// WHAT" and the form's usage, on standard error. Returns kExitUsage.
int BadFormLine(const char* form, const std::string& what, const char* usage);

// This command as started (through /proc/self/exe, so that a run started again is this build).
std::string SelfPath();

// The module beside this command (in the build tree), or in ../lib/wirerev (installed).
std::string ModulePath();

// The message file that the module reads: beside it, its base name with .txt.
std::string MessageFilePath();

// The process exit status of a run's end: 0 normal end, 130 user break, 1 anything else.
int ExitStatusOf(int runEnd);

// A line as an editor's error list shows it: control characters as '?', blanks that pad a number
// to its width gone, none at either end; "error" when nothing is left.
std::string EditorLine(const char* text);

// Leaves to a process of its own the removal of the temporary `folder` once this one has ended,
// however it ends: a second Ctrl-C, a closed terminal, a signal that cannot be caught. It waits
// for the end of a pipe that only this process writes to.
void RemoveWhenEnded(const std::string& folder);

// After a failed in-process run or check, from what the module noted: why a file could not be
// opened, and the place of a post or NC error as FILE:LINE: TEXT, on standard error.
void ReportFailure();

}  // namespace wirerev::command
