// The test host: the host services bound to memory, so a test can see what a run printed, how
// often it waited for a key, answer its questions, press break, and count or fail allocations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace wirerev::test {

struct TestHost {
  // Everything the run showed, in order. Key waits appear as "<key>", ConClear's two host calls
  // as "<clear>" and "<prompt>", so a test can assert the exact screen sequence of an error.
  std::string screen;
  int keyWaits = 0;
  std::deque<std::string> answers;  // the next answers to HostAskReal / HostAskString
  bool breakPressed = false;
  int breakPolls = 0;                       // times the run asked whether break was pressed
  std::vector<std::string> commands;        // HostRunCommand lines
  std::vector<std::string> listedFiles;     // HostListFile names
  int allocations = 0;                      // allocations and reallocations asked for so far
  int failAt = 0;                           // the allocation (counted from 1) that fails; 0 none
  std::map<const void*, std::string> live;  // live blocks and their tags
};

extern TestHost gTestHost;

// Resets gTestHost and binds every host service of the run to it.
void InstallTestHost();

// Live blocks by tag, e.g. "INITPOST.c:3"; empty when nothing is live.
std::string LiveBlocksByTag();

// A message file in which every message's text is its own number ("10200. 10200"), for numbers
// 10000 to 10500, written once per test process; the module path beside it, whose ".txt" it is.
const std::string& NumberedModulePath();

// A fresh temporary directory for one test (removed at process exit).
std::string TempDir();
// Makes `dir` the current folder for its lifetime (relative run files such as "qx.err" and
// "rptrans.tbl" are found there), then goes back.
struct InDir {
  explicit InDir(const std::string& dir);
  ~InDir();
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;
  std::string previous;
};

// The text of message `number` in the loaded message file, as GetMessage gives it.
std::string MessageText(int number);

// The file descriptors this process has open (-1 when they cannot be counted).
int OpenDescriptors();

// Writes `text` to `dir`/`name` and returns the full name.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text);
std::string ReadFile(const std::string& path);
// The names of the entries of `dir`, sorted.
std::vector<std::string> FileNames(const std::string& dir);

// A number from 10001 to 10999 written out in one of the module's sources: five digits that stand
// alone (not part of a name or of a longer number).
struct SourceNumber {
  std::string file;  // relative to src/, e.g. "base/message_ids.h"
  int line;          // counted from 1
  int number;
};
// Every such number in the sources of src/ (tests excepted), file by file in path order.
std::vector<SourceNumber> FindMessageNumbersInSources();

// Runs RunDriver on the arguments (the numbered module path is put in front as argument 0),
// behind the unwind point, and returns ExitCode.
int16_t RunWith(const std::vector<std::string>& args);

// Runs `body` behind the unwind point; true when it ended in a fatal error, after the release
// that the entries do at their catch.
template <typename Body>
bool Aborts(Body&& body);

// Runs `body`, which must stop the run, and returns what the stop showed before the line that
// names its context (10164 and `context`), which must be on the screen.
template <typename Body>
std::string Stop(Body&& body, const std::string& context = "ptest");

// The whole screen of a stop while postblock `context` ran, after its report `shown`: the context
// line, then the end of the run.
std::string ContextStop(const std::string& shown, const std::string& context);

// Base fixture: installs the test host on a fresh run state, and after the test checks that no
// tracked block is live, then releases and resets whatever the test left.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A fresh run in the middle of a test, e.g. for a second post compiled in one test: releases and
// closes what the run holds, as the catch of a fatal error does, and sets every piece of run
// state back to its initial value. The test host is left as it is.
void FreshRun();

// A fresh run (FreshRun) with the numbered messages loaded and fresh post tables created, as a
// compile finds them, and the screen cleared: for a fixture's start, and again for each case of a
// table after one that ended in a fatal error or for one that wants fresh tables.
void FreshRunWithTables();

// Base fixture for tests that hold the messages or the post tables, loaded by the fixture or by
// compiling a post: they are the test's own, released before HostTest's check for memory left.
class MessagesAndTablesTest : public HostTest {
 protected:
  void TearDown() override;
};

// FreshRunWithTables, and `post` written to `dir`/`name` and opened as the post file, ready for
// the compiler's passes.
void PreparePost(const std::string& dir, const std::string& name, const std::string& post);
// PreparePost, then both passes; true when they ran through (the post file stays open).
bool CompilePost(const std::string& dir, const std::string& name, const std::string& post);

// Names the NCI output `path` and opens it for writing, as OpenOutputFiles leaves it.
void OpenNciOutput(const std::string& path);
// What the NCI output holds so far.
std::string NciOutput();

// A whole job on files in a fresh folder: the post and the NC program given as texts, the NCI
// written beside them. After every run no tracked memory may be left, however the run ended.
class WholeRunTest : public HostTest {
 protected:
  void SetUp() override;
  int16_t Run(const std::string& post, const std::string& nc);
  std::string Nci() const;

  std::string dir_;
  std::string nci_;
};

}  // namespace wirerev::test

#include "support/test_host_inl.h"
