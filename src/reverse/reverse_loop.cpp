// The reverse-post main loop and the classification of its blocks.
#include "reverse/reverse_loop.h"

#include <algorithm>

#include "base/console.h"
#include "base/string_utils.h"
#include "base/trace_hooks.h"
#include "interp/executor.h"
#include "interp/output_line.h"
#include "nci/nci_writer.h"
#include "reverse/arc_centre.h"
#include "reverse/nc_reader.h"
#include "reverse/subprograms.h"
#include "reverse/tool_change.h"

namespace wirerev {

ReverseLoopState gReverseLoop;

namespace {

constexpr BlockClass kNoClass = {0, 0, BlockAction::kNone, -1};

// A record code as the value a code variable holds.
constexpr double Value(NciCode code) {
  return static_cast<double>(code);
}

// arctype: 1 to 4 give the centre by the centre words, 5 by the radius word, 6 the post sets it.
constexpr int32_t kFirstWordArcType = 1;
constexpr int32_t kLastWordArcType = 4;
constexpr int32_t kRadiusArcType = 5;
constexpr int32_t kCentreArcType = 6;

// The integer part of plane: the arc's plane.
constexpr int32_t kPlaneXy = 0;
constexpr int32_t kPlaneYz = 1;
constexpr int32_t kPlaneXz = 2;

// The variables that tell whether a guide moved.
constexpr NumericVariable kLowerLineWatch[] = {kX, kY, kZ};
constexpr NumericVariable kLowerArcWordsWatch[] = {kI, kJ, kK, kX, kY, kZ};
constexpr NumericVariable kLowerArcRadiusWatch[] = {kX, kY, kZ, kXc, kYc, kZc, kArcrad};
constexpr NumericVariable kLowerArcCentreWatch[] = {kX, kY, kZ, kXc, kYc, kZc};
constexpr NumericVariable kUpperLineWatch[] = {kWx, kWy, kWz};
// The upper arc's centre is rebuilt from wi, wj, wk (warcrad), so those tell a move as well as
// the i, j, k (arcrad) that the lower guide shares with it.
constexpr NumericVariable kUpperArcWordsWatch[] = {kI, kJ, kK, kWi, kWj, kWk, kWx, kWy, kWz};
constexpr NumericVariable kUpperArcRadiusWatch[] = {kWx,  kWy,  kWz,     kWxc,
                                                    kWyc, kWzc, kArcrad, kWarcrad};
constexpr NumericVariable kUpperArcCentreWatch[] = {kWx, kWy, kWz, kWxc, kWyc, kWzc};

struct GuideWatch {
  double lineCodes[2];  // the guide's rapid and linear codes
  double arcCodes[2];   // its clockwise and counter-clockwise codes
  std::span<const NumericVariable> line, arcWords, arcRadius, arcCentre;
};

constexpr GuideWatch kLowerWatch = {
    {Value(kNciLowerRapid), Value(kNciLowerLinear)},
    {Value(kNciLowerArcClockwise), Value(kNciLowerArcCounterClockwise)},
    kLowerLineWatch,
    kLowerArcWordsWatch,
    kLowerArcRadiusWatch,
    kLowerArcCentreWatch};
constexpr GuideWatch kUpperWatch = {
    {Value(kNciUpperRapid), Value(kNciUpperLinear)},
    {Value(kNciUpperArcClockwise), Value(kNciUpperArcCounterClockwise)},
    kUpperLineWatch,
    kUpperArcWordsWatch,
    kUpperArcRadiusWatch,
    kUpperArcCentreWatch};

bool AnyChanged(std::span<const NumericVariable> variables) {
  return std::any_of(variables.begin(), variables.end(),
                     [](NumericVariable v) { return gPost.VR[v] != gPost.VP[v]; });
}

// The stops of the arc centre name the block's arc postblock.
void ArcCentre(ArcGuide guide, const char* postblock) {
  SetErrorContext(postblock);
  ReconstructArcCentre(guide, gNcReader.lineCounter);
}

bool UpperIsArc() {
  const int32_t upper = IntegerPart(gPost.VR[kGcodeU]);
  return upper == kNciUpperArcClockwise || upper == kNciUpperArcCounterClockwise;
}

// The line in the line buffer, parsed as a block: ppreparse, the words, ppostparse. The
// postblocks use the same buffer for their output, so the line is put back after each.
void ParseCurrentLine() {
  char line[kNcLineSize];
  CopyText(line, gOutputLine.text);
  RunPostblock(kPpreparse);
  CopyText(gOutputLine.text, line);
  RemeasureOutputLine();
  ParseNcBlock(line, 1);
  CopyText(gOutputLine.text, line);
  RemeasureOutputLine();
  RunPostblock(kPpostparse);
}

// How many lines after its first a block of code g takes.
int32_t ContinuationLines(int32_t g) {
  const PostTables& p = gPost;
  int16_t size = -1;
  switch (g) {
    case kNciRapid:
      size = kSizRap;
      break;
    case kNciLinear:
      size = kSizLin;
      break;
    case kNciArcClockwise:
    case kNciArcCounterClockwise:
      size = kSizCir;
      break;
    default:
      return 0;
  }
  return std::max(IntegerPart(p.VR[size]) - 1, 0);
}

// ---- classes ----

void WriteArc() {
  PostTables& p = gPost;
  ArcCentre(ArcGuide::kMain, "pcir");
  const bool closed = p.VR[kX] == p.VP[kX] && p.VR[kY] == p.VP[kY] && p.VR[kZ] == p.VP[kZ];
  if (p.VR[kBreakarc360] != 0.0 && closed && IntegerPart(p.VR[kArctype]) != kRadiusArcType) {
    // A full circle: first half to the point opposite the start, through the centre.
    const double x = p.VR[kX], y = p.VR[kY], z = p.VR[kZ];
    switch (IntegerPart(p.VR[kPlane])) {
      case kPlaneXy:
        p.VR[kX] = 2.0 * p.VR[kXc] - x;
        p.VR[kY] = 2.0 * p.VR[kYc] - y;
        break;
      case kPlaneYz:  // xc, yc hold the centre's y and z
        p.VR[kY] = 2.0 * p.VR[kXc] - y;
        p.VR[kZ] = 2.0 * p.VR[kYc] - z;
        break;
      case kPlaneXz:  // xc, yc hold the centre's x and z
        p.VR[kX] = 2.0 * p.VR[kXc] - x;
        p.VR[kZ] = 2.0 * p.VR[kYc] - z;
        break;
      default:
        break;
    }
    RunPostblock(kPcir);
    WriteNciArc(0);
    p.VR[kX] = x;
    p.VR[kY] = y;
    p.VR[kZ] = z;
  }
  RunPostblock(kPcir);
  WriteNciArc(0);
}

void CancelCannedCheck() {
  const double previous = gPost.VP[kGcode];
  if (previous == Value(kNciRepeat) || previous == Value(kNciCanned)) {
    RunPostblock(kPcancelcanned);
    WriteNciCancelCanned();
  }
}

void WriteFourAxis() {
  PostTables& p = gPost;
  switch (IntegerPart(p.VR[kGcodeL])) {
    case kNciLowerRapid:
      if (GuideMotionChanged() && p.VR[kGcodeU] == Value(kNciUpperRapid)) {
        RunPostblock(kPrapidlower);
        WriteNciLowerLine();
        RunPostblock(kPrapidupper);
        WriteNciUpperLine();
      }
      break;
    case kNciLowerLinear:
      if (GuideMotionChanged()) {
        if (UpperIsArc()) ArcCentre(ArcGuide::kUpper, "pcirupper");
        RunPostblock(kPlinlower);
        WriteNciLowerLine();
        WriteUpperMotion();
      }
      break;
    case kNciLowerArcClockwise:
    case kNciLowerArcCounterClockwise:
      if (GuideMotionChanged()) {
        ArcCentre(ArcGuide::kLower, "pcirlower");
        if (UpperIsArc()) ArcCentre(ArcGuide::kUpper, "pcirupper");
        RunPostblock(kPcirlower);
        WriteNciLowerArc();
        WriteUpperMotion();
      }
      break;
    default:
      break;
  }
}

void WriteCanned() {
  PostTables& p = gPost;
  const double previous = p.VP[kGcode];
  const bool afterToolChange = previous == Value(kNciNullToolChange) ||
                               previous == Value(kNciFirstToolChange) ||
                               previous == Value(kNciToolChange);
  if (!afterToolChange && p.VR[kSkiptotool1] == 0.0) {
    RunPostblock(kPcannedtlchg0);
    WriteToolChangeGroup(kNciNullToolChange);
  }
  RunPostblock(kPcanned);
  WriteNciCanned();
  p.VR[kGcode] = kNciRepeat;  // the following blocks see a running canned cycle
}

void CarryOutBlock() {
  PostTables& p = gPost;
  const BlockClass& c = BlockClassOf(IntegerPart(p.VR[kGcode]));
  switch (c.action) {
    case BlockAction::kNone:
      break;
    case BlockAction::kLine:
      RunPostblock(c.postblock);
      WriteNciLine(0);
      break;
    case BlockAction::kArc:
      WriteArc();
      break;
    case BlockAction::kTaper:
      RunPostblock(c.postblock);
      WriteNciTaper();
      break;
    case BlockAction::kFourAxis:
      WriteFourAxis();
      CancelCannedCheck();
      break;
    case BlockAction::kCancelCheck:
      CancelCannedCheck();
      break;
    case BlockAction::kCanned:
      WriteCanned();
      break;
    case BlockAction::kRepeat:
      RunPostblock(c.postblock);
      WriteNciRepeat();
      break;
    case BlockAction::kEndOfProgram:
      RunPostblock(c.postblock);
      WriteNciEndOfFile();
      GoToNcEnd();  // the loop ends after this block's ppostproc
      break;
    case BlockAction::kCancelComp:
      if (p.VP[kGcode] != Value(kNciCancelComp)) RunPostblock(c.postblock);
      WriteNciCancelComp();
      break;
    case BlockAction::kCutLength:
      RunPostblock(c.postblock);
      WriteNciCutLength();
      break;
    case BlockAction::kSubParams:
      RunPostblock(c.postblock);
      WriteNciSubParams();
      break;
  }
}

// One block: its line, its comment, its words, its continuation lines, its tool change, its
// class, ppostproc.
void ProcessBlock() {
  PostTables& p = gPost;
  ReverseLoopState& r = gReverseLoop;
  ReadNcLine();
  gNcReader.lineCounter += 1.0;
  if (gTraceHooks != nullptr) gTraceHooks->blockLine(false);
  r.linesAfterBlock = 0;
  gOutputLine.itemCount = 0;
  ClearUserPostblockQueue();
  DetectComment();
  if (p.VR[kComm] >= 2.0) return;  // a whole-line comment or an ignored line: nothing more

  ParseCurrentLine();
  if (p.VR[kReversesubs] == 1.0) FollowSubprogramCall();
  if (!NcInputAtEnd()) LookAhead();
  RunQueuedPostblocks();

  const int32_t g = IntegerPart(p.VR[kGcode]);
  for (int32_t n = ContinuationLines(g); n > 0; --n) {
    ClearUserPostblockQueue();
    ReadContinuationLine();
    RunQueuedPostblocks();
  }

  RunPostblock(kPpreproc);
  if (p.VR[kTlchng] == 1.0) {
    if (gToolChange.firstToolPending) {
      FirstToolChange();
      // Without a first motion of the tool, the block's own motion would be lost.
      if (FirstMotionOf(p.VR[kOpcode]) == FirstMotion::kNone) p.VR[kGcode] = g;
    } else {
      ToolChange();
      p.VR[kGcode] = g;
    }
  }
  CarryOutBlock();
  RunPostblock(kPpostproc);
  p.VR[kComm] = 0.0;
}

// No tool change came while skiptotool1 kept the output off: a first tool group at the
// reference point, and the program once more from its main start.
void RestartWithOutput() {
  PostTables& p = gPost;
  p.VR[kSkiptotool1] = 0.0;
  RestoreStartState();
  RunPostblock(kPsof);
  WriteToolChangeGroup(kNciFirstToolChange);
  p.VR[kGcode] = kNciRapid;
  p.VR[kX] = p.VR[kXr];
  p.VR[kY] = p.VR[kYr];
  p.VR[kZ] = p.VR[kZr];
  WriteNciLine(0);
  gToolChange.firstToolPending = false;
  p.VR[kTlchng] = 0.0;
  gSubprograms.depth = 0;  // calls of the first pass are not followed any more
  GoToMainStart();
  gNcReader.lineCounter = 0.0;
}

}  // namespace

const BlockClass& BlockClassOf(int32_t g) {
  for (const BlockClass& c : kBlockClasses) {
    if (g >= c.first && g <= c.last) return c;
  }
  return kNoClass;
}

std::span<const NumericVariable> GuideWatchList(bool upper, double code, double arctype) {
  const GuideWatch& w = upper ? kUpperWatch : kLowerWatch;
  if (code == w.lineCodes[0] || code == w.lineCodes[1]) return w.line;
  if (code != w.arcCodes[0] && code != w.arcCodes[1]) return {};
  const int32_t type = IntegerPart(arctype);
  if (type >= kFirstWordArcType && type <= kLastWordArcType) return w.arcWords;
  if (type == kRadiusArcType) return w.arcRadius;
  if (type == kCentreArcType) return w.arcCentre;
  return {};
}

bool GuideMotionChanged() {
  PostTables& p = gPost;
  p.VR[kMotst] = 0.0;
  if (p.VR[kSkipmotest] == 1.0) return true;
  const double lower = p.VR[kGcodeL];
  const double upper = p.VR[kGcodeU];
  if (lower < Value(kNciLowerRapid) || lower > Value(kNciLowerArcCounterClockwise) ||
      upper < Value(kNciUpperRapid) || upper > Value(kNciUpperArcCounterClockwise)) {
    return false;
  }
  const double arctype = p.VR[kArctype];
  if (AnyChanged(GuideWatchList(false, lower, arctype)) ||
      AnyChanged(GuideWatchList(true, upper, arctype))) {
    p.VR[kMotst] = 1.0;
    return true;
  }
  return false;
}

void WriteUpperMotion() {
  switch (IntegerPart(gPost.VR[kGcodeU])) {
    case kNciUpperRapid:
      RunPostblock(kPrapidupper);
      WriteNciUpperLine();
      break;
    case kNciUpperLinear:
      RunPostblock(kPlinupper);
      WriteNciUpperLine();
      break;
    case kNciUpperArcClockwise:
    case kNciUpperArcCounterClockwise:
      RunPostblock(kPcirupper);
      WriteNciUpperArc();
      break;
    default:
      break;
  }
}

void ReadContinuationLine() {
  if (NcInputAtEnd()) return;
  // Its stops name its own NC line.
  const NcLineScope ahead;
  for (;;) {
    ReadNcLine();
    gNcReader.linesAhead = ++gReverseLoop.linesAfterBlock;
    if (gTraceHooks != nullptr) gTraceHooks->blockLine(true);
    DetectComment();
    if (gPost.VR[kComm] < 2.0) break;
    if (NcInputAtEnd()) return;
  }
  ParseCurrentLine();
  gOutputLine.text[0] = '\0';
  RemeasureOutputLine();
  if (gPost.VR[kReversesubs] == 1.0) FollowSubprogramCall();
  if (!NcInputAtEnd()) LookAhead();
}

void StartReversePost() {
  gNcReader.lineCounter = 0.0;
  gToolChange.firstToolPending = true;
  ClearUserPostblockQueue();
  ResetSubprograms();
  ResetToolChanges();
  gReverseLoop = ReverseLoopState{};
  PrepareNcMatching();
}

void ReversePostLoop() {
  PostTables& p = gPost;
  StartOfProgramScan();
  constexpr NumericVariable kAxes[][2] = {{kX, kXh}, {kY, kYh}, {kZ, kZh}};
  for (const auto& axis : kAxes) {
    p.VR[axis[0]] = p.VR[axis[1]];
    p.VP[axis[0]] = p.VR[axis[1]];
  }
  if (p.VR[kSkiptotool1] == 0.0) SkipToFirstCode();
  gReverseLoop.readingBlocks = true;
  for (;;) {
    while (!NcInputAtEnd()) ProcessBlock();
    if (gTraceHooks != nullptr) gTraceHooks->loopEnded();
    if (!gToolChange.firstToolPending || p.VR[kSkiptotool1] != 1.0) break;
    RestartWithOutput();
  }
  gReverseLoop.readingBlocks = false;
}

int32_t NcLineAtWork() {
  return gReverseLoop.readingBlocks ? NcLineNumber() : 0;
}

}  // namespace wirerev
