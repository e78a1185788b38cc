// Console output of a run: every line a user sees goes through these functions, to the host's
// message window or, with option "-e", to the error log; progress marks for long phases.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/host_services.h"

namespace wirerev {

inline constexpr int kErrorContextSize = 256;
inline constexpr int kErrorContextShown = 60;  // characters of the context a run-time error shows
inline constexpr int kAnswerSize = 81;         // a typed answer: 80 characters and the zero

inline constexpr int kShownLineSize = 256;  // the first line of an error, as far as it is kept

// Where a fatal error stood, for a caller that points an editor at it once the run is over: a
// line of the post definition or of the NC program, and the first line the error showed.
enum class ErrorSite : int8_t { kNone, kPostLine, kNcLine };
struct ErrorPlace {
  ErrorSite site = ErrorSite::kNone;
  int32_t line = 0;
  char text[kShownLineSize] = "";
};

// The file whose opening ended the run, and the system's reason (errno).
struct OpenFailure {
  char name[kHostPathSize] = "";
  int error = 0;
};

struct ConsoleState {
  FILE* errorLog = nullptr;                   // "qx.err" while option "-e" is in force
  char pluginTag[260] = "";                   // the module's base name, lower case
  char errorContext[kErrorContextSize] = "";  // what is being compiled or run, for error messages
  uint32_t contextChanges = 0;                // counts SetErrorContext: equal counts, the same text
  int16_t postLine = 0;   // the post line being compiled, which post errors show; the lexer's
  time_t lastTick = 0;    // progress: time of the last mark
  int16_t tickCount = 0;  // progress: marks on the current screen
  // Whether the host draws the progress (HostProgress said so at the header): no marks then.
  bool hostDrawsProgress = false;
  uint16_t progressCalls = 0;  // progress ticks while the host draws, to report every 64th
  int64_t lastReportNs = 0;    // steady-clock time of the last report to the host
  int64_t reportedBytes = -1;  // the NC input's position outside subprograms, last reported
  // Reports the run's progress to the host when `now` or when 100 ms have gone by since the last
  // report; returns whether the host draws it. The run connects it. Null: the host draws none.
  bool (*reportProgress)(bool now) = nullptr;
  // Called before every key wait, question and break, and before a run unwinds, so that what the
  // run wrote can be seen; the run files connect it (FlushRunOutput). Null does nothing.
  void (*flushOutput)() = nullptr;
  // The NC line whose block the run is working on, 0 when it works on none; a run-time error
  // notes it as its place. The reverse post connects it (NcLineAtWork). Null: no line.
  int32_t (*ncLineAtWork)() = nullptr;
  // The first line of log-or-host text since the last ConClear, while it is still being shown.
  char shownLine[kShownLineSize] = "";
  bool shownLineOpen = false;
  ErrorPlace errorPlace;    // set by the stops at a post line and at an NC line, and by the
                            // run-time stops while an NC block is worked on
  OpenFailure openFailure;  // set where a file that cannot be opened ends the run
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
// Log-or-host, not kept as the first line of an error: the message loader's fixed warnings.
void ConPlainText(const char* text);
void ConNewline();

// Host only.
void ConHostText(const char* text);
void ConHostMessage(int number);
void ConHostNewline();
void ConWaitKey();
void ConClear();  // text window, then prompt area
void ConClearPrompt();
bool ConBreakPressed();
// The asks end the run as a user break (kExitBreak) when the user broke off while being asked.
void ConAskReal(double* value, char* status);
void ConAskString(char* text81, char* status);

// Runs gConsole.flushOutput when one is connected.
void ConFlushOutput();

// Notes that the error being raised stands at `line` of the post or the NC program, with the first
// line it has shown since the screen was cleared.
void NoteErrorPlace(ErrorSite site, int32_t line);
// Notes the file that could not be opened and why, just before the stop that names it.
void NoteOpenFailure(const char* name, int error);

// Names what is being compiled or run; run-time fatal errors show its first 60 characters.
void SetErrorContext(const char* text);

// Runs gConsole.reportProgress when one is connected; false otherwise.
bool ConReportProgress(bool now);

// Restarts the progress clock: no mark for the next 2 seconds, an empty screen count.
void StartProgressClock();

}  // namespace wirerev
