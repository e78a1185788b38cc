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

// True for the names that WriteWholeFile writes to standard output: "-" and "/dev/stdout".
bool NamesStandardOutput(const std::string& path);

}  // namespace wirerev
