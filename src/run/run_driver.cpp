// The run sequence: one whole run of the module, from the options to the release of every table.
// This file is the one place where the order of a run can be read.
#include "run/run_driver.h"

#include <cstring>
#include <functional>
#include <string>

#include "base/command_words.h"
#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/host_services.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "compiler/passes.h"
#include "compiler/post_dump.h"
#include "files/run_files.h"
#include "interp/executor.h"
#include "interp/formula_evaluator.h"
#include "post/post_tables.h"
#include "post/progress.h"
#include "reverse/reverse_loop.h"
#include "reverse/subprograms.h"
#include "run/run_state.h"

namespace wirerev {

namespace {

constexpr const char* kNoticeText = "(c) 2026 the wirerev authors";

bool IsOption(const char* argument, char letter) {
  return argument[0] == '-' && (argument[1] == letter || argument[1] == letter - ('a' - 'A')) &&
         argument[2] == '\0';
}

}  // namespace

void PostRunAction() {
  const double bug1 = gPost.VR[kBug1];
  const char* nciName = gFiles.byKind[kFileNciOutput].name;
  if (bug1 == 1.0) {
    gHost.HostListFile(nciName, gHost.HostParentWindow(gConsole.pluginTag, 0, 0));
  } else if (bug1 == 2.0) {
    // The editor's own text may hold words of its own ("code -w"); the NCI name is one word.
    const char* editor = gHost.HostEditorName;
    if (editor == nullptr || editor[std::strspn(editor, " \t")] == '\0') {
      ConMessageLine(kMsgNoEditorSet);
      return;
    }
    std::string command = editor;
    command += ' ';
    command += QuoteCommandWord(nciName);
    gHost.HostRunCommand(command.c_str(), 0, 0, 0);
  }
}

bool ParseOptions(int& argc, char* argv[]) {
  gRun.ExitCode = kExitNormal;
  gRun.ErrorsToLog = false;
  gRun.Quiet = false;
  int i = 0;
  while (i < argc) {
    bool* flag = IsOption(argv[i], 'e')   ? &gRun.ErrorsToLog
                 : IsOption(argv[i], 'q') ? &gRun.Quiet
                                          : nullptr;
    if (flag == nullptr) {
      ++i;
      continue;
    }
    *flag = true;
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
  }
  if (gRun.ErrorsToLog) {
    gConsole.errorLog = IoOpen(kErrorLogName, "w");
    if (gConsole.errorLog == nullptr) return false;
  }
  return true;
}

void ShowBanner() {
  ConClear();
  ConMessage(kMsgProductName);
  ConMessage(kMsgBannerVersion);
  ConText(kVersionText);
  ConText(kNoticeText);
  ConHostNewline();
}

int16_t RunDriver(int argc, char* argv[]) {
  ResetRunState();
  const bool logCreated = ParseOptions(argc, argv);
  LoadMessageFile(argv[0]);
  // Without its log the run would print nothing at all: the failure is told on the host.
  if (!logCreated) {
    ConClear();
    ConMessage(kMsgCannotCreateErrorLog);
    ConText(kErrorLogName);
    ConNewline();
    FatalSilent();
  }
  if (!gRun.Quiet) ShowBanner();
  CreatePostTables();
  StartProgressClock();
  OpenInputFiles(argc, argv);
  ShowProgressHeader();
  PassOne();
  PassTwo();
  ClosePostFile();
  // pprep runs before the NCI output exists: what it sets shapes the output names, and lines it
  // writes to the NCI output go nowhere.
  RunPostblock(kPprep);
  OpenOutputFiles();
  FinishPostTables();
  // The token stream is complete: formulas may run from their decoded form.
  StartFormulaDecoding();
  // The reverse post: the subprogram pre-scan (its lines are not echoed into the NCI output),
  // the search for the main program's start, and the loop over the NC input.
  StartReversePost();
  if (gPost.VR[kReversesubs] == 1.0) {
    const double bug5 = gPost.VR[kBug5];
    gPost.VR[kBug5] = 0.0;
    SubprogramPrescan();
    gPost.VR[kBug5] = bug5;
  }
  FindMainStart();
  ReversePostLoop();
  CloseRunFiles();
  // ppost runs with every run file closed; files it opens itself close in the second pass.
  RunPostblock(kPpost);
  CloseRunFiles();
  ConClear();
  PostRunAction();
  ReleaseAll();
  return gRun.ExitCode;
}

int16_t CompilePostAlone(const char* modulePath, const char* postName,
                         const std::function<void()>& look) {
  ResetRunState();
  try {
    LoadMessageFile(modulePath);
    CreatePostTables();
    StartProgressClock();
    OpenPostFile(postName);
    PassOne();
    PassTwo();
    ClosePostFile();
    // What a run makes of the tables before reading NC code (comment pairs, default scales).
    FinishPostTables();
    look();
    CloseRunFiles();
    ReleaseAll();
  } catch (const RunAborted&) {
    ReleaseAbortedRun();
  }
  return gRun.ExitCode;
}

int16_t CheckPost(const char* modulePath, const char* postName, bool dump, FILE* out) {
  return CompilePostAlone(modulePath, postName, [dump, out] {
    if (dump) {
      DumpPost(out);
    } else {
      SummarizePost(out, gFiles.byKind[kFilePost].name);
    }
  });
}

int16_t RunProtected(int argc, char* argv[]) {
  try {
    return RunDriver(argc, argv);
  } catch (const RunAborted&) {
    ReleaseAbortedRun();
    return gRun.ExitCode;
  }
}

}  // namespace wirerev
