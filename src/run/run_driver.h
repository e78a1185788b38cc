// One whole run, from the options to the release of every table: the run sequence of the module.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "base/run_options.h"

namespace wirerev {

inline constexpr const char* kVersionText = "7.27  ";

// Runs the whole sequence on the argument vector (0 module path, 1 NC input, 2 NCI output, 3 post,
// 4-6 sub, aux, ext). Each argv entry must be a writable kHostPathSize buffer or a string that the
// run only reads. Returns ExitCode; a fatal error leaves it by throwing RunAborted.
int16_t RunDriver(int argc, char* argv[]);

// RunDriver behind the unwind point: returns ExitCode after a normal run and after a fatal one.
int16_t RunProtected(int argc, char* argv[]);

// Compiles the post definition `postName` alone, as a run does before it reads any NC code, with
// the messages beside `modulePath`; then `look` sees the compiled tables before they are
// released. Behind the unwind point like RunProtected: returns ExitCode, after printing the
// numbered messages of an error (`look` is not called then).
int16_t CompilePostAlone(const char* modulePath, const char* postName,
                         const std::function<void()>& look);

// Compiles the post definition `postName` alone, with the messages beside `modulePath`, and prints
// to `out` a one-line summary or, with `dump`, the listing of the compiled post. Behind the unwind
// point like RunProtected: returns ExitCode, after printing the numbered messages of an error.
int16_t CheckPost(const char* modulePath, const char* postName, bool dump, FILE* out);

// Removes "-e" and "-q" (any case, any position, index 0 included) from the vector, setting their
// flags; creates the error log for "-e". False only when the log cannot be created.
bool ParseOptions(int& argc, char* argv[]);

void ShowBanner();

// What the user asked to see once the run is over, by bug1: 1 shows the NCI output in a host
// window, 2 opens it in the host's configured editor, any other value nothing.
void PostRunAction();

}  // namespace wirerev
