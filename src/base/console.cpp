// Console output: log-or-host routing, host-only output, prompts and progress marks.
#include "base/console.h"

#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/file_io.h"
#include "base/host_services.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"

namespace wirerev {

ConsoleState gConsole;

namespace {

// Keeps the first line shown since the last clear, the line that states an error.
void KeepShownLine(const char* text) {
  const size_t end = std::strcspn(text, "\n");
  const size_t kept = std::strlen(gConsole.shownLine);
  const size_t room = sizeof gConsole.shownLine - 1 - kept;
  const size_t taken = end < room ? end : room;
  std::memcpy(gConsole.shownLine + kept, text, taken);
  gConsole.shownLine[kept + taken] = '\0';
  if (text[end] == '\n') gConsole.shownLineOpen = false;
}

// The error log cannot take more text: it is closed where it stands, the failure is told on the
// host and the run ends failed. It is not stopped: what the log was to show goes to the host from
// then on, and the run's own output may still be whole.
void DropErrorLog() {
  std::FILE* log = gConsole.errorLog;
  gConsole.errorLog = nullptr;
  IoClose(log);
  char text[kMessageBufferSize];
  GetMessage(text, kMsgCannotWriteFile);
  gHost.HostClearText();  // on a line of its own, whatever the host showed last
  gHost.HostPrintf("%s%s\n", text, kErrorLogName);
  MarkRunFailed();
}

// Log-or-host without the shown line. With "-e" the text goes to the error log; once the log has
// been closed, at the end of the run or after a failed write, it goes to the host.
void EmitPlain(const char* text) {
  if (gRun.ErrorsToLog && gConsole.errorLog != nullptr) {
    if (IoPuts(text, gConsole.errorLog) != EOF) return;
    DropErrorLog();
  }
  gHost.HostPrintf("%s", text);
}

void Emit(const char* text) {
  if (gConsole.shownLineOpen) KeepShownLine(text);
  EmitPlain(text);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

void ConText(const char* text) {
  Emit(text);
}

void ConMessage(int number) {
  char text[kMessageBufferSize];
  GetMessage(text, number);
  if (text[0] != '\0') Emit(text);
}

void ConMessageLine(int number) {
  char text[kMessageBufferSize];
  GetMessage(text, number);
  if (text[0] == '\0') return;
  Emit(text);
  Emit("\n");
}

void ConInt(int16_t value, int16_t width) {
  Emit(Format("%*d", width, value).c_str());
}
void ConLong(int32_t value, int16_t width) {
  Emit(Format("%*ld", width, static_cast<long>(value)).c_str());
}
void ConReal(double value, int16_t decimals) {
  Emit(Format("%1.*f", decimals, value).c_str());
}

void ConPlainText(const char* text) {
  EmitPlain(text);
}

void ConChar(char c) {
  const char text[2] = {c, '\0'};
  Emit(text);
}

void ConNewline() {
  Emit("\n");
}

void ConHostText(const char* text) {
  gHost.HostPrintf("%s", text);
}

void ConHostMessage(int number) {
  char text[kMessageBufferSize];
  GetMessage(text, number);
  if (text[0] != '\0') gHost.HostPrintf("%s", text);
}

void ConHostNewline() {
  gHost.HostPrintf("\n");
}
void ConFlushOutput() {
  if (gConsole.flushOutput != nullptr) gConsole.flushOutput();
}

void ConWaitKey() {
  ConFlushOutput();
  gHost.HostWaitKey();
}

void ConClear() {
  gConsole.shownLine[0] = '\0';
  gConsole.shownLineOpen = true;
  gHost.HostClearText();
  gHost.HostClearPrompt();
}

void ConClearPrompt() {
  gHost.HostClearPrompt();
}
bool ConBreakPressed() {
  if (gHost.HostBreakPressed() == 0) return false;
  ConFlushOutput();
  return true;
}

namespace {

// A break while a prompt waits ends the run at once, as it does at the next postblock start.
void EndRunOnBreak() {
  if (ConBreakPressed()) BreakRun();
}

}  // namespace

void ConAskReal(double* value, char* status) {
  ConFlushOutput();
  gHost.HostAskReal(gConsole.pluginTag, 0, value, status);
  EndRunOnBreak();
}

void ConAskString(char* text81, char* status) {
  ConFlushOutput();
  gHost.HostAskString(gConsole.pluginTag, 0, text81, status);
  EndRunOnBreak();
}

void NoteErrorPlace(ErrorSite site, int32_t line) {
  ErrorPlace& place = gConsole.errorPlace;
  place.site = site;
  place.line = line;
  CopyText(place.text, gConsole.shownLine);
}

void NoteOpenFailure(const char* name, int error) {
  CopyText(gConsole.openFailure.name, name);
  gConsole.openFailure.error = error;
}

void SetErrorContext(const char* text) {
  CopyText(gConsole.errorContext, text);
  ++gConsole.contextChanges;
}

bool ConReportProgress(bool now) {
  return gConsole.reportProgress != nullptr && gConsole.reportProgress(now);
}

void StartProgressClock() {
  gConsole.lastTick = std::time(nullptr);
  gConsole.tickCount = 0;
}

}  // namespace wirerev
