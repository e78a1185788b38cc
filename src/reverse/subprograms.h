// Subprograms and the start of the main program. With reversesubs 1 the NCI output is written as
// if every subprogram call were expanded in place: a pre-scan records where each called
// subprogram starts, and during the main loop a call jumps into its subprogram and the
// subprogram's end returns after the call. With subsfirst set, the main program is found by the
// text in smainstart. The post says how calls, starts and ends look through the ordinary address
// matching, by the values it gives callsub, endcallsub, callstartno, callendno, substart and
// subend. Also the positioning of the NC input that the whole reverse post shares.
#pragma once

#include <cstdint>
#include <cstdio>

#include "reverse/nc_input.h"

namespace wirerev {

inline constexpr int kSubprogramTableSize = 100;
inline constexpr int kSubprogramCallDepth = 20;

// A subprogram some line of the program calls.
struct SubprogramEntry {
  double startNumber = 0.0;  // the call's callstartno: the substart value that starts it
  double endNumber = 0.0;    // the call's callendno: the subend value that ends it
  NcOffset start = 0;        // the line that carries its substart
  bool started = false;      // false while no line of the program starts it
};

// A call being followed.
struct SubprogramFrame {
  double startNumber = 0.0;     // callstartno of the call
  double endcallsub = 0.0;      // 1: the subprogram's end does not return
  int16_t callType = 0;         // 2 when callsub was 2, else 0; callsub takes it on the return
  NcOffset returnPosition = 0;  // the line after the calling line
  double endNumber = 0.0;       // the subend value that returns
};

struct SubprogramState {
  SubprogramEntry table[kSubprogramTableSize];
  int16_t count = 0;
  SubprogramFrame stack[kSubprogramCallDepth];
  int16_t depth = 0;       // calls being followed
  NcOffset mainStart = 0;  // where the main loop starts reading
  bool mainStartKnown = false;
};

extern SubprogramState gSubprograms;

// What the pre-scan's one reading pass keeps of a line for finding the starts: the lines that give
// substart or subend a value, and the line after each that gives substart one (a start there
// makes the next line decide on an end left standing). Memory only, not run state: used while
// the pre-scan runs.
struct StartLine {
  NcOffset position;
  double substart, subend;
  bool givesStart, givesEnd;
};
inline constexpr int kStartLinesHeld = 4096;
struct StartLines {
  StartLine lines[kStartLinesHeld];
};
extern StartLines gStartLines;

// ---- NC input positions ----
// Every failure to take or set a position of the NC input stops the run (kMsgNcFilePosition).
NcOffset NcPosition();
void GoToNcPosition(NcOffset position);
void GoToNcStart();
// The end of the NC input, with one character read there, so that the input counts as ended.
void GoToNcEnd();
// The position where the main loop starts (the start of the input until FindMainStart ran).
void GoToMainStart();

// While a line other than the counted one is read or parsed (a scan, a continuation line), the
// reader's linesAhead says how far after the counted line it lies, so that a stop names its NC
// line; this puts the value back however the scope ends.
struct NcLineScope {
  NcLineScope();
  ~NcLineScope();
  NcLineScope(const NcLineScope&) = delete;
  NcLineScope& operator=(const NcLineScope&) = delete;
  int32_t saved;
};

// Forgets the subprograms and calls of an earlier run: an empty table, no call followed, the
// main start unknown.
void ResetSubprograms();

// Records, for every subprogram number the program calls, its end number and the line that
// starts it; the input is left at its start. Stops: kMsgTooManySubprograms for more than 100
// different subprogram numbers; kMsgSubprogramWithoutEnd for a started subprogram whose end never
// comes. Leaves callsub, endcallsub, callstartno, substart and subend at 0.
void SubprogramPrescan();

// Fixes the position where the main loop starts: the current one with subsfirst 0, otherwise the
// first line that holds the text of smainstart, asked for when it is empty (by the post's own
// question for it, or by kMsgMainStartPrompt). Stops: kMsgNoMainStartText when no text is given,
// kMsgMainStartNotFound when no line holds it.
void FindMainStart();

// After each parsed line, while reversesubs is 1: a call (callsub 1 or 2) jumps to the start of
// its subprogram, so the next line read is the subprogram's first; an end (subend equal to the
// end number of the innermost call) returns to the line after the call, or with the call's
// endcallsub 1 stops following calls and reads on after the end. Stops: kMsgSubprogramCallsTooDeep
// for a 21st nested call; kMsgNoSuchSubprogram for a number without a table entry;
// kMsgSubprogramNeverStarts for a subprogram that is called but never started.
void FollowSubprogramCall();

}  // namespace wirerev
