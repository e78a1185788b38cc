// Console output of a run: every line a user sees goes through these functions, to the host's
// message window or, with option "-e", to the error log; progress marks for long phases.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace wirerev {

inline constexpr int kErrorContextSize = 256;
inline constexpr int kErrorContextShown = 60;  // characters of the context a run-time error shows
inline constexpr int kAnswerSize = 81;         // a typed answer: 80 characters and the zero

struct ConsoleState {
  FILE* errorLog = nullptr;                   // "qx.err" while option "-e" is in force
  char pluginTag[260] = "";                   // the module's base name, lower case
  char errorContext[kErrorContextSize] = "";  // what is being compiled or run, for error messages
  uint32_t contextChanges = 0;                // counts SetErrorContext: equal counts, the same text
  int16_t postLine = 0;  // the post line being compiled, which post errors show; the lexer's
  time_t lastTick = 0;   // progress: time of the last mark
  // Called before every key wait, question and break, and before a run unwinds, so that what the
  // run wrote can be seen; the run files connect it (FlushRunOutput). Null does nothing.
  void (*flushOutput)() = nullptr;
  int16_t tickCount = 0;  // progress: marks on the current screen
};

extern ConsoleState gConsole;

inline constexpr const char* kErrorLogName = "qx.err";

// Log-or-host: to the error log while "-e" is in force, otherwise to the host.
void ConText(const char* text);
void ConMessage(int number);      // nothing when the text is empty
void ConMessageLine(int number);  // the text and a newline; nothing at all when the text is empty
void ConInt(int16_t value, int16_t width);
void ConLong(int32_t value, int16_t width);
void ConReal(double value, int16_t decimals);
void ConChar(char c);
void ConNewline();

// Host only.
void ConHostText(const char* text);
void ConHostMessage(int number);
void ConHostNewline();
void ConWaitKey();
void ConClear();  // text window, then prompt area
void ConClearPrompt();
bool ConBreakPressed();
void ConAskReal(double* value, char* status);
void ConAskString(char* text81, char* status);

// Runs gConsole.flushOutput when one is connected.
void ConFlushOutput();

// Names what is being compiled or run; run-time fatal errors show its first 60 characters.
void SetErrorContext(const char* text);

// Restarts the progress clock: no mark for the next 2 seconds, an empty screen count.
void StartProgressClock();

}  // namespace wirerev
