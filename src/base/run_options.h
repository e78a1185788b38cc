// The run's option state and its exit code: what every floor may read, set by the run driver.
#pragma once

#include <cstdint>

namespace wirerev {

inline constexpr int16_t kExitNormal = 0;
inline constexpr int16_t kExitFatal = -1;
inline constexpr int16_t kExitBreak = -2;

struct RunState {
  int16_t ExitCode = kExitNormal;
  bool ErrorsToLog = false;  // option "-e": console output goes to the error log
  bool Quiet = false;        // option "-q": no banner
  // The command's choice, which ResetRunState keeps, of how the input names (NC program, post)
  // are taken: a name without an extension that names an existing regular file is taken as given
  // rather than completed with the default extension, and a folder is refused as a file that
  // cannot be opened. A host never sets it, so the module's own rules stand there.
  bool CommandLineNames = false;
};

extern RunState gRun;

// A failure that does not stop the run (a buffer not saved, the error log not written) still ends
// it with the exit code of a failed run; a break keeps its own.
inline void MarkRunFailed() {
  if (gRun.ExitCode == kExitNormal) gRun.ExitCode = kExitFatal;
}

}  // namespace wirerev
