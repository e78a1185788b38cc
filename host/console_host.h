// The console host: the services a CAD/CAM host offers the module, for a terminal. Exported by
// their names from libwirerev-host.so, so the module links them exactly as it links a real host.
// Messages, prompts and progress go to standard error; listed files to standard output; answers
// come from standard input; key waits stop only when asked for; Ctrl-C is the user break.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {
int HostPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void HostWaitKey();
void HostClearText();
void HostClearPrompt();
void HostAskReal(const char* tag, int zero, double* value, char* status);
void HostAskString(const char* tag, int zero, char* text81, char* status);
int HostBreakPressed();
void* HostCalloc(const char* tag, int line, size_t count, size_t size);
void* HostRealloc(const char* tag, int line, void* block, size_t size);
void HostFree(const char* tag, int line, void* block);
void HostRunCommand(const char* commandLine, int zero1, int zero2, int zero3);
void HostListFile(const char* fileName, void* window);
void* HostParentWindow(const char* tag, int zero1, int zero2);
int HostProgress(const char* ncName, long lines, long long bytesRead, long long bytesTotal);
long HostFallback();
// The progress line that HostProgress draws on standard error, in place ("\r"), only when standard
// error is a terminal (off one it draws nothing, and the module shows its progress marks); it is
// cleared before anything else is shown. Whether standard error counts as a terminal: 1 yes, 0 no,
// -1 (the start) as isatty says; for tests.
void WirerevProgressTerminal(int terminal);
// Clears the progress line when one is shown; the next run's clock starts at its first report.
void WirerevEndProgress();
}

// The host variables HostEditorName, HostPostArgs (three 260-byte strings), HostPluginDir and
// HostPluginName are exported by name for the module only. The command reaches them through
// these functions: a direct reference from the executable would make the linker move them into
// the executable, and the module, which looks them up in this library, would read other storage.

namespace wirerev::console_host {

// The status byte of HostAskReal, as the module sets and reads it (base/host_services.h, which
// the command checks these against).
inline constexpr char kAskShowsValue = 'v';
inline constexpr char kAnswerNoNumber = 'n';

// Installs the Ctrl-C handler and takes the editor name from VISUAL, then EDITOR.
void Start();
// Whether the key waits (HostWaitKey) stop for Enter on a terminal; by default they do not.
void SetPause(bool pause);
// Ends the line that the last text shown left open, so that what follows starts a line.
void EndLine();
// Live tracked blocks in all.
long LiveBlocks();
// Prints the live blocks by tag ("  INITPOST.c: 3 blocks"); returns their number.
long ReportLiveBlocks(FILE* out);
// With WIREREV_MEMCHECK=1 and blocks still live at the end: their list on standard error and the
// exit status 3; otherwise `status` as it is.
int CheckHeldMemory(int status);
char* PostArgs();
char* PluginDir();
char* PluginName();
// The file name of this host library, for the HostBlock of a plug-in run.
const char* LibraryPath();

}  // namespace wirerev::console_host
