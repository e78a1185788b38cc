// Subprograms: the pre-scan of calls and starts, the main program's start, following calls.
#include "reverse/subprograms.h"

#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "interp/executor.h"
#include "interp/output_line.h"
#include "post/post_tables.h"
#include "post/progress.h"
#include "post/tokens.h"
#include "reverse/nc_reader.h"

namespace wirerev {

SubprogramState gSubprograms;
StartLines gStartLines;

namespace {

constexpr double kNone = -1.0;

FILE* NcInput() {
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  if (in == nullptr) StopWithContext(kMsgNcFilePosition);
  return in;
}

// bug5 forced to 0 while a scan reads lines: the scan's lines are no NC lines of the output.
struct NoEchoScope {
  NoEchoScope() : saved(gPost.VR[kBug5]) { gPost.VR[kBug5] = 0.0; }
  ~NoEchoScope() {
    if (gPost.VR.present()) gPost.VR[kBug5] = saved;
  }
  NoEchoScope(const NoEchoScope&) = delete;
  NoEchoScope& operator=(const NoEchoScope&) = delete;
  double saved;
};

// The scans before the loop run no postblock: their stops name the NC program instead.
void NameNcProgramInErrors() {
  const char* name = gFiles.byKind[kFileNcInput].name;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\' || *c == ':') name = c + 1;
  }
  SetErrorContext(name);
}

SubprogramEntry* EntryFor(double startNumber) {
  SubprogramState& s = gSubprograms;
  for (int16_t e = 0; e < s.count; ++e) {
    if (s.table[e].startNumber == startNumber) return &s.table[e];
  }
  return nullptr;
}

// Reads the program once: every subprogram number it calls, once (into the table), and the lines
// that the search for the starts needs. True when those lines say all the search would find;
// false when the search has to read the program again: a line where reading substart or subend
// would stop the run, more such lines than are held, or bug5's echo of every line read.
bool RecordCalls(int32_t& startLines) {
  PostTables& p = gPost;
  SubprogramState& s = gSubprograms;
  s.count = 0;
  startLines = 0;
  bool complete = p.VR[kBug5] == 0.0;
  bool afterStart = false;
  ReturnToPeekedLine();
  const NcLineScope lines;
  gNcReader.linesAhead = 0;
  const NcTextStarts starts =
      TextStartsOf({kSubstart, kSubend, kCallsub, kCallstartno, kCallendno});
  while (!NcInputAtEnd()) {
    const NcOffset before = NcInputOffset();
    ReadNcLine();
    ++gNcReader.linesAhead;
    const char* line = gOutputLine.text;
    // Most lines hold no start of a text of these variables: they give nothing, as the reads would
    // find.
    const bool gives = LineHoldsAnyOf(starts, line);
    const auto valueIn = [&](int16_t v) { return gives ? ValueInLine(v, line) : p.VR[v]; };
    const auto givenIn = [&](int16_t v, double& value, bool& stops) {
      stops = false;
      return gives && ValueGivenInLine(v, line, value, stops);
    };
    if (complete) {
      StartLine found{before, kNone, kNone, false, false};
      bool startStops = false;
      bool endStops = false;
      found.givesStart = givenIn(kSubstart, found.substart, startStops);
      found.givesEnd = givenIn(kSubend, found.subend, endStops);
      if (startStops || endStops) {
        complete = false;
      } else if (found.givesStart || found.givesEnd || afterStart) {
        if (startLines >= kStartLinesHeld) {
          complete = false;
        } else {
          gStartLines.lines[startLines++] = found;
        }
      }
      afterStart = found.givesStart;
    }
    p.VR[kCallsub] = valueIn(kCallsub);
    p.VR[kCallstartno] = valueIn(kCallstartno);
    p.VR[kCallendno] = valueIn(kCallendno);
    if (p.VR[kCallsub] != 1.0 && p.VR[kCallsub] != 2.0) continue;
    if (EntryFor(p.VR[kCallstartno]) == nullptr) {
      // More numbers than the table holds: a call to one left out could not be followed.
      if (s.count >= kSubprogramTableSize) StopWithContext(kMsgTooManySubprograms);
      SubprogramEntry& entry = s.table[s.count++];
      entry = SubprogramEntry{};
      entry.startNumber = p.VR[kCallstartno];
      entry.endNumber = p.VR[kCallendno];
    }
    p.VR[kCallsub] = 0.0;
  }
  return complete;
}

// One line of the search for the starts: substart and subend as the line gives them (subend
// stays from an earlier line when it gives none), `current` the subprogram being read.
void TakeStartLine(const StartLine& line, SubprogramEntry*& current) {
  PostTables& p = gPost;
  p.VR[kSubstart] = line.givesStart ? line.substart : kNone;
  if (line.givesEnd) p.VR[kSubend] = line.subend;
  if (p.VR[kSubend] != kNone && current != nullptr) {
    if (p.VR[kSubend] == current->endNumber) {
      current = nullptr;
      // The end is used up: left standing, it would end the next subprogram at its first line.
      // An end line starts nothing.
      p.VR[kSubend] = kNone;
      p.VR[kSubstart] = kNone;
      return;
    }
    p.VR[kSubend] = kNone;
  }
  if (p.VR[kSubstart] != kNone) {
    if (SubprogramEntry* entry = EntryFor(p.VR[kSubstart]); entry != nullptr) {
      entry->start = line.position;
      entry->started = true;
      current = entry;
    }
    p.VR[kSubstart] = kNone;
  }
}

// The search for the starts from the lines the reading pass kept; a line it did not keep changes
// nothing.
void FindStarts(int32_t startLines) {
  PostTables& p = gPost;
  GoToNcStart();
  SubprogramEntry* current = nullptr;
  p.VR[kSubstart] = kNone;
  p.VR[kSubend] = kNone;
  for (int32_t k = 0; k < startLines; ++k) TakeStartLine(gStartLines.lines[k], current);
  GoToNcStart();
  if (current != nullptr) StopWithContext(kMsgSubprogramWithoutEnd);
}

// The line that starts each called subprogram, and a check that each one that starts also ends,
// by reading the program again.
void RecordStarts() {
  PostTables& p = gPost;
  GoToNcStart();
  SubprogramEntry* current = nullptr;
  p.VR[kSubstart] = kNone;
  p.VR[kSubend] = kNone;
  const NcLineScope lines;
  gNcReader.linesAhead = 0;
  const NcTextStarts starts = TextStartsOf({kSubstart, kSubend});
  while (!NcInputAtEnd()) {
    StartLine found{NcPosition(), kNone, kNone, true, true};
    ReadNcLine();
    ++gNcReader.linesAhead;
    const char* line = gOutputLine.text;
    const bool gives = LineHoldsAnyOf(starts, line);
    found.substart = gives ? ValueInLine(kSubstart, line) : p.VR[kSubstart];
    found.subend = gives ? ValueInLine(kSubend, line) : p.VR[kSubend];
    TakeStartLine(found, current);
  }
  GoToNcStart();
  if (current != nullptr) StopWithContext(kMsgSubprogramWithoutEnd);
}

// The text of smainstart, asked for when it is empty: by the post's own question for it, or by
// a prompt of our own that leaves the question table as it is.
void AskMainStart(int16_t s) {
  for (int16_t q = 1; q < kQuestionSlots; ++q) {
    const QuestionSlot& slot = gPost.questions[q];
    if (slot.qItemIndex == s && slot.qItemType == kIdString) {
      AskQuestion(q);
      return;
    }
  }
  char prompt[kMessageBufferSize];
  GetMessage(prompt, kMsgMainStartPrompt);
  ShowPrompt(prompt);
  char status[kAnswerSize] = "";
  char* answer = gPost.strValue[s];
  ConAskString(answer, status);
  answer[kTextSize - 1] = '\0';
  gPost.VR[kNqc] = static_cast<double>(std::strlen(answer));
  ConClearPrompt();
  ConClear();
  ShowProgressHeader();
}

}  // namespace

// ---- positions ----

NcOffset NcPosition() {
  ReturnToPeekedLine();
  return TakeNcInputPosition();
}

void GoToNcPosition(NcOffset position) {
  DropPeekedLine();
  SeekNcInput(position);
}

void GoToNcStart() {
  DropPeekedLine();
  FILE* in = NcInput();
  SeekNcInput(0);
  std::clearerr(in);
}

void GoToNcEnd() {
  DropPeekedLine();
  NcInput();
  // Nothing is left to read there, so that the loop ends after this block.
  SeekNcInputEnd();
}

NcLineScope::NcLineScope() : saved(gNcReader.linesAhead) {}

NcLineScope::~NcLineScope() {
  gNcReader.linesAhead = saved;
}

void GoToMainStart() {
  if (gSubprograms.mainStartKnown) {
    GoToNcPosition(gSubprograms.mainStart);
  } else {
    GoToNcStart();
  }
}

void ResetSubprograms() {
  gSubprograms = SubprogramState{};
}

// ---- pre-scan ----

void SubprogramPrescan() {
  NameNcProgramInErrors();
  int32_t startLines = 0;
  if (RecordCalls(startLines)) {
    FindStarts(startLines);
  } else {
    RecordStarts();
  }
  PostTables& p = gPost;
  for (const NumericVariable v : {kCallsub, kEndcallsub, kCallstartno, kSubstart, kSubend}) {
    p.VR[v] = 0.0;
  }
}

// ---- main start ----

void FindMainStart() {
  SubprogramState& s = gSubprograms;
  if (gPost.VR[kSubsfirst] == 0.0) {
    s.mainStart = NcPosition();
    s.mainStartKnown = true;
    return;
  }
  NameNcProgramInErrors();
  int16_t text = FindString("smainstart");
  if (text < 0) text = DeclareString("smainstart");
  if (gPost.strValue[text][0] == '\0') AskMainStart(text);
  if (gPost.strValue[text][0] == '\0') StopWithContext(kMsgNoMainStartText);

  const NoEchoScope noEcho;
  GoToNcStart();
  while (!NcInputAtEnd()) {
    const NcOffset before = NcPosition();
    ReadNcLine();
    // The whole line as read, even a part past the line buffer.
    if (std::strstr(gNcReader.held, gPost.strValue[text]) != nullptr) {
      GoToNcPosition(before);
      s.mainStart = before;
      s.mainStartKnown = true;
      return;
    }
  }
  StopWithContext(kMsgMainStartNotFound);
}

// ---- calls ----

void FollowSubprogramCall() {
  PostTables& p = gPost;
  SubprogramState& s = gSubprograms;
  const double callsub = p.VR[kCallsub];
  if (callsub == 1.0 || callsub == 2.0) {
    if (s.depth >= kSubprogramCallDepth) StopWithContext(kMsgSubprogramCallsTooDeep);
    SubprogramFrame& frame = s.stack[s.depth++];
    frame = SubprogramFrame{};
    frame.startNumber = p.VR[kCallstartno];
    frame.endcallsub = p.VR[kEndcallsub];
    frame.callType = callsub == 2.0 ? 2 : 0;
    p.VR[kCallsub] = 0.0;
    p.VR[kEndcallsub] = 0.0;
    frame.returnPosition = NcPosition();
    const SubprogramEntry* entry = EntryFor(frame.startNumber);
    if (entry == nullptr) StopWithContext(kMsgNoSuchSubprogram);
    if (!entry->started) {
      ConClear();
      ConMessage(kMsgSubprogramNeverStarts);
      ConReal(entry->startNumber, 0);
      ConNewline();
      FatalWithContext();
    }
    GoToNcPosition(entry->start);
    frame.endNumber = entry->endNumber;
    return;
  }
  while (s.depth > 0 && p.VR[kSubend] == s.stack[s.depth - 1].endNumber) {
    const SubprogramFrame frame = s.stack[s.depth - 1];
    if (frame.endcallsub == 1.0) {
      s.depth = 0;
      p.VR[kSubend] = kNone;
      return;
    }
    GoToNcPosition(frame.returnPosition);
    --s.depth;
    p.VR[kCallsub] = frame.callType;
    p.VR[kEndcallsub] = frame.endcallsub;
    p.VR[kCallstartno] = frame.startNumber;
    p.VR[kSubend] = kNone;
  }
}

}  // namespace wirerev
