// Reset and release of every floor's run state.
#include "run/run_state.h"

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
  Renew(gReverseLoop);
  Renew(gToolChange);
  Renew(gSubprograms);

  ConnectNciWriter();
  gConsole.flushOutput = FlushRunOutput;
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
