// The fuzz host's services: screen output formatted and dropped, fixed answers, no key waits, a
// break after a long run, and every allocation tracked so that a block left live is found.
#include "fuzz_host.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "base/host_services.h"
#include "run/run_driver.h"

namespace wirerev::fuzz {

namespace {

// A host refuses a block this large, as one short of memory does: the run must say so.
constexpr size_t kLargestBlock = size_t{256} << 20;
// A run that takes longer than this is stopped by a break, as a user at the screen would.
constexpr auto kBreakAfter = std::chrono::seconds(5);

struct FuzzHost {
  // Keyed by address; the tag is kept as the caller's pointer, not copied, so it must stay valid
  // for as long as the block is live.
  std::unordered_map<void*, const char*> live;
  long allocations = 0;
  // Empty until SetUpFuzzHost has made the folder, which is how a later call knows there is
  // nothing left to do.
  std::string folder;
  std::string started;  // the folder the target started in
  std::chrono::steady_clock::time_point inputStart;
  int descriptorsBefore = 0;
};

FuzzHost gFuzz;

// The text is still formatted, so the arguments are read as a real screen would read them. The
// result is the full length, even where the buffer cut the text at 4095 characters.
int FuzzPrintf(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return length;
}

void FuzzNothing() {}

void FuzzAskReal(const char*, int, double* value, char*) {
  *value = 1.0;
}

void FuzzAskString(const char*, int, char* text81, char*) {
  std::strcpy(text81, "fuzz");
}

// Measures from the last BeginInput. Before the first one inputStart is still the clock's epoch,
// so a run outside the bracket may be broken at once.
int FuzzBreakPressed() {
  return std::chrono::steady_clock::now() - gFuzz.inputStart > kBreakAfter ? 1 : 0;
}

// Aborts rather than returning an error, because libFuzzer takes an abort as a crash and saves the
// input that led to it.
[[noreturn]] void Fail(const char* what, const void* block, const char* tag) {
  std::fprintf(stderr, "fuzz host: %s %p (%s)\n", what, block, tag != nullptr ? tag : "");
  std::abort();
}

void* FuzzCalloc(const char* tag, int, size_t count, size_t size) {
  ++gFuzz.allocations;
  if (count == 0) count = 1;
  if (size == 0) size = 1;
  // Dividing avoids the overflow that count * size could have. With size 16 the limit is 268435456
  // / 16 = 16777216 elements; one more is refused.
  if (count > kLargestBlock / size) return nullptr;
  void* block = std::calloc(count, size);
  if (block != nullptr) gFuzz.live[block] = tag;
  return block;
}

void* FuzzRealloc(const char* tag, int, void* block, size_t size) {
  ++gFuzz.allocations;
  if (block != nullptr && gFuzz.live.count(block) == 0)
    Fail("realloc of a foreign block", block, tag);
  if (size > kLargestBlock) return nullptr;
  // Size 0 becomes 1, since realloc to 0 may free the block and return null, which would look like
  // a failure here.
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  // On failure the old block is still the caller's, so its entry stays in live; it is replaced
  // only once the new address is known.
  if (grown == nullptr) return nullptr;
  if (block != nullptr) gFuzz.live.erase(block);
  gFuzz.live[grown] = tag;
  return grown;
}

void FuzzFree(const char* tag, int, void* block) {
  if (block == nullptr) return;
  // The erase is both the check and the bookkeeping: a second free of the same block finds no
  // entry and ends in Fail before std::free sees it.
  if (gFuzz.live.erase(block) != 1) Fail("free of a foreign block", block, tag);
  std::free(block);
}

void FuzzRunCommand(const char*, int, int, int) {}
void FuzzListFile(const char*, void*) {}
void* FuzzParentWindow(const char*, int, int) {
  return &gFuzz;
}

// The count includes "." and ".." and the descriptor opendir itself holds, so three open files
// give 6. Only the difference between two calls means anything.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

void RemoveWorkFolder() {
  // The error_code overload reports failure without throwing, which an exit handler must not do.
  // After an abort this handler does not run, so the folder stays.
  std::error_code ignored;
  if (!gFuzz.folder.empty()) std::filesystem::remove_all(gFuzz.folder, ignored);
}

}  // namespace

void SetUpFuzzHost() {
  if (!gFuzz.folder.empty()) return;
  gHost.HostPrintf = FuzzPrintf;
  gHost.HostWaitKey = FuzzNothing;
  gHost.HostClearText = FuzzNothing;
  gHost.HostClearPrompt = FuzzNothing;
  gHost.HostAskReal = FuzzAskReal;
  gHost.HostAskString = FuzzAskString;
  gHost.HostBreakPressed = FuzzBreakPressed;
  gHost.HostCalloc = FuzzCalloc;
  gHost.HostRealloc = FuzzRealloc;
  gHost.HostFree = FuzzFree;
  gHost.HostRunCommand = FuzzRunCommand;
  gHost.HostListFile = FuzzListFile;
  gHost.HostParentWindow = FuzzParentWindow;
  // Static, as gHost goes on using these after the call returns.
  static char editor[] = "fuzzeditor";
  static char noArgs[3 * kHostPathSize] = {};
  static char noText[1] = "";
  gHost.HostEditorName = editor;
  gHost.HostPostArgs = noArgs;
  gHost.HostPluginDir = noText;
  gHost.HostPluginName = noText;

  gFuzz.started = std::filesystem::current_path().string();
  // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it holds the
  // folder's real name.
  char pattern[] = "/tmp/wirerev-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("fuzz host: cannot make the work folder");
    std::abort();
  }
  gFuzz.folder = pattern;
  std::atexit(RemoveWorkFolder);
}

void KeepArtifactsHere(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return;
  }
  // Must be worked out before BeginInput changes the current folder. The closing slash matters
  // because libFuzzer puts the prefix straight in front of the file name.
  static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
  // Static because argv points into it after the return. The final null is not counted: two
  // arguments become a vector of four and an argc of 3.
  static std::vector<char*> arguments;
  arguments.assign(*argv, *argv + *argc);
  arguments.push_back(prefix.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
}

std::string ReadSourceFile(const char* relativeName) {
  const std::string path = std::string(WIREREV_SOURCE_DIR) + "/" + relativeName;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz host: cannot read %s\n", path.c_str());
    std::abort();
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& WorkFolder() {
  return gFuzz.folder;
}

std::string WriteWorkFile(const char* name, std::string_view text) {
  const std::string path = gFuzz.folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // An empty text passes, as 0 bytes written equals its size, and leaves an empty file. The
  // returned path is absolute, so it holds whatever the current folder is.
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    std::perror("fuzz host: cannot write a work file");
    std::abort();
  }
  return path;
}

void BeginInput() {
  gFuzz.descriptorsBefore = OpenDescriptors();
  gFuzz.inputStart = std::chrono::steady_clock::now();
  if (chdir(gFuzz.folder.c_str()) != 0) {
    std::perror("fuzz host: cannot enter the work folder");
    std::abort();
  }
}

void EndInput(const char* target) {
  if (chdir(gFuzz.started.c_str()) != 0) {
    std::perror("fuzz host: cannot leave the work folder");
    std::abort();
  }
  // The checks come before the folder is emptied, so an abort leaves the input's files in place.
  if (!gFuzz.live.empty()) {
    std::fprintf(stderr, "%s: %zu tracked blocks live after the input:\n", target,
                 gFuzz.live.size());
    for (const auto& [block, tag] : gFuzz.live) std::fprintf(stderr, "  %p %s\n", block, tag);
    std::abort();
  }
  const int descriptors = OpenDescriptors();
  // Fewer descriptors than before also abort: a run that closed one it did not open is caught too.
  if (descriptors != gFuzz.descriptorsBefore) {
    std::fprintf(stderr, "%s: %d descriptors open after the input, %d before\n", target,
                 descriptors, gFuzz.descriptorsBefore);
    std::abort();
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(gFuzz.folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

const char* ModulePath() {
  return WIREREV_SOURCE_DIR "/messages/wirerev.so";
}

int RunJob(const std::string& nc, const std::string& nci, const std::string& post) {
  const std::string names[] = {ModulePath(), "-q", nc, nci, post};
  // Writable copies for RunProtected. They start zeroed and strncpy fills at most kHostPathSize -
  // 1 bytes, so each stays terminated and a longer name is cut; argv[5] stays null as the end
  // mark.
  char buffers[5][kHostPathSize] = {};
  char* argv[6] = {};
  for (int i = 0; i < 5; ++i) {
    std::strncpy(buffers[i], names[i].c_str(), kHostPathSize - 1);
    argv[i] = buffers[i];
  }
  return RunProtected(5, argv);
}

}  // namespace wirerev::fuzz
