// Tool changes and the start of the program: the backward scans, the start state, the first
// tool and the later tool changes.
#include "reverse/tool_change.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/string_utils.h"
#include "base/trace_hooks.h"
#include "files/run_files.h"
#include "interp/executor.h"
#include "interp/output_line.h"
#include "nci/nci_writer.h"
#include "reverse/nc_reader.h"
#include "reverse/subprograms.h"

namespace wirerev {

// Writes NCI tool-change groups whose values mostly stand on NC lines not yet reached by the main
// loop. A scan notes where the coming lines start, parses them last to first and returns to the
// first, leaving the results in the post's variables. The start scan saves part of them in
// gToolChange.startState, which the first tool change writes back, so it has to run before that. A
// later tool change scans against a snapshot of all variables and keeps just the carried ones.
// Postblocks run between these steps and can alter what is written.
ToolChangeState gToolChange;

namespace {

constexpr int32_t kFirstPositionCapacity = 64;
constexpr double kDefaultSeqinc = 2.0;

// The position list of one scan, given back however the scan ends.
struct PositionList {
  // The list lives in gToolChange, not in this object, so one scan at a time can hold one. A
  // second would reset the count of the first.
  PositionList() {
    ToolChangeState& t = gToolChange;
    t.positionCount = 0;
    t.positionCapacity = kFirstPositionCapacity;
    if (!t.positions.Allocate(kToolScanTag, t.positionCapacity))
      StopWithContext(kMsgNoMemoryForTable);
  }
  ~PositionList() {
    gToolChange.positions.Release(kToolScanTag);
    gToolChange.positionCapacity = 0;
    gToolChange.positionCount = 0;
  }
  PositionList(const PositionList&) = delete;
  PositionList& operator=(const PositionList&) = delete;

  static void Add(NcOffset position) {
    ToolChangeState& t = gToolChange;
    if (t.positionCount >= t.positionCapacity) {
      // Doubles the room, 64 to 128 to 256, and clamps to INT32_MAX where doubling would overflow.
      // At that limit grown no longer exceeds the capacity, and the run stops.
      const int32_t grown =
          t.positionCapacity <= INT32_MAX / 2 ? 2 * t.positionCapacity : INT32_MAX;
      if (grown <= t.positionCapacity ||
          !t.positions.Resize(kToolScanTag, t.positionCapacity, grown)) {
        StopWithContext(kMsgNoMemoryForTable);
      }
      t.positionCapacity = grown;
    }
    t.positions[t.positionCount++] = position;
  }
};

// The copy of every numeric variable that a tool change puts back, given back however it ends.
struct ValueSnapshot {
  ValueSnapshot() : count(gPost.vn) {
    // One block holds both halves: with count 3, Current(1) is element 1 and Previous(1) is
    // element 4. The max keeps the size above zero for an empty table.
    if (!gToolChange.snapshot.Allocate(kToolScanTag, 2 * std::max<int32_t>(count, 1))) {
      StopWithContext(kMsgNoMemoryForTable);
    }
    for (int32_t v = 0; v < count; ++v) {
      Current(v) = gPost.VR[v];
      Previous(v) = gPost.VP[v];
    }
  }
  ~ValueSnapshot() { gToolChange.snapshot.Release(kToolScanTag); }
  ValueSnapshot(const ValueSnapshot&) = delete;
  ValueSnapshot& operator=(const ValueSnapshot&) = delete;

  double& Current(int32_t v) const { return gToolChange.snapshot[v]; }
  double& Previous(int32_t v) const { return gToolChange.snapshot[count + v]; }

  void PutBack() const {
    // Covers just the variables that both the snapshot and the present table have; one added since
    // the copy keeps its value.
    const int32_t n = std::min<int32_t>(count, gPost.vn);
    for (int32_t v = 0; v < n; ++v) {
      gPost.VR[v] = Current(v);
      gPost.VP[v] = Previous(v);
    }
  }

  int32_t count;
};

// Cuts `text` at the first occurrence of every comment start text, in pair order; true when
// the line was cut at its start (a whole-line comment).
bool CutComments(char* text) {
  bool whole = false;
  for (const CommentPair& pair : gPost.commentPairs) {
    // The first pair with an empty start text ends the list; pairs after it are not looked at.
    if (pair.startText[0] == '\0') break;
    const int at = IndexOf(pair.startText, text);
    if (at >= 0) {
      // Later pairs search the shortened text. With starts "(" and ";", "X1 (A ;B" becomes "X1 "
      // and the ";" is no longer found.
      text[at] = '\0';
      if (at == 0) whole = true;
    }
  }
  return whole;
}

// Parses one scanned line as the loop parses a block, with the tool postblocks around it.
void ParseScannedLine(int16_t previousMode) {
  PostTables& p = gPost;
  // The postblocks and the parse may change gOutputLine, so the line is kept here and put back
  // before the parse and again before ppostparsetool.
  char line[kNcLineSize];
  CopyText(line, gOutputLine.text);
  RunPostblock(kPpreparsetool);
  CopyText(gOutputLine.text, line);
  RemeasureOutputLine();
  const double n = p.VR[kN];
  const double previousN = p.VP[kN];
  ParseNcBlock(line, previousMode);
  // Comparing the previous value as well counts a line whose parse leaves n at the same number but
  // changes what stood before it.
  if (p.VR[kN] != n || p.VP[kN] != previousN) ++gToolChange.numberedLines;
  CopyText(gOutputLine.text, line);
  RemeasureOutputLine();
  RunPostblock(kPpostparsetool);
  ClearUserPostblockQueue();
}

// With force 1 the rapid is written even when nothing moved. Nothing is written when the next
// operation is a canned one, unless wiredirect is 1.
void WriteFirstMotion(int16_t force) {
  if (gPost.VR[kWiredirect] == 1.0) {
    WriteGuideRapids();
  } else if (gPost.VR[kNextop] != static_cast<double>(kNciCanned)) {
    WriteNciLine(force);
  }
}

}  // namespace

int32_t IntegerPart(double value) {
  // NaN and values beyond 32 bits are caught first, because converting them to an integer is
  // undefined. Otherwise -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(std::trunc(value));
}

FirstMotion FirstMotionOf(double opcode) {
  const int32_t code = IntegerPart(opcode);
  for (const OpcodeMotion& entry : kFirstMotions) {
    if (entry.opcode == code) return entry.motion;
  }
  // An opcode outside the table has no first motion; 9.8 counts as 9 and finds the guide rapids.
  return FirstMotion::kNone;
}

void ResetToolChanges() {
  ToolChangeState& t = gToolChange;
  std::fill(std::begin(t.startState), std::end(t.startState), 0.0);
  t.numberedLines = 0;
}

// ---- scans ----

void BackwardToolScan(int32_t lineCount, int16_t previousMode) {
  if (gTraceHooks != nullptr) gTraceHooks->scan(true);
  RunPostblock(kPpretlchg);
  // Read after ppretlchg, so a transchr set there already applies to this scan.
  const bool translate = gPost.VR[kTranschr] == 1.0;
  const int32_t wanted = std::max(lineCount, 1);
  const PositionList list;
  ToolChangeState& t = gToolChange;
  char held[kNcHeldSize];

  // The current position counts as the first line, so positions[0] exists even when the input is
  // already at its end. For a lineCount of 3 the loop adds at most two more.
  PositionList::Add(NcPosition());
  while (t.positionCount < wanted && !NcInputAtEnd()) {
    ReadNcInputLine(held, kNcHeldSize, translate);
    if (NcInputAtEnd()) break;  // no line starts at the end
    PositionList::Add(NcPosition());
  }

  t.numberedLines = 0;
  const NcLineScope ahead;
  // The earliest line is parsed last and so has the last word on a value that several lines give.
  for (int32_t k = t.positionCount - 1; k >= 0; --k) {
    GoToNcPosition(t.positions[k]);
    if (ReadNcInputLine(held, kNcHeldSize, translate) < 0) continue;
    if (CutComments(held)) continue;
    CopyText(gOutputLine.text, held);
    RemeasureOutputLine();
    // Entry 0 is the line right after the counted one, hence k + 1.
    gNcReader.linesAhead = k + 1;
    ParseScannedLine(previousMode);
  }
  GoToNcPosition(t.positions[0]);
  if (gTraceHooks != nullptr) gTraceHooks->scan(false);
}

void StartOfProgramScan() {
  PostTables& p = gPost;
  const double incmode = p.VR[kIncmode];
  // The scan runs with incmode off, and the saved value returns afterwards whatever the scanned
  // lines set. If it was 1, xh, yh and zh are then added to the scanned position.
  p.VR[kIncmode] = 0.0;
  BackwardToolScan(IntegerPart(p.VR[kSizSof]), 2);
  if (p.VR[kSeqinc] == 0.0) {
    // The step between the first two numbered lines; with fewer than two there is none.
    p.VR[kSeqinc] = gToolChange.numberedLines >= 2 ? p.VP[kN] - p.VR[kN] : 0.0;
    p.VR[kSeqno] = p.VR[kN];
    if (p.VR[kSeqinc] == 0.0) p.VR[kSeqinc] = kDefaultSeqinc;
  }
  p.VR[kIncmode] = incmode;
  if (incmode == 1.0) {
    p.VR[kX] += p.VR[kXh];
    p.VR[kY] += p.VR[kYh];
    p.VR[kZ] += p.VR[kZh];
  }
  // Saved after seqinc and seqno are settled, since both belong to the start state, and before
  // pposttlchg, whose changes are therefore not in it.
  for (int s = 0; s < kStartStateSize; ++s) {
    gToolChange.startState[s] = p.VR[kStartStateVariables[s]];
  }
  // Clears what the scanned lines left behind, so that a call, subprogram end or tool change seen
  // ahead of time does not act before the loop reads its line.
  p.VR[kCallsub] = 0.0;
  p.VR[kSubend] = 0.0;
  p.VR[kTlchng] = 0.0;
  p.VR[kGcode] = -1.0;
  GoToMainStart();
  RunPostblock(kPposttlchg);
}

void RestoreStartState() {
  PostTables& p = gPost;
  p.VR[kGcode] = kNciFirstToolChange;
  for (int s = 0; s < kStartStateSize; ++s) {
    const NumericVariable v = kStartStateVariables[s];
    p.VR[v] = gToolChange.startState[s];
    // Previous is set equal to current, so a restored value does not look like a change.
    p.VP[v] = gToolChange.startState[s];
  }
}

// ---- the group ----

void WriteToolChangeGroup(int16_t code) {
  WriteNciMiscReals();
  WriteNciMiscInts();
  WriteNciToolData();
  WriteNciSubParams();
  WriteNciToolChange(code);
}

void WriteGuideRapids() {
  PostTables& p = gPost;
  // Each guide's code is set before its postblock runs, so the postblock sees it and can still
  // change it before the line is written.
  p.VR[kGcodeL] = kNciLowerRapid;
  RunPostblock(kPrapidlower);
  WriteNciLowerLine();
  p.VR[kGcodeU] = kNciUpperRapid;
  RunPostblock(kPrapidupper);
  WriteNciUpperLine();
}

// ---- tool changes ----

void FirstToolChange() {
  PostTables& p = gPost;
  RestoreStartState();
  RunPostblock(kPposttlchg);
  RunPostblock(kPsof);
  WriteToolChangeGroup(kNciFirstToolChange);
  // The opcode is not part of the start state. It is read after pposttlchg and psof, so a value
  // they set decides the motion; 10, for example, writes a taper record.
  switch (FirstMotionOf(p.VR[kOpcode])) {
    case FirstMotion::kRapid:
      p.VR[kGcode] = kNciRapid;
      WriteNciLine(1);
      break;
    case FirstMotion::kGuideRapids:
      WriteGuideRapids();
      break;
    case FirstMotion::kTaper:
      p.VR[kGcode] = kNciTaper;
      WriteNciTaper();
      break;
    case FirstMotion::kNone:
      break;
  }
  // Cleared only now, so that comment records written by the postblocks above still get 1006.
  gToolChange.firstToolPending = false;
  p.VR[kTlchng] = 0.0;
}

void SkipToFirstCode() {
  const NcOffset mark = NcPosition();
  // The comment lines are counted again when the loop reads them.
  const double counted = gNcReader.lineCounter;
  // Reads up to and including the first line with comm below 2. That line is read again by the
  // loop, as the position and counter are put back. A program of comments alone ends at the end of
  // input and still gets its first tool change.
  while (!NcInputAtEnd()) {
    ReadNcLine();
    gNcReader.lineCounter += 1.0;
    DetectComment();
    if (gPost.VR[kComm] < 2.0) break;
  }
  GoToNcPosition(mark);
  gNcReader.lineCounter = counted;
  FirstToolChange();
}

namespace {

// The values of a tool-change block: those of the siz_tlchng lines after it that a tool change
// carries, gcode 1000 or 1002 by the pass, and every other value, current and previous, as it
// was before the scan.
void GatherToolChangeValues() {
  PostTables& p = gPost;
  // Taken before incmode and the coordinates are touched below, so PutBack undoes those changes
  // too.
  const ValueSnapshot snapshot;
  const NcOffset mark = NcPosition();
  if (p.VR[kIncmode] == 1.0) {
    p.VR[kX] = 0.0;
    p.VR[kY] = 0.0;
    p.VR[kZ] = 0.0;
    p.VR[kIncmode] = 0.0;
  }
  BackwardToolScan(IntegerPart(p.VR[kSizTlchng]), 2);
  GoToNcPosition(mark);

  SetErrorContext("ptlchg");
  // Compared while the scan's values still stand, because pass is not carried and PutBack resets
  // it. The chosen gcode goes into the snapshot; set directly, it would be overwritten.
  if (p.VR[kPass] == p.VP[kPass]) {
    snapshot.Current(kGcode) = kNciNullToolChange;
    SetErrorContext("ptlchg0");
  } else {
    snapshot.Current(kGcode) = kNciToolChange;
  }
  for (const NumericVariable v : kToolChangeCarried) {
    snapshot.Current(v) = p.VR[v];
    // Both halves get the scanned value: if t goes from 1 to 2 in the scan, current and previous
    // are both 2 afterwards, while an uncarried x returns to its old pair.
    snapshot.Previous(v) = p.VR[v];
  }
  snapshot.PutBack();
}

}  // namespace

void ToolChange() {
  PostTables& p = gPost;
  // Has to precede the gathering, whose snapshot then preserves this previous value while
  // replacing the current one.
  p.VP[kGcode] = p.VR[kGcode];
  GatherToolChangeValues();
  RunPostblock(kPposttlchg);
  // pposttlchg may have changed gcode; with anything but 1000 or 1002 no group is written.
  switch (IntegerPart(p.VR[kGcode])) {
    case kNciNullToolChange:
      RunPostblock(kPtlchg0);
      WriteToolChangeGroup(kNciNullToolChange);
      p.VR[kGcode] = kNciRapid;
      // For the same pass the rapid goes to threadx, thready and threadz, and is not forced. A new
      // pass keeps the current position and forces the line.
      p.VR[kX] = p.VR[kThreadx];
      p.VR[kY] = p.VR[kThready];
      p.VR[kZ] = p.VR[kThreadz];
      WriteFirstMotion(0);
      break;
    case kNciToolChange:
      RunPostblock(kPtlchg);
      WriteToolChangeGroup(kNciToolChange);
      p.VR[kGcode] = kNciRapid;
      WriteFirstMotion(1);
      break;
    default:
      break;
  }
  p.VR[kTlchng] = 0.0;
}

}  // namespace wirerev
