// The console host's services.
#include "console_host.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/command_words.h"
#include "progress_line.h"

extern "C" {
__attribute__((visibility("default"))) extern char HostEditorName[260];
__attribute__((visibility("default"))) extern char HostPostArgs[3 * 260];
__attribute__((visibility("default"))) extern char HostPluginDir[260];
__attribute__((visibility("default"))) extern char HostPluginName[260];
char HostEditorName[260];
char HostPostArgs[3 * 260];
char HostPluginDir[260];
char HostPluginName[260];
}

namespace {

volatile std::sig_atomic_t gBreak = 0;
bool gAtLineStart = true;  // whether the last text shown ended a line

// Every tracked block carries its tag and size in front of it, so the host can count live blocks
// per tag whatever module allocated them.
struct alignas(std::max_align_t) BlockHeader {
  char tag[32];
  size_t size;
};

std::map<std::string, long>& LiveByTag() {
  static std::map<std::string, long> live;
  return live;
}

BlockHeader* HeaderOf(void* block) {
  return static_cast<BlockHeader*>(block) - 1;
}

void* Track(BlockHeader* header, const char* tag, size_t size) {
  std::strncpy(header->tag, tag != nullptr ? tag : "?", sizeof header->tag - 1);
  header->tag[sizeof header->tag - 1] = '\0';
  header->size = size;
  ++LiveByTag()[header->tag];
  return header + 1;
}

void Untrack(BlockHeader* header) {
  auto& live = LiveByTag();
  auto it = live.find(header->tag);
  if (it != live.end() && --it->second == 0) live.erase(it);
}

// The first Ctrl-C asks the run to stop where it looks; a second one ends the process at once,
// for a run that no longer looks.
void OnInterrupt(int) {
  if (gBreak != 0) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
  gBreak = 1;
}

// The progress line: whether one is shown, when the run's first report came, the terminal seam.
bool gProgressShown = false;
bool gProgressStarted = false;
std::chrono::steady_clock::time_point gProgressStart;
int gProgressTerminal = -1;

bool ProgressOnTerminal() {
  return gProgressTerminal >= 0 ? gProgressTerminal != 0 : isatty(STDERR_FILENO) != 0;
}

// Clears the progress line before anything else goes to the terminal; the cursor stays at the
// start of the cleared line.
void ClearProgressLine() {
  if (!gProgressShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  gProgressShown = false;
}

// Whether the key waits stop for Enter: only when asked for (--pause) and with a terminal.
bool gPause = false;

enum class Read { kLine, kEnd, kBreak, kError };

// Waits until a terminal has a line to read, or Ctrl-C came: also when Ctrl-C came just before
// the read began, which a blocking read would not notice. A terminal hands over one line at a
// time, so nothing read ahead waits in the stream's buffer.
void AwaitTerminalLine() {
  if (isatty(STDIN_FILENO) == 0) return;
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  while (gBreak == 0 && poll(&input, 1, 100) == 0) {
  }
}

// Ctrl-C at a prompt: the line the user typed on is ended, and the module sees the break through
// HostBreakPressed.
Read BrokenOff() {
  std::fputc('\n', stderr);
  gAtLineStart = true;
  return Read::kBreak;
}

// Reads one line of standard input without its line end.
Read ReadAnswer(char* buffer, size_t size) {
  buffer[0] = '\0';
  AwaitTerminalLine();
  if (gBreak != 0) return BrokenOff();
  if (std::fgets(buffer, static_cast<int>(size), stdin) == nullptr) {
    const bool end = std::feof(stdin) != 0;
    std::clearerr(stdin);
    if (gBreak != 0) return BrokenOff();
    gAtLineStart = true;
    return end ? Read::kEnd : Read::kError;
  }
  const size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] != '\n' && !std::feof(stdin)) {
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
  }
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  gAtLineStart = true;
  return gBreak != 0 ? BrokenOff() : Read::kLine;
}

bool IsBlankText(const char* text) {
  return text[std::strspn(text, " \t")] == '\0';
}

// A decimal number, blanks around it allowed: no hexadecimal, no infinity, nothing after it.
bool ParseNumber(const char* text, double* value) {
  const char* start = text + std::strspn(text, " \t");
  const size_t length = std::strspn(start, "0123456789+-.eE");
  if (length == 0 || !IsBlankText(start + length)) return false;
  char* end = nullptr;
  const double parsed = std::strtod(start, &end);
  if (end != start + length || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

// Splits a command line into words; double quotes group a word and are removed.
}  // namespace

extern "C" {

int HostPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  if (!text.empty()) ClearProgressLine();
  std::fputs(text.c_str(), stderr);
  if (!text.empty()) gAtLineStart = text.back() == '\n';
  return length;
}

void HostWaitKey() {
  if (!gPause || !isatty(STDIN_FILENO)) return;
  ClearProgressLine();
  std::fputs(gAtLineStart ? "[Enter] " : " [Enter] ", stderr);
  char line[256];
  ReadAnswer(line, sizeof line);
}

// A terminal keeps what was shown; clearing the window only starts a fresh line.
void HostClearText() {
  ClearProgressLine();
  if (!gAtLineStart) std::fputc('\n', stderr);
  gAtLineStart = true;
}

void HostClearPrompt() {}

// A number, asked again on a terminal until one is typed; an empty answer keeps the value when the
// prompt showed it. Without a terminal to ask again the status byte says there is no number.
void HostAskReal(const char*, int, double* value, char* status) {
  const bool keepOnEnter = status != nullptr && status[0] == wirerev::console_host::kAskShowsValue;
  const bool terminal = isatty(STDIN_FILENO) != 0;
  ClearProgressLine();
  if (status != nullptr) status[0] = 0;
  for (;;) {
    char line[256];
    const Read read = ReadAnswer(line, sizeof line);
    if (read == Read::kBreak) return;
    if (read == Read::kLine && (ParseNumber(line, value) || (keepOnEnter && IsBlankText(line)))) {
      return;
    }
    if (!terminal || read == Read::kError) {
      if (status != nullptr) status[0] = wirerev::console_host::kAnswerNoNumber;
      return;
    }
    if (read == Read::kEnd) std::fputc('\n', stderr);
    if (read == Read::kLine && !IsBlankText(line)) {
      std::fprintf(stderr, "\"%s\" is not a number. ", line);
    }
    std::fputs(
        keepOnEnter ? "Type a number, or Enter to keep the value shown: " : "Type a number: ",
        stderr);
    gAtLineStart = false;
  }
}

void HostAskString(const char*, int, char* text81, char* status) {
  ClearProgressLine();
  char line[256];
  ReadAnswer(line, sizeof line);
  std::strncpy(text81, line, 80);
  text81[80] = '\0';
  if (status != nullptr) *status = 0;
}

int HostBreakPressed() {
  return gBreak != 0;
}

void* HostCalloc(const char* tag, int, size_t count, size_t size) {
  if (size != 0 && count > (SIZE_MAX - sizeof(BlockHeader)) / size) return nullptr;
  void* raw = std::calloc(1, sizeof(BlockHeader) + count * size);
  return raw == nullptr ? nullptr : Track(static_cast<BlockHeader*>(raw), tag, count * size);
}

void* HostRealloc(const char* tag, int line, void* block, size_t size) {
  if (block == nullptr) return HostCalloc(tag, line, 1, size);
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  BlockHeader* header = HeaderOf(block);
  auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
  if (grown == nullptr) return nullptr;
  grown->size = size;
  return grown + 1;
}

void HostFree(const char*, int, void* block) {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  Untrack(header);
  std::free(header);
}

// Starts the program directly, never through a shell: a file name in the command line stays one
// word whatever characters it holds (SplitCommandLine honours the quoting of QuoteCommandWord), the
// program is looked up along PATH here and started by posix_spawn, so a file that is no program is
// refused rather than handed to sh. Waits for it, since an editor may share the terminal.
void HostRunCommand(const char* commandLine, int, int, int) {
  std::vector<std::string> words = wirerev::SplitCommandLine(commandLine);
  if (words.empty()) return;
  ClearProgressLine();
  std::string program;
  if (!wirerev::FindProgram(words[0].c_str(), program)) {
    std::fprintf(stderr, "%s%s: no such program\n", gAtLineStart ? "" : "\n", words[0].c_str());
    gAtLineStart = true;
    return;
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  int status = 0;
  if (!wirerev::SpawnAndWait(program.c_str(), argv.data(), status)) {
    std::fprintf(stderr, "%s%s: cannot be started\n", gAtLineStart ? "" : "\n", program.c_str());
    gAtLineStart = true;
  }
}

void HostListFile(const char* fileName, void*) {
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return;
  ClearProgressLine();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) std::fwrite(chunk, 1, n, stdout);
  std::fclose(file);
  std::fflush(stdout);
}

void* HostParentWindow(const char*, int, int) {
  return nullptr;
}

// On a terminal: draws the line in place of the one before and says so; elsewhere nothing.
int HostProgress(const char* ncName, long lines, long long bytesRead, long long bytesTotal) {
  if (!ProgressOnTerminal()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!gProgressStarted) {
    gProgressStarted = true;
    gProgressStart = now;
  }
  const double seconds = std::chrono::duration<double>(now - gProgressStart).count();
  // The header that the module showed before its first report keeps a line of its own.
  if (!gProgressShown && !gAtLineStart) std::fputc('\n', stderr);
  gAtLineStart = true;
  // A line that wrapped would not be drawn over by the next: kept within the terminal's width.
  winsize size = {};
  const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  const std::string line =
      wirerev::ProgressLine(ncName, lines, bytesRead, bytesTotal, seconds, width);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  gProgressShown = true;
  return 1;
}

void WirerevProgressTerminal(int terminal) {
  gProgressTerminal = terminal;
}

void WirerevEndProgress() {
  ClearProgressLine();
  gProgressStarted = false;
}

long HostFallback() {
  return 0;
}

}  // extern "C"

namespace wirerev::console_host {

void Start() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  const char* editor = std::getenv("VISUAL");
  if (editor == nullptr || *editor == '\0') editor = std::getenv("EDITOR");
  std::strncpy(HostEditorName, editor != nullptr ? editor : "", sizeof HostEditorName - 1);
}

void SetPause(bool pause) {
  gPause = pause;
}

void EndLine() {
  ClearProgressLine();
  if (!gAtLineStart) std::fputc('\n', stderr);
  gAtLineStart = true;
}

long LiveBlocks() {
  long total = 0;
  for (const auto& [tag, count] : LiveByTag()) total += count;
  return total;
}

long ReportLiveBlocks(FILE* out) {
  for (const auto& [tag, count] : LiveByTag()) {
    std::fprintf(out, "  %s: %ld live block%s\n", tag.c_str(), count, count == 1 ? "" : "s");
  }
  return LiveBlocks();
}

int CheckHeldMemory(int status) {
  constexpr int kExitLiveBlocks = 3;
  const char* memcheck = std::getenv("WIREREV_MEMCHECK");
  if (memcheck != nullptr && std::strcmp(memcheck, "1") == 0 && LiveBlocks() > 0) {
    std::fputs("wirerev: memory still held at the end of the run:\n", stderr);
    ReportLiveBlocks(stderr);
    return kExitLiveBlocks;
  }
  return status;
}

char* PostArgs() {
  return HostPostArgs;
}
char* PluginDir() {
  return HostPluginDir;
}
char* PluginName() {
  return HostPluginName;
}

const char* LibraryPath() {
  static std::string path;
  Dl_info info = {};
  if (path.empty() && dladdr(reinterpret_cast<void*>(&HostPrintf), &info) != 0 &&
      info.dli_fname != nullptr) {
    path = info.dli_fname;
  }
  return path.c_str();
}

}  // namespace wirerev::console_host
