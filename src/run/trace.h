// The trace of a run: for every NC line the loop reads, an account of what the run made of it,
// written while the run goes on. The line as read with its number in the NC file; each word a
// pattern address read (the variable, its value before and after, "added: incremental" where
// incmode added it); each string table text taken and each one left because a longer declared
// text covered it; the user postblocks queued; the comment cut off; the look-ahead values; the
// postblocks that ran; the NCI records written, field by field by name; and what of the line no
// entry read. A line with code of which nothing was read is marked "!", one with some code left
// unread "?", so that grep finds where a post misses words.
//
// The trace only looks (through the hooks of base/trace_hooks.h): the run writes the same NCI
// bytes and the same messages with it as without it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wirerev {

struct TraceOptions {
  FILE* out = nullptr;  // where the account goes
  bool json = false;    // one JSON object per line instead of the aligned text
  // The NC lines shown (numbers in the NC file, from 1); the lines outside are traced but not
  // shown. The account of the start, before the first line, goes with line 1, that of the end
  // with the last line.
  int32_t firstLine = 1;
  int32_t lastLine = INT32_MAX;
  // Called before each line's account is written, when set: the command clears its progress
  // line there when the account shares its terminal.
  void (*beforeWrite)() = nullptr;
};

// One value a word or text gave a variable.
struct TraceSetting {
  std::string variable;
  double value = 0.0;
  double was = 0.0;
  bool added = false;  // incmode added the number to the value
  int guide = 0;       // 1 lower, 2 upper guide's words (wiredirect 1); 0 the whole line
  std::string queued;  // a user table text: the postblock it queued, no variable
};

// A piece of the code part that an entry read: a pattern word with its number, or a text.
struct TraceWord {
  int at = 0, end = 0;  // in the code part
  std::string text;
  std::vector<TraceSetting> settings;
  std::string note;  // no setting: why not ("in G01: not own", "no number")
};

struct TraceRecord {
  int32_t code = 0;
  std::vector<std::string> names, values;
};

enum class TracePart : uint8_t { kStart, kBlock, kContinuation, kEnd };

// The account of one NC line (or of the start or the end of the run).
struct TraceEntry {
  TracePart part = TracePart::kStart;
  int32_t line = 0;     // in the NC file, from 1; 0 for the start and the end
  int32_t of = 0;       // a continuation line: the line of its block
  std::string text;     // as read
  bool parsed = false;  // its words were read (not a whole-line comment)
  std::string code;     // the part whose words were read
  int comm = 0;
  std::string comment;
  std::vector<std::string> aheadComments;  // the start: comment lines read ahead
  std::vector<TraceWord> words;
  std::string nextLine;  // the look-ahead
  std::vector<std::pair<std::string, double>> next;
  std::vector<std::pair<std::string, int>> postblocks;  // name, call depth
  std::vector<TraceRecord> records;
  int scans = 0, scannedLines = 0;
  std::vector<std::string> scanPostblocks;
  int16_t stopped = 0;  // the exit code of a run that ended here, 0 for none
};

struct TraceState {
  TraceOptions options;
  bool open = false;  // an entry is being filled
  TraceEntry entry;
  int32_t blockLine = 0;  // the line of the block being read
  int scanDepth = 0;
  int32_t lastLine = 0;  // the highest line number traced
  int writeError = 0;    // of the first write of the account that failed
  // Where each line of the NC file starts, read once from the file.
  bool linesKnown = false, linesReadable = false;
  std::vector<int64_t> lineStarts;
};

extern TraceState gTrace;

// Connects the trace to the next run; the run's own reset leaves it connected.
void StartTrace(const TraceOptions& options);

// Writes what is left of the account (the last line, the end of the run, "stopped" after a run
// that ended with an error or a break) and disconnects the trace. Returns 0, or the error number
// of the first write of the account that failed (the rest of it is then left out).
int FinishTrace(int16_t exitCode);

// Reads "A-B", "A-", "-B" or "A" into a range of NC lines; false when it is no range.
bool ParseLineRange(const std::string& text, int32_t& first, int32_t& last);

}  // namespace wirerev
