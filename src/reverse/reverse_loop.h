// The reverse-post main loop: reads the NC program block by block from the main start to its
// end, lets the post's parse postblocks look at every block, and classifies the block by the
// integer part of gcode, which the post has set from the block's words. Each class runs its own
// predefined postblock and writes its NCI record. Tool changes, the start of the program and
// subprogram calls are handled at fixed points of the block.
#pragma once

#include <cstdint>
#include <span>

#include "post/post_tables.h"

namespace wirerev {

// What a block class does after ppreproc and the tool change.
enum class BlockAction : uint8_t {
  kNone,
  kLine,          // the postblock, then a rapid or linear record (written only when it moved)
  kArc,           // centre, full circles split by breakarc360, pcir and the arc record
  kTaper,         // ptaper and the taper record
  kFourAxis,      // lower and upper guide records by gcode_l and gcode_u, then the cancel check
  kCancelCheck,   // the canned cycle's cancel, when one was running
  kCanned,        // the tool-change group when needed, pcanned, the canned record, gcode 100
  kRepeat,        // prepeat and the repeat record
  kEndOfProgram,  // peof, the end record, and the input is done
  kCancelComp,    // pcancelcc unless the last block cancelled too, and the cancel record
  kCutLength,     // pcutlength and the cut-length record
  kSubParams,     // psubparams and the subprogram-parameter record
};

struct BlockClass {
  int32_t first, last;  // the block codes (integer part of gcode) of the class
  BlockAction action;
  int16_t postblock;  // the class's postblock; -1 when its steps choose their own
};

inline constexpr BlockClass kBlockClasses[] = {
    {0, 0, BlockAction::kLine, kPrapid},
    {1, 1, BlockAction::kLine, kPlin},
    {2, 3, BlockAction::kArc, kPcir},
    {11, 11, BlockAction::kTaper, kPtaper},
    {20, 23, BlockAction::kFourAxis, -1},
    {30, 33, BlockAction::kFourAxis, -1},
    {80, 80, BlockAction::kCancelCheck, -1},
    {81, 81, BlockAction::kCanned, kPcanned},
    {100, 100, BlockAction::kRepeat, kPrepeat},
    {1003, 1003, BlockAction::kEndOfProgram, kPeof},
    {1004, 1004, BlockAction::kCancelComp, kPcancelcc},
    {1009, 1009, BlockAction::kCutLength, kPcutlength},
    {1015, 1015, BlockAction::kSubParams, kPsubparams},
};

// The class of block code g; a code of no class does nothing.
const BlockClass& BlockClassOf(int32_t g);

// The variables whose change tells that a guide moved, by the guide's code and arctype: lines
// (codes 20, 21 and 30, 31) by their end point, arcs (22, 23 and 32, 33) by arctype 1 to 4 with
// the centre words, 5 with the centre and radius, 6 with the centre. Empty for any other code or
// arctype: the guide did not move.
std::span<const NumericVariable> GuideWatchList(bool upper, double code, double arctype);

struct ReverseLoopState {
  // Lines read for the current block after its counted first line (continuation lines and the
  // comments among them), so that a stop in one of them names its own NC line.
  int32_t linesAfterBlock = 0;
  // While the blocks of the NC program are worked on, from the first to the last: an error then
  // belongs to the NC line at hand.
  bool readingBlocks = false;
};

extern ReverseLoopState gReverseLoop;

// Resets what the reverse post keeps from one run to the next, before the subprogram pre-scan:
// the NC line count, the pending first tool, the subprogram table and calls, the start state.
void StartReversePost();

// The whole NC program from the main start to its end (or to its end-of-program block). A
// program in which no tool change was found while skiptotool1 was 1 is processed once more,
// with output, after a first tool group. Stops: kMsgNcFilePosition when the input cannot be set to
// its end or back to the main start, and those of the postblocks, the reader and the writers;
// kMsgArctypeRange for an arctype outside 1 to 6 in an arc block.
void ReversePostLoop();

// The NC line whose block is being worked on while the loop reads blocks, else 0: where a
// run-time error in a postblock or a call belongs (connected to gConsole.ncLineAtWork).
int32_t NcLineAtWork();

// Consumes one more code line into the current block: whole-line comments are reported and
// passed over; the line is parsed like a block's; calls are followed. Not counted as an NC line.
void ReadContinuationLine();

// Whether a four-axis block moved either guide, by GuideWatchList (exact comparisons with the
// previous values); true at once with skipmotest 1. motst := 1 when a guide moved, else 0.
bool GuideMotionChanged();

// The upper guide's record by gcode_u: 30 prapidupper, 31 plinupper with the line record; 32 and
// 33 pcirupper with the arc record; any other code nothing.
void WriteUpperMotion();

}  // namespace wirerev
