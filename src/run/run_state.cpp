// Reset and release of every floor's run state.
#include "run/run_state.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "base/console.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "interp/executor.h"
#include "interp/formula_evaluator.h"
#include "interp/number_format.h"
#include "interp/output_line.h"
#include "nci/nci_writer.h"
#include "post/post_tables.h"
#include "reverse/nc_reader.h"
#include "reverse/reverse_loop.h"
#include "reverse/subprograms.h"
#include "reverse/tool_change.h"

namespace wirerev {

namespace {

// Destroys and constructs again: the state structs own their blocks and are not copyable.
template <typename State>
void Renew(State& state) {
  std::destroy_at(&state);
  std::construct_at(&state);
}

// Tells the host how far the NC input has been read, at most every 100 ms unless `now`.
bool ReportRunProgress(bool now) {
  if (gHost.HostProgress == nullptr) return false;
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  if (!now && ns - gConsole.lastReportNs < 100'000'000) return gConsole.hostDrawsProgress;
  gConsole.lastReportNs = ns;
  const RunFile& nc = gFiles.byKind[kFileNcInput];
  long long bytesRead = -1;
  long long bytesTotal = -1;
  if (nc.stream != nullptr) {
    // A called subprogram is read where it stands in the file, often at its end: the share stays
    // at the calling line until the call returns.
    if (gSubprograms.depth == 0) gConsole.reportedBytes = NcInputOffset();
    bytesRead = gConsole.reportedBytes;
    struct stat info = {};
    if (fstat(fileno(nc.stream), &info) == 0 && S_ISREG(info.st_mode)) bytesTotal = info.st_size;
  }
  return gHost.HostProgress(nc.name, static_cast<long>(gNcReader.lineCounter), bytesRead,
                            bytesTotal) != 0;
}

}  // namespace

void ResetRunState() {
  // Ground floor. How names are taken is the caller's choice for every run, not run state.
  const bool commandLineNames = gRun.CommandLineNames;
  Renew(gRun);
  gRun.CommandLineNames = commandLineNames;
  Renew(gConsole);
  Renew(gMessages);
  // The compiled post, the files, the interpreter, the compiler.
  Renew(gPost);
  Renew(gFiles);
  Renew(gNumberFormat);
  Renew(gEvaluator);
  Renew(gOutputLine);
  Renew(gExecutor);
  Renew(gLexer);
  // The NCI writer and the reverse post.
  Renew(gNciSink);
  Renew(gNcReader);
  Renew(gNcInput);
  Renew(gReverseLoop);
  Renew(gToolChange);
  Renew(gSubprograms);

  ConnectNciWriter();
  gConsole.flushOutput = FlushRunOutput;
  gConsole.reportProgress = ReportRunProgress;
  gConsole.ncLineAtWork = NcLineAtWork;
  gOutputLine.ncLineCounter = &gNcReader.lineCounter;
}

void ReleaseAll() {
  ReleaseMessages();
  ReleasePostTables();
}

void ReleaseAbortedRun() {
  ReleaseAll();
  CloseRunFiles(/*afterError=*/true);
}

}  // namespace wirerev
