// wirerev batch: reverse-posts a whole archive of NC programs with one post, each program in a
// process of its own (this same executable, started without a shell), several at a time, with a
// progress line on a terminal and a report on standard output and as report.csv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wirerev::batch {

// The command line as given.
struct Options {
  std::string post;                 // --post POST
  size_t workers = 0;               // -j N; 0: one per core
  std::string outDir;               // -o OUTDIR; empty: beside each program
  bool svg = false;                 // --svg
  bool dxf = false;                 // --dxf
  std::vector<std::string> exts;    // --ext LIST, lower case, no dot; "" stands for none
  bool extsGiven = false;           //
  std::string answers;              // --answers FILE
  std::vector<std::string> inputs;  // NC-OR-FOLDER...
};

// Reads args (args[0] is "batch"). Returns the exit status when the command ends here (--help:
// 0; a bad command line: 2, after saying what is wrong).
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, Options& options);

// Whether a file found in a folder is taken: its extension (after the last dot of its base name,
// in any case) is one of `exts`, where "" stands for a name without an extension. Names starting
// with a dot are never taken.
bool TakesName(std::string_view baseName, const std::vector<std::string>& exts);

// One program of the batch and the files its run writes.
struct Program {
  std::string nc;   // the NC program, as found
  std::string nci;  // the NCI file to write
  std::string svg;  // the backplot, when asked for
  std::string dxf;  // the drawing, when asked for
};

// `relative` (a path below the named folder, or the base name of a program named directly) with
// `extension` in place of its own, under `outDir`; without `outDir`, beside `nc` itself.
std::string OutputName(const std::string& nc, const std::string& relative,
                       const std::string& outDir, const std::string& extension);

// Every program named or found below the named folders (sorted within a folder, each once), with
// its output names. False with `error` for a name that does not exist, or two programs that would
// write the same file.
bool FindPrograms(const Options& options, std::vector<Program>& programs, std::string& error);

// How a program's run ended.
enum class Status { kOk, kError, kBreak };

// What the report tells of one program.
struct Outcome {
  Status status = Status::kBreak;
  std::string message;  // the first message of an error ("not run" for one never started)
  std::string file;     // where it stood, when the run named a line
  long line = 0;
  long records = -1;  // from the run's summary; -1 unknown
  std::optional<double> feedLength, cuttingMinutes;
  double seconds = 0.0;  // wall time of its processes
};

// The texts that frame a run's messages on standard error without being one: the banner's start
// and the progress header's start, and the progress mark.
struct FrameTexts {
  std::string banner, header, mark;
};

// The first message of a failed run from its standard error `err`: the line "wirerev: FILE:LINE:
// TEXT" that names a line of one of `files` (the NC program and the post, as given to the run)
// when there is one, else the first line that is neither the banner, nor the progress header,
// nor progress marks.
void ReadFirstMessage(std::string_view err, const std::vector<std::string>& files,
                      const FrameTexts& frame, Outcome& outcome);

// The records, the feed length of the main path and lower guide and the cutting time from the
// summary that a normal run printed for `nci` on standard output `out` (its last part).
void ReadSummary(std::string_view out, const std::string& nci, Outcome& outcome);

// One CSV field, quoted when it holds a comma, a quote, a line end or blanks at either end.
std::string CsvField(std::string_view text);

// The progress line, "batch  12/40 done  1 failed  0:42 left", shorter than `width` when given.
std::string ProgressLine(size_t done, size_t total, size_t failed, double secondsLeft,
                         size_t width);

// In a run that a batch started: ends this process when the batch ends, whatever ends it (a
// SIGKILL too), so that no run goes on without the batch that would report it. Called first.
void FollowTheBatch();

// The command. args[0] is "batch".
int Command(const std::vector<std::string>& args);

}  // namespace wirerev::batch
