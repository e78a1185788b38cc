// Quoting, splitting and starting the command lines of a run; also built into the console host.
#include "base/command_words.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Splits a command line into words, finds the file a program name stands for and starts it, with
// no shell at any step. QuoteCommandWord and SplitCommandLine are inverses, so the two characters
// escaped by one must stay the two unescaped by the other. FindProgram supplies the path
// SpawnAndWait needs, since posix_spawn does no PATH search.
extern char** environ;

namespace wirerev {

std::string QuoteCommandWord(std::string_view word) {
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> words;
  std::string word;
  // Tracked apart from `word` because a word may be empty: in `ed ""` the quotes set it, so an
  // empty second word is still pushed.
  bool inWord = false;
  bool quoted = false;
  for (const char* p = line; *p != '\0'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (quoted && *p == '\\' && (p[1] == '"' || p[1] == '\\')) {
      word += *++p;
    } else if (!quoted && (*p == ' ' || *p == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  // The end of the line also ends the last word, even inside an open quote.
  if (inWord) words.push_back(word);
  return words;
}

namespace {

bool IsExecutableFile(const char* path) {
  // Folders usually carry execute permission too, so the regular-file test is what keeps them out.
  struct stat info = {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

bool FindProgram(const char* program, std::string& path) {
  path.clear();
  if (program == nullptr || *program == '\0') return false;
  if (std::strchr(program, '/') != nullptr) {
    if (!IsExecutableFile(program)) return false;
    path = program;
    return true;
  }
  std::string searched;
  if (const char* env = std::getenv("PATH"); env != nullptr) {
    searched = env;
  } else {
    // confstr counts the terminating null in its size; the last resize cuts it off again.
    const size_t size = confstr(_CS_PATH, nullptr, 0);
    searched.resize(size);
    if (size > 0) confstr(_CS_PATH, searched.data(), size);
    searched.resize(std::strlen(searched.c_str()));
  }
  size_t start = 0;
  while (start <= searched.size()) {
    size_t end = searched.find(':', start);
    if (end == std::string::npos) end = searched.size();
    if (end > start) {
      std::string candidate = searched.substr(start, end - start);
      candidate += '/';
      candidate += program;
      if (IsExecutableFile(candidate.c_str())) {
        path = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool SpawnAndWait(const char* path, char* const argv[], int& status) {
  status = -1;
  pid_t child = 0;
  if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0) return false;
  int waitStatus = 0;
  pid_t waited;
  // A signal can interrupt the wait; without the retry the child's exit status would be lost.
  do {
    waited = waitpid(child, &waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == child && WIFEXITED(waitStatus)) status = WEXITSTATUS(waitStatus);
  return true;
}

}  // namespace wirerev
