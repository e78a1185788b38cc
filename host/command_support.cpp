/*
 * Helpers around a command run: finding the files installed with the executable, turning a run's
 * end into a process status, cleaning up a folder and printing failures to stderr. The module path
 * derives from the executable's path and the message file path from the module's, so a change to
 * one carries through to the failure report.
 */
#include "command_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/host_services.h"
#include "base/run_options.h"
#include "files/run_files.h"

namespace wirerev::command {

int BadFormLine(const char* form, const std::string& what, const char* usage) {
  std::fprintf(stderr, "wirerev: %s: %s\n%s", form, what.c_str(), usage);
  return kExitUsage;
}

std::string SelfPath() {
  char self[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("/proc/self/exe");
}

std::string ModulePath() {
  const std::string self = SelfPath();
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  std::string beside = dir + "wirerev.so";
  if (access(beside.c_str(), R_OK) == 0) return beside;
  // Returned without a check, so a missing module surfaces only when the caller uses the path.
  return dir + "../lib/wirerev/wirerev.so";
}

std::string MessageFilePath() {
  std::string path = ModulePath();
  return path.erase(path.rfind('.')) + ".txt";
}

int ExitStatusOf(int runEnd) {
  switch (runEnd) {
    case kExitNormal:
      return 0;
    case kExitBreak:
      return 130;
    default:
      return 1;
  }
}

std::string EditorLine(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0'; ++p) {
    // The unsigned cast keeps bytes from 0x80 up, such as UTF-8, from counting as control
    // characters; "  a\t  b " becomes "a? b".
    const char c = static_cast<unsigned char>(*p) < ' ' || *p == '\x7f' ? '?' : *p;
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "error" : line;
}

void RemoveWhenEnded(const std::string& folder) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must drop its own write end, or its read would never see end of file.
    close(ends[1]);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(s, SIG_IGN);
    // Nothing of the command's own output is held open by it.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    char byte;
    // Blocks until the last write end closes, which the kernel does however the parent ends, even
    // by SIGKILL.
    while (read(ends[0], &byte, 1) != 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    _exit(0);
  }
  close(ends[0]);
  if (pid < 0) close(ends[1]);
  // The write end stays open, unused, for as long as this process lives.
}

void ReportFailure() {
  const OpenFailure& failure = gConsole.openFailure;
  if (failure.name[0] != '\0') {
    const bool messages = failure.name == MessageFilePath();
    std::fprintf(stderr, "wirerev: %s%s: %s\n", messages ? "message file " : "", failure.name,
                 std::strerror(failure.error));
  }
  const ErrorPlace& place = gConsole.errorPlace;
  if (place.site == ErrorSite::kNone) return;
  const FileKind kind = place.site == ErrorSite::kPostLine ? kFilePost : kFileNcInput;
  std::fprintf(stderr, "wirerev: %s:%ld: %s\n", gFiles.byKind[kind].name,
               static_cast<long>(place.line), EditorLine(place.text).c_str());
}

}  // namespace wirerev::command
