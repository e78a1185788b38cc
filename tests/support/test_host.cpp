// The test host's services and the helpers that tests run the module with.
#include "support/test_host.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/console.h"
#include "base/file_io.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/passes.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "post/post_tables.h"
#include "run/run_driver.h"
#include "run/run_state.h"

namespace wirerev::test {

TestHost gTestHost;

namespace {

int TestPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring call uses up its argument list, so the second call, which writes the text, needs
  // a copy taken beforehand.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  gTestHost.screen += text;
  return length;
}

void TestWaitKey() {
  ++gTestHost.keyWaits;
  gTestHost.screen += "<key>";
}
void TestClearText() {
  gTestHost.screen += "<clear>";
}
void TestClearPrompt() {
  gTestHost.screen += "<prompt>";
}

// With no answer left the result is an empty string, the same as a user pressing Enter;
// TestAskReal turns that into 0.
std::string NextAnswer() {
  if (gTestHost.answers.empty()) return "";
  std::string answer = gTestHost.answers.front();
  gTestHost.answers.pop_front();
  return answer;
}

void TestAskReal(const char*, int, double* value, char*) {
  *value = std::strtod(NextAnswer().c_str(), nullptr);
}

void TestAskString(const char*, int, char* text81, char*) {
  const std::string answer = NextAnswer();
  // strncpy writes no terminator when the answer has 80 characters or more, so the last of the 81
  // bytes is set separately.
  std::strncpy(text81, answer.c_str(), 80);
  text81[80] = '\0';
}

int TestBreakPressed() {
  ++gTestHost.breakPolls;
  return gTestHost.breakPressed ? 1 : 0;
}

// Calloc and realloc requests share one count. With failAt at 3, the request that brings the count
// to 3 is refused and later ones go through again.
bool AllocationFails() {
  return ++gTestHost.allocations == gTestHost.failAt;
}

void* TestCalloc(const char* tag, int, size_t count, size_t size) {
  if (AllocationFails()) return nullptr;
  // Zero sizes are raised to 1, since calloc may return null for them and the module could not
  // tell that from a refusal.
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block != nullptr) gTestHost.live[block] = tag;
  return block;
}

void* TestRealloc(const char* tag, int, void* block, size_t size) {
  if (AllocationFails()) return nullptr;
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  // A failed realloc leaves the old block valid, so its entry stays in the live map.
  if (grown == nullptr) return nullptr;
  // The old entry goes before the new one is added: realloc may return the same address, and the
  // other order would erase the new entry.
  if (block != nullptr) gTestHost.live.erase(block);
  gTestHost.live[grown] = tag;
  return grown;
}

void TestFree(const char*, int, void* block) {
  if (block == nullptr) return;
  // Erase returns how many entries it removed, so a second free of the same block is caught too.
  EXPECT_EQ(gTestHost.live.erase(block), 1u) << "freeing a block the host did not hand out";
  std::free(block);
}

void TestRunCommand(const char* commandLine, int, int, int) {
  gTestHost.commands.push_back(commandLine);
}

void TestListFile(const char* fileName, void*) {
  gTestHost.listedFiles.push_back(fileName);
}

void* TestParentWindow(const char*, int, int) {
  return &gTestHost;
}

std::vector<std::string>& TempDirs() {
  static std::vector<std::string> dirs;
  // The handler is registered once, after dirs is constructed. Exit work runs in reverse order, so
  // the folders are removed while the list still exists.
  static const bool registered = [] {
    std::atexit([] {
      for (const std::string& d : TempDirs()) std::filesystem::remove_all(d);
    });
    return true;
  }();
  (void)registered;
  return dirs;
}

}  // namespace

void InstallTestHost() {
  // This forgets the blocks still listed as live without freeing them, so leaks have to be checked
  // before the host is installed again.
  gTestHost = TestHost{};
  FailIoAt(0);  // no I/O failure left armed by an earlier test
  gHost.HostPrintf = TestPrintf;
  gHost.HostWaitKey = TestWaitKey;
  gHost.HostClearText = TestClearText;
  gHost.HostClearPrompt = TestClearPrompt;
  gHost.HostAskReal = TestAskReal;
  gHost.HostAskString = TestAskString;
  gHost.HostBreakPressed = TestBreakPressed;
  gHost.HostCalloc = TestCalloc;
  gHost.HostRealloc = TestRealloc;
  gHost.HostFree = TestFree;
  gHost.HostRunCommand = TestRunCommand;
  gHost.HostListFile = TestListFile;
  gHost.HostParentWindow = TestParentWindow;
  gHost.HostProgress = nullptr;  // a host without it, unless a test gives one
  // These arrays are static because gHost keeps pointers to them after this function returns.
  static char editor[] = "myeditor";
  static char noArgs[3 * kHostPathSize] = {};
  static char noText[1] = "";
  gHost.HostEditorName = editor;
  gHost.HostPostArgs = noArgs;
  gHost.HostPluginDir = noText;
  gHost.HostPluginName = noText;
}

// The map sorts by tag, so the text does not depend on addresses: two blocks tagged a and one
// tagged b give "a:2 b:1". Nothing held gives an empty string.
std::string LiveBlocksByTag() {
  std::map<std::string, int> byTag;
  for (const auto& [block, tag] : gTestHost.live) ++byTag[tag];
  std::string text;
  for (const auto& [tag, count] : byTag) {
    if (!text.empty()) text += " ";
    text += tag + ":" + std::to_string(count);
  }
  return text;
}

std::string TempDir() {
  char pattern[] = "/tmp/wirerev-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    // The fallback is not added to TempDirs, or the exit handler would delete all of /tmp.
    return "/tmp";
  }
  TempDirs().push_back(dir);
  return dir;
}

InDir::InDir(const std::string& dir) : previous(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

InDir::~InDir() {
  std::filesystem::current_path(previous);
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

// Binary mode keeps "\r\n" as written. A file that cannot be opened reads as an empty string, so a
// test that expects empty text does not prove that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory iterator is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Each message's text is its own number, as in "10163. 10163", so tests can look for numbers on
// the screen whatever the real wording is. The file is written once per process.
const std::string& NumberedModulePath() {
  static const std::string path = [] {
    std::string lines;
    for (int n = 10000; n <= 10500; ++n) {
      lines += std::to_string(n) + ". " + std::to_string(n) + "\n";
    }
    const std::string dir = TempDir();
    WriteFile(dir, "wirerev.txt", lines);
    return dir + "/wirerev.so";
  }();
  return path;
}

std::string MessageText(int number) {
  char text[kMessageBufferSize];
  GetMessage(text, number);
  return text;
}

// The count includes the entries "." and ".." and the descriptor opendir itself holds, so it only
// means something when compared with another call's result.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

int16_t RunWith(const std::vector<std::string>& args) {
  std::vector<std::vector<char>> buffers;
  buffers.emplace_back(kHostPathSize);
  // The buffers start zeroed and at most kHostPathSize - 1 characters are copied, so a longer
  // argument is cut but still terminated.
  std::strncpy(buffers.back().data(), NumberedModulePath().c_str(), kHostPathSize - 1);
  for (const std::string& a : args) {
    buffers.emplace_back(kHostPathSize);
    std::strncpy(buffers.back().data(), a.c_str(), kHostPathSize - 1);
  }
  std::vector<char*> argv;
  for (auto& b : buffers) argv.push_back(b.data());
  argv.push_back(nullptr);
  // The count comes from buffers, not argv, so it includes the module path in front but not the
  // closing null.
  return RunProtected(static_cast<int>(buffers.size()), argv.data());
}

std::vector<SourceNumber> FindMessageNumbersInSources() {
  const std::filesystem::path root = WIREREV_SOURCE_DIR "/src";
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    const bool source = path.ends_with(".cpp") || path.ends_with(".h");
    if (entry.is_regular_file() && source && !path.ends_with("_test.cpp")) {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<SourceNumber> found;
  for (const std::filesystem::path& path : paths) {
    const std::string file = path.lexically_relative(root).generic_string();
    const std::string text = ReadFile(path.string());
    int line = 1;
    for (size_t i = 0; i < text.size();) {
      if (!isDigit(text[i])) {
        if (text[i] == '\n') ++line;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && isDigit(text[end])) ++end;
      const unsigned char before = i == 0 ? ' ' : static_cast<unsigned char>(text[i - 1]);
      // A letter, underscore or point in front rules a number out: x10163 and 0.10163 are skipped.
      // Numbers in comments and strings do count.
      const bool alone = !std::isalpha(before) && before != '_' && before != '.';
      if (end - i == 5 && alone) {
        const int value = std::stoi(text.substr(i, 5));
        if (value > 10000 && value < 11000) found.push_back({file, line, value});
      }
      // The whole run of digits is skipped at once, so 110163 is not searched again for the five
      // digits at its end.
      i = end;
    }
  }
  return found;
}

void HostTest::SetUp() {
  InstallTestHost();
  ResetRunState();
}

void HostTest::TearDown() {
  EXPECT_EQ(LiveBlocksByTag(), "") << "tracked memory still held at the end of the test";
  // Free and close what a failed test left, so that nothing of it reaches the next test.
  ReleaseAbortedRun();
  ResetRunState();
}

void FreshRun() {
  ReleaseAbortedRun();
  ResetRunState();
}

void FreshRunWithTables() {
  FreshRun();
  EXPECT_FALSE(Aborts([] { LoadMessageFile(NumberedModulePath().c_str()); }));
  CreatePostTables();
  // Clearing comes last, so a test sees only what is shown after the setup.
  gTestHost.screen.clear();
}

void MessagesAndTablesTest::TearDown() {
  // The tables count as live blocks, so they are released before the base class checks that
  // nothing is held.
  ReleaseAll();
  HostTest::TearDown();
}

// The post is left open at its start for the caller to compile.
void PreparePost(const std::string& dir, const std::string& name, const std::string& post) {
  FreshRunWithTables();
  StartProgressClock();
  const std::string path = WriteFile(dir, name, post);
  gFiles.byKind[kFilePost].stream = std::fopen(path.c_str(), "r");
  EXPECT_NE(gFiles.byKind[kFilePost].stream, nullptr);
}

bool CompilePost(const std::string& dir, const std::string& name, const std::string& post) {
  PreparePost(dir, name, post);
  // PassTwo runs only when PassOne returns; an abort in either makes the result false.
  return !Aborts([] {
    PassOne();
    PassTwo();
  });
}

void OpenNciOutput(const std::string& path) {
  RunFile& nci = gFiles.byKind[kFileNciOutput];
  CopyText(nci.name, path);
  nci.stream = std::fopen(nci.name, "wb");
  ASSERT_NE(nci.stream, nullptr) << path;
  BufferRunOutput(kFileNciOutput);  // buffered as in a run: a reader must flush first
}

std::string NciOutput() {
  const RunFile& nci = gFiles.byKind[kFileNciOutput];
  // Output still in the stream's buffer is not in the file yet, so it is flushed before the file
  // is read by name.
  if (nci.stream != nullptr) std::fflush(nci.stream);
  return ReadFile(nci.name);
}

// The screen after a stop with a context message: the numbers stand for message texts, and the
// tags are those the test host adds for key waits and clears.
std::string ContextStop(const std::string& shown, const std::string& context) {
  return shown + "10164" + context + "\n<key><clear><prompt><prompt>10163\n<key>";
}

void WholeRunTest::SetUp() {
  HostTest::SetUp();
  dir_ = TempDir();
}

int16_t WholeRunTest::Run(const std::string& post, const std::string& nc) {
  // The path is kept so that Nci() can read the output of the latest run.
  nci_ = dir_ + "/part.nci";
  const int16_t exit =
      RunWith({"-q", WriteFile(dir_, "part.nc", nc), nci_, WriteFile(dir_, "wire.pst", post)});
  EXPECT_EQ(LiveBlocksByTag(), "");
  return exit;
}

std::string WholeRunTest::Nci() const {
  return ReadFile(nci_);
}

}  // namespace wirerev::test
