// Command lines a run hands to its host (HostRunCommand): one word quoted so that the host's
// splitting gives it back whole, the splitting itself, and starting a program without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wirerev {

// `word` in double quotes, with `"` and `\` escaped by a backslash: SplitCommandLine gives back
// exactly `word`, as one word, whatever characters it holds.
std::string QuoteCommandWord(std::string_view word);

// Splits at blanks and tabs outside double quotes. A quote opens or closes a quoted part of the
// word; inside one, a backslash before `"` or `\` stands for that character. A backslash anywhere
// else is an ordinary character, so "C:\editor\ed.exe" and /usr/bin/vi split as they read.
std::vector<std::string> SplitCommandLine(const char* line);

// The file that starting `program` runs: `program` itself when it holds a slash, else the first
// regular, executable file of that name along PATH (empty entries, which would mean the current
// folder, are skipped; without PATH the system's default path is searched). False when none is.
bool FindProgram(const char* program, std::string& path);

// Starts the file `path` with the arguments `argv` (argv[0] first, ending in a null) by
// posix_spawn, never through a shell: a file that is not a program is refused, not given to sh.
// Waits for it. False when it cannot be started; else `status` is its exit status, or -1 when it
// did not exit normally.
bool SpawnAndWait(const char* path, char* const argv[], int& status);

}  // namespace wirerev
