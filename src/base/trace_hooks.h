// What a run tells while somebody traces it: the NC reader, the reverse-post loop, the tool-change
// scans, the executor and the NCI writer call these at their steps, so that a post writer can see
// what became of every word of every NC line. gTraceHooks is null in every run but a traced one,
// so each step pays one pointer test; when it is set, every hook in it is set.
//
// The hooks only look: none of them may change a value of the run, move the NC input or write to
// a run file, so that a traced run writes the very bytes an untraced one does.
//
// gTraceHooks is not run state: like the way the command takes names, it is the caller's choice
// for the next run, set before the run starts and cleared after it, and ResetRunState keeps it.
#pragma once

#include <cstdint>

namespace wirerev {

struct TraceHooks {
  // The loop has read the line that starts a block (continuation false) or one more line of the
  // block (continuation true) into the line buffer; the NC input stands right after it.
  void (*blockLine)(bool continuation);
  // A comment pair cut the line: `comm` 1 (after code), 2 (the whole line) or 3 (ignored), the
  // comment as its record will have it.
  void (*comment)(int comm, const char* comment);
  // The words of `line` are about to be read into the variables.
  void (*parseStart)(const char* line);
  // Pattern entry `entry` read its variable from the number at `numberAt` of `line`: `was` before,
  // `value` after; `added` when incmode added the number to the value.
  void (*patternWord)(int16_t entry, const char* line, int numberAt, double was, double value,
                      bool added);
  // A pattern entry's text is in the line but gave no value (not its own, or no number).
  void (*patternNoValue)(int16_t entry, const char* line);
  // String table entry `entry` set its variable from its own text at `at` (`was` before).
  void (*stringText)(int16_t entry, const char* line, int at, double was);
  // A string table or user table text is in the line but only inside a longer declared text.
  void (*stringNotOwn)(int16_t entry, const char* line);
  void (*userNotOwn)(int16_t entry, const char* line);
  // A guide word (wiredirect 1) set variable v from the lower (first) or the upper (second) of its
  // words.
  void (*guideValue)(int16_t v, int part, const char* words, double was, double value);
  // User table entry `entry` queued its postblock, from its own text at `at`.
  void (*userQueued)(int16_t entry, const char* line, int at);
  // The look-ahead read `line`; bit k of `found` is set when destination k of nextop, nextccomp,
  // next_gcode_l, next_gcode_u took a value from it.
  void (*lookAhead)(const char* line, unsigned found);
  // Postblock n with a body starts: depth 1 when the run starts it, deeper when a postblock calls
  // it.
  void (*postblock)(int16_t n, int depth);
  // A tool-change or start-of-program scan begins (true) or ends (false); the lines it parses are
  // not the block's own.
  void (*scan)(bool begins);
  // The NCI writer has the parameter line of a record of kind `kind` (an NciRecordKind) with code
  // `code` in the output line, about to be written.
  void (*record)(int kind, int32_t code);
  // The loop over the NC program is done; what follows belongs to no NC line.
  void (*loopEnded)();
};

extern const TraceHooks* gTraceHooks;

}  // namespace wirerev
