// Text and file-name helpers used everywhere in the module.
#include "base/string_utils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace wirerev {

// At most size - 1 characters are taken, so the closing zero has a place. memmove lets src lie
// inside dst itself.
void CopyText(char* dst, size_t size, std::string_view src) {
  if (size == 0) return;
  const size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memmove(dst, src.data(), n);
  dst[n] = '\0';
}

void AppendText(char* dst, size_t size, std::string_view src) {
  // strnlen gives size when the buffer holds no zero, and the text is then left alone. Otherwise
  // at least one byte remains, enough for the zero that CopyText writes.
  const size_t used = strnlen(dst, size);
  if (used >= size) return;
  CopyText(dst + used, size - used, src);
}

namespace {

// Takes the line feed of a CR LF pair whose carriage return was just read.
void TakeLineFeedAfterReturn(FILE* file) {
  // After a lone carriage return the character read here belongs to the next line, so it goes back
  // to the stream.
  const int next = std::getc(file);
  if (next != '\n' && next != EOF) std::ungetc(next, file);
}

}  // namespace

bool GetLineNoNewline(char* buffer, int size, FILE* file) {
  if (size <= 0) return false;
  buffer[0] = '\0';
  int stored = 0;
  // Tells an empty line, which returns true with an empty text, from the end of the file.
  bool any = false;
  for (;;) {
    if (stored == size - 1) {
      // A full buffer: a line end right after it ends this line, not an empty one after it.
      const int next = std::getc(file);
      if (next == '\r') {
        TakeLineFeedAfterReturn(file);
      } else if (next != '\n' && next != EOF) {
        // The rest of a long line stays in the file for the next call: 123456789 with size 8 comes
        // back as 1234567, then as 89.
        std::ungetc(next, file);
      }
      break;
    }
    const int c = std::getc(file);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      TakeLineFeedAfterReturn(file);
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return any;
}

// The target must already hold a text that fits in size, since room is an unsigned difference.
void InsertAt(const char* text, char* target, size_t size, int position) {
  if (size == 0) return;
  const size_t length = std::strlen(target);
  const size_t at =
      position < 0
          ? 0
          : (static_cast<size_t>(position) < length ? static_cast<size_t>(position) : length);
  // The new text has first claim on the room, the old tail gets what is left. XYZ at 1 of abc with
  // size 6: room 4, added 3, tail 1, which gives aXYZb.
  const size_t room = size - 1 - at;
  const size_t added = std::min(std::strlen(text), room);
  const size_t tail = std::min(length - at, room - added);
  // The tail has to move before the new text is written over its old place.
  std::memmove(target + at + added, target + at, tail);
  std::memcpy(target + at, text, added);
  target[at + added + tail] = '\0';
}

void DeleteAt(char* target, int position, int count) {
  const int length = static_cast<int>(std::strlen(target));
  if (position < 0 || position >= length || count <= 0) return;
  if (position + count >= length) {
    target[position] = '\0';
    return;
  }
  // The extra byte carries the closing zero along with the tail.
  std::memmove(target + position, target + position + count,
               static_cast<size_t>(length - position - count) + 1);
}

int IndexOf(const char* pattern, const char* text) {
  const char* found = std::strstr(text, pattern);
  return found == nullptr ? -1 : static_cast<int>(found - text);
}

void SplitPath(const char* path, PathParts& parts) {
  std::string_view rest(path);
  parts.drive[0] = '\0';
  if (rest.size() >= 2 && rest[1] == ':') {
    CopyText(parts.drive, rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t nameStart = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (IsPathSeparator(rest[i])) nameStart = i + 1;
  }
  CopyText(parts.dir, rest.substr(0, nameStart));
  rest.remove_prefix(nameStart);
  // Only the part after the directory is searched, so the full stop in dir.d/noext starts no
  // extension. The length counts the full stop: .pst has 4 and is split off, .long has 5 and stays
  // in the name.
  const size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos && rest.size() - dot < 5) {
    CopyText(parts.name, rest.substr(0, dot));
    CopyText(parts.ext, rest.substr(dot));
  } else {
    CopyText(parts.name, rest);
    parts.ext[0] = '\0';
  }
}

// The parts are read while out is being filled, so out must not overlap them. A result that is too
// long is cut to size.
void JoinPath(const char* drive, const char* dir, const char* name, const char* ext, char* out,
              size_t size) {
  CopyText(out, size, drive);
  if (std::strlen(drive) == 1) AppendText(out, size, ":");
  AppendText(out, size, dir);
  const size_t dirLength = std::strlen(dir);
  // An empty directory gets no separator, or a bare name would become a path from the root.
  if (dirLength > 0 && !IsPathSeparator(dir[dirLength - 1])) {
    AppendText(out, size, std::strchr(dir, '\\') != nullptr ? "\\" : "/");
  }
  AppendText(out, size, name);
  if (ext[0] != '\0' && ext[0] != '.') AppendText(out, size, ".");
  AppendText(out, size, ext);
}

namespace {

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Finds the extent of the number first, then has from_chars convert just that stretch. X-1.5Y read
// at 1 gives -1.5 and end 5, an index into s. On false, value and end keep what they had.
bool ReadDecimal(std::string_view s, size_t at, double& value, size_t& end) {
  size_t i = at;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars accepts no leading plus, so the sign is kept apart and applied last.
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is tried on a second index and taken only when a digit follows: 5e- gives 5,
    // with end at the e.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
    if (j < s.size() && IsAsciiDigit(s[j])) {
      while (j < s.size() && IsAsciiDigit(s[j])) ++j;
      i = j;
    } else {
      negativeExponent = false;
    }
  }
  double magnitude = 0.0;
  // A range error leaves magnitude unset by from_chars, so it is chosen here: 1e400 becomes
  // infinity, 1e-400 becomes 0.
  if (std::from_chars(s.data() + mantissa, s.data() + i, magnitude).ec ==
      std::errc::result_out_of_range) {
    magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
  }
  value = negative ? -magnitude : magnitude;
  end = i;
  return true;
}

}  // namespace wirerev
