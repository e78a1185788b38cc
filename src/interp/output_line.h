// The output line: output items of a postline (numeric and string variables, texts, the command
// variables) are rendered, tested for modality and appended here, and a finished line is written
// to the current output channel, after which the previous values that waited for it are updated.
// The NCI record writer fills the same line with its own fields and writes it the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirerev {

inline constexpr int kOutputLineSize = 256;    // the buffer: 255 characters and the zero
inline constexpr int kOutputLineLength = 255;  // every append is cut to this length
inline constexpr int kDeferredUpdateCapacity = 25;
inline constexpr int kSpacesMax = 10;  // spaces: blanks between items, 0 to 10
// Item count that makes WriteOutputLine write a line whatever it holds; the NCI writer sets it.
inline constexpr int16_t kAlwaysWrite = 10;

// The line under assembly. `text` is also the buffer the NC reader reads each NC line into, so
// that a line read from the NC program is a C string of at most 255 characters here: whoever
// runs a postblock while such a line must survive saves `text` before and restores it after,
// since a top-level RunPostblock empties the line.
// Numeric variables whose previous value is set from their current value when the line is
// written; dropped with a line that is not worth writing.
struct DeferredUpdateList {
  int16_t variables[kDeferredUpdateCapacity] = {};
  int16_t count = 0;
};

struct OutputLine {
  char text[kOutputLineSize] = "";
  // The characters in text, so that an append needs no count of them: kept by the line's own
  // functions, and taken again by RemeasureOutputLine after text was written from outside.
  size_t length = 0;
  int16_t itemCount = 0;     // items placed in the line (a forced item counts twice)
  int16_t sequenceMark = 0;  // 1 once an item of the sequence number n was handled
  DeferredUpdateList deferred;
  // The count of NC lines read so far, which the NC reader keeps and connects here; the
  // debugging annotation (bug4) shows it at the end of each line. Null reads as 0.
  const double* ncLineCounter = nullptr;
};

extern OutputLine gOutputLine;

// Makes the NCI record writer read the post's variables and write its lines as output lines.
void ConnectNciWriter();

// Empties the line: no text, no items, no sequence mark, no waiting updates.
void ClearOutputLine();

// Takes the length of the line's text again, after something other than the line's own functions
// wrote it (an NC line read into it, a line put back, a cut).
void RemeasureOutputLine();

// Appends `text` to the line as far as it fits in kOutputLineLength characters; false when it
// had to be cut.
bool AppendToOutputLine(const char* text);

// One numeric output item: v a numeric variable, idtyp 0 (plain), 6 (prv_), 7 (*), 9 (!),
// 12 (@), 13 (~) or 19 (`). Runs v's global formula, renders it through its format (which rounds
// its current value), writes it when the modality says so or a modifier forces it, and updates
// its previous value at once or when the line is written. Variables without a format are the
// commands and fixed texts: progname, ex, exitpost, the side-file commands, tooltable and the
// empty-text variables such as time and tlname. Stops: kMsgSpacesOutOfRange (spaces outside 0 to
// 10), and the formula and formatting errors.
void OutputVariableItem(int16_t v, int16_t idtyp);

// One string output item: s a string variable, idtyp 1 (plain or double-quoted text), 8 (*),
// 18 (single-quoted text), 20 (`) or 21 (~). A string chosen by a selection is refreshed first
// and written only when its selector changed, its selector's format has the n flag, or the item
// is forced. scomm is emptied once written.
void OutputStringItem(int16_t s, int16_t idtyp);

// What StringSelect found: the selecting numeric variable (-1 for a string without a selection),
// the n flag of its format (1 without a selection) and whether it changed since it was last
// written (current and previous value at least 1e-5 apart).
struct StringSelection {
  int16_t selector = -1;
  int16_t nFlag = 1;
  bool changed = false;
};

// Refreshes string variable r from its fstrsel list: runs the selector's global formula and takes
// the string at the selector's rounded value. An index outside the list stops the run
// (kMsgTheSelector, the selector's name, kMsgSelectorValue, its value, kMsgSelectorOutsideList).
StringSelection StringSelect(int16_t r);

// Writes the line when it holds more counted items than the sequence number alone: annotated
// (unless fastmode is 1), with CR LF, to the channel that subout names, whose character count
// grows by the line's length; then applies the waiting previous-value updates. Returns whether
// the line was written; true also when the channel has no open file (before the NCI output
// exists, and after the run files are closed) or names none. Always empties the line. A line
// routed to a side file whose enable variable is 0 stops the run (kMsgSubFileOff, kMsgAuxFileOff,
// kMsgExtFileOff).
bool WriteOutputLine();

// The fleader item: ncldr times the character ldrcode, straight into the NCI output (no line
// end; nothing while the NCI output is not open), and on the console as well when bug1 is 2.
void OutputLeader();

// The debugging additions to the line: with bug2 not 0 blanks up to column |bug2| (at least two
// unless the last rendering was in byte mode) and the running postblocks (the error context), the
// line cut at 253 characters; with bug4 not 0 a blank and the NC line count.
void LineAnnotations();

}  // namespace wirerev
