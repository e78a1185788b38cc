// Number formatting: how a numeric variable's value becomes text through its PostFormat, for
// output lines, question prompts and formulas. Rendering rounds, and the rounded value replaces
// the variable's current value, so the output modality compares what was actually written.
// Digits are produced with std::to_chars and read back with std::from_chars, so the text is the
// same whatever the user's locale.
#pragma once

#include <cstdint>

namespace wirerev {

// Magnitudes above this cannot be rendered (kMsgNumberTooLarge).
inline constexpr double kLargestRenderable = 999999999999.0;

// Room for any text the routines below write: a finite double in fixed notation (309 digits)
// with 9 decimals, a sign, and the terminating zero. A value that passes the size check needs at
// most 26 characters; the room is this large because RoundToFormat is also used for values that
// were never checked (fmtrnd, question prompts), and those still get their full digits.
inline constexpr int kFormatTextSize = 330;

// Value modes of a format (its letters i, d, b, v).
enum ValueMode : int16_t {
  kValuePlain = 0,
  kValueIncremental = 1,   // "i": the difference from the previous value is written
  kValueNonZero = 2,       // "d": written whenever not zero
  kValueDecimalBytes = 3,  // "b": value x 10^trail as raw little-endian bytes
  kValueBinaryBytes = 4,   // "v": value x 2^30 as raw little-endian bytes
};

struct NumberFormatState {
  // The byte-mode mark: the last FormatVariable rendered raw bytes (value mode 3 or 4). The
  // output line (no minimum of blanks before its annotations) and merging into the NCI output
  // (a zero byte instead of each line end) read it.
  bool byteMode = false;
};

extern NumberFormatState gNumberFormat;

// Rounds `value` to the decimals of variable v's format in the unit set in force (met_tool 0:
// the first set, otherwise the second), in steps of the format's third digit when it has one,
// and writes its fixed-notation text, sign included, into `text` (kFormatTextSize bytes).
// Returns the number the text reads as. Changes nothing else; no size check.
double RoundToFormat(int16_t v, double value, char* text);

// Rounds variable v's current value (its previous value when t is kIdPrevious) by RoundToFormat
// into `text` and returns the rounded value. Unless t is kIdPrevious the rounded value becomes
// the current value and `diff` := current - previous; with kIdPrevious nothing is stored and
// `diff` keeps what the caller set. A magnitude above kLargestRenderable stops the run
// (kMsgNumberTooLarge and the name); so does a value that is not a number (kMsgNotANumber and the
// name).
double RoundVariable(int16_t t, int16_t v, double& diff, char* text);

// The complete output text of variable v (its previous value when t is kIdPrevious) into `text`
// (kFormatTextSize bytes). `count` := the number of bytes of a byte-mode rendering (the bytes
// may hold zeros), 0 for any other. `diff` is handed to RoundVariable and is what incremental
// mode writes. `nflag` := the format's n flag, except for byte-mode renderings and formats of no
// digits (lead and trail 0, rendered as the empty text), which leave it alone. Sets the byte-mode
// mark for a byte-mode rendering and clears it for a text rendering. Stops like RoundVariable;
// an incremental difference beyond the same size, or a byte-mode value beyond 32 bits, stops with
// kMsgNumberTooLarge as well.
void FormatVariable(int16_t t, int16_t v, char* text, int16_t& count, double& diff, int16_t& nflag);

}  // namespace wirerev
