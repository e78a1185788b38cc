#include "command_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/host_services.h"
#include "base/run_options.h"
#include "files/run_files.h"

namespace wirerev::command {

std::string SelfPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("/proc/self/exe");
}

std::string ModulePath() {
  const std::string self = SelfPath();
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  std::string beside = dir + "wirerev.so";
  if (access(beside.c_str(), R_OK) == 0) return beside;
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
    const char c = static_cast<unsigned char>(*p) < ' ' || *p == '\x7f' ? '?' : *p;
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "error" : line;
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
