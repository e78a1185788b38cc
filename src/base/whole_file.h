// Writing a whole text to a named file so that a regular file is never left half-written, for
// the pictures and drawings the command makes (SVG, DXF).
#pragma once

#include <string>
#include <string_view>

namespace wirerev {

// Writes `text` to `path`:
// - "-", "/dev/stdout" and "/dev/stderr" are the process's own standard output or error;
// - a symlink is followed to its target (a chain of them too; relative ones from their folder);
// - a regular file, or a name that does not exist yet, gets a temporary file in its folder that
//   is renamed into place once written and closed, so the old file stays whole until then (an
//   existing file's permission bits are kept);
// - anything else (a device, a FIFO, /dev/fd/N, /proc/self/fd/N) is opened and written directly,
//   never replaced.
// False with `error` ("PATH: cannot write it: REASON", `path` as given) when anything fails, a
// short write too; a temporary file is then removed.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string& error);

// The same, piece by piece, for a text too large to hold: Open resolves `path` and opens what
// it names as WriteWholeFile would, Write adds to it through a buffer, Commit makes it whole (a
// regular file is renamed into place only then). A writer that is not committed removes its
// temporary file; a device or standard output keeps what was written to it.
class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  bool Open(const std::string& path, std::string& error);
  // False once a write has failed; Commit then reports it.
  bool Write(std::string_view text);
  bool Commit(std::string& error);

 private:
  bool Drain();
  void Abandon();

  std::string name_;       // as given, for messages
  std::string target_;     // the file renamed over, when replacing a regular file
  std::string temporary_;  // the temporary file written, when replacing
  int fd_ = -1;
  bool ownsFd_ = false;
  int failure_ = 0;  // the errno of the first failure
  std::string buffer_;
};

// True for the names that WriteWholeFile writes to standard output: "-" and "/dev/stdout".
bool NamesStandardOutput(const std::string& path);

}  // namespace wirerev
