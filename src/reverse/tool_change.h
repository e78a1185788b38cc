// Tool changes and the start of the program. An NCI tool change is a group of records (1011,
// 1012, 1013, 1015, then 1000, 1001 or 1002) whose values, in an NC program, usually stand on
// the lines after the tool change. They are gathered by parsing those lines ahead of time, last
// to first, so that a value several lines give ends up with the earliest line's. The start of
// the program is scanned the same way: it fixes the sequence numbering and the state that the
// first tool change writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "base/tracked_memory.h"
#include "post/post_tables.h"
#include "reverse/nc_input.h"

namespace wirerev {

// The tag of the scans' memory: the line positions and the value snapshot.
inline constexpr const char* kToolScanTag = "RPNC.c";

// What the start-of-program scan saves and every first tool change writes.
inline constexpr NumericVariable kStartStateVariables[] = {
    kProgno, kSeqno,   kSeqinc,  kCc,      kPass,   kCcode,  kOffset, kPlane,    kInittaper, kFr,
    kWater,  kThreadx, kThready, kThreadz, kStartx, kStarty, kStartz, kXyheight, kUvheight};
inline constexpr int kStartStateSize = static_cast<int>(std::size(kStartStateVariables));

// The values a tool change takes from the lines after its block; every other value, current and
// previous, is put back as it was before the scan.
inline constexpr NumericVariable kToolChangeCarried[] = {
    kMi1,    kMi2,   kMi3,   kMi4,     kMi5,       kMi6,    kMi7,      kMi8,     kMi9,    kMi10,
    kMr1,    kMr2,   kMr3,   kMr4,     kMr5,       kMr6,    kMr7,      kMr8,     kMr9,    kMr10,
    kCc,     kTldia, kTcr,   kTlplnno, kOpcode,    kProgno, kT,        kTloffno, kTlngno, kFr,
    kNextop, kPlane, kCcode, kOffset,  kInittaper, kWater,  kXyheight, kUvheight};

// The first motion after the first tool's group, by the operation code.
enum class FirstMotion : uint8_t {
  kNone,
  kRapid,        // a rapid to the position, written even when nothing moved
  kGuideRapids,  // a lower and an upper guide rapid
  kTaper,        // a taper record
};

struct OpcodeMotion {
  int16_t opcode;
  FirstMotion motion;
};

inline constexpr OpcodeMotion kFirstMotions[] = {
    {1, FirstMotion::kRapid},         {2, FirstMotion::kRapid},
    {4, FirstMotion::kRapid},         {201, FirstMotion::kRapid},
    {202, FirstMotion::kRapid},       {204, FirstMotion::kRapid},
    {214, FirstMotion::kRapid},       {9, FirstMotion::kGuideRapids},
    {208, FirstMotion::kGuideRapids}, {209, FirstMotion::kGuideRapids},
    {212, FirstMotion::kGuideRapids}, {5, FirstMotion::kTaper},
    {10, FirstMotion::kTaper},        {205, FirstMotion::kTaper},
    {210, FirstMotion::kTaper},       {211, FirstMotion::kTaper},
};

struct ToolChangeState {
  // Set at the start of every run and cleared by the first tool change; while it is set every
  // comment record gets the code 1006.
  bool firstToolPending = true;
  double startState[kStartStateSize] = {};  // kStartStateVariables as the start scan left them
  // BackwardToolScan's line starts, from the first line to scan on; only while it runs.
  TrackedArray<NcOffset> positions;
  int32_t positionCapacity = 0;
  int32_t positionCount = 0;
  // Lines of the last scan that gave the sequence number n a value.
  int32_t numberedLines = 0;
  // ToolChange's copy of every numeric variable: the current values, then the previous values;
  // only while it runs.
  TrackedArray<double> snapshot;
};

extern ToolChangeState gToolChange;

// The integer part of a code or count, truncated toward zero (and held within 32 bits).
int32_t IntegerPart(double value);

// The first motion for `opcode` (its integer part).
FirstMotion FirstMotionOf(double opcode);

// Forgets the start state of an earlier run.
void ResetToolChanges();

// Parses `lineCount` lines (at least one) from the current NC input position on, last to first,
// between ppretlchg and the ppreparsetool / ppostparsetool of each line, and goes back to the
// first. Comments are cut off; whole-line comments are skipped; queued user postblocks are
// dropped. Stops: kMsgNoMemoryForTable when the position list cannot be allocated,
// kMsgNcFilePosition for a position.
void BackwardToolScan(int32_t lineCount, int16_t previousMode);

// At the main start: scans siz_sof lines, fixes seqinc and seqno from the first numbered lines
// when seqinc is 0 (2 when no step between two of them is known), saves the start state and
// runs pposttlchg.
void StartOfProgramScan();

// gcode := 1001 and every start-state variable back to its saved value, current and previous.
void RestoreStartState();

// The group of the first tool (1001) after psof, and the first motion by opcode.
void FirstToolChange();

// With skiptotool1 0 the program start is the first tool: the comments before the first code
// line are reported (1006) first, then FirstToolChange. The input stays where it was.
void SkipToFirstCode();

// A tool-change block after the first tool: the values of the following siz_tlchng lines, the
// group 1000 (same pass) or 1002 (new pass) and its first motion.
void ToolChange();

// The records 1011, 1012, 1013, 1015 and the tool change `code` (1000, 1001, 1002).
void WriteToolChangeGroup(int16_t code);

// A rapid of each guide: gcode_l 20 with prapidlower, gcode_u 30 with prapidupper.
void WriteGuideRapids();

}  // namespace wirerev
