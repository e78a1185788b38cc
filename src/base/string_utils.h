// Small text operations on zero-terminated byte texts in caller-owned buffers: reading a line,
// inserting, deleting, searching, bounded copies, and splitting and joining file names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "base/host_services.h"

namespace wirerev {

// Copies `src` into `dst` (`size` bytes), cut so that it always ends in a zero.
void CopyText(char* dst, size_t size, std::string_view src);
template <size_t N>
void CopyText(char (&dst)[N], std::string_view src) {
  CopyText(dst, N, src);
}
// Appends `src` to the text in `dst` as far as it fits.
void AppendText(char* dst, size_t size, std::string_view src);
template <size_t N>
void AppendText(char (&dst)[N], std::string_view src) {
  AppendText(dst, N, src);
}

// Reads one line of at most size - 1 characters. A line ends at LF, CR LF or a lone CR, which are
// taken and not stored; a line end right after a full buffer is taken with it. A zero byte ends
// the text (the rest of the line is still taken). False at the end of the file (nothing read).
bool GetLineNoNewline(char* buffer, int size, FILE* file);

// Inserts `text` into `target` before `position`; a position at or past the end appends. The
// result is cut to the target's `size`.
void InsertAt(const char* text, char* target, size_t size, int position);
// Removes `count` characters at `position`; a negative position or one at or past the end changes
// nothing, and a deletion reaching the end cuts the text at `position`.
void DeleteAt(char* target, int position, int count);
// Index of the first occurrence of `pattern` in `text`, or -1.
int IndexOf(const char* pattern, const char* text);

// Reads a decimal number at `at` of `s`: optional sign, digits with an optional point (at least
// one digit), optional exponent — whatever the locale, and no "inf", "nan" or hexadecimal. Sets
// `end` just past it and returns true; false when there is none. Beyond the range of a double:
// infinity, or 0 for a tiny one.
bool ReadDecimal(std::string_view s, size_t at, double& value, size_t& end);

// A file name in four parts. Both "/" and "\" separate directories.
struct PathParts {
  char drive[3];            // "C:" or ""
  char dir[kHostPathSize];  // up to and including the last separator, or ""
  char name[kHostPathSize];
  char ext[kHostPathSize];  // with its full stop, only when shorter than 5 characters; else ""
};

void SplitPath(const char* path, PathParts& parts);
// Joins the parts into `out` (`size` bytes): a colon after a bare drive letter, a separator after a
// directory that lacks one (the one the directory already uses, "/" when it has none), a full stop
// before an extension that lacks one.
void JoinPath(const char* drive, const char* dir, const char* name, const char* ext, char* out,
              size_t size);
inline void JoinPath(const PathParts& parts, char* out, size_t size) {
  JoinPath(parts.drive, parts.dir, parts.name, parts.ext, out, size);
}

[[nodiscard]] inline bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace wirerev
