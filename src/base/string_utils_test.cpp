/*
 * Checks the text helpers on small buffers and short inputs, mostly at the edges where a text is
 * cut, a position lies outside it or a line end meets a full buffer. Path splitting, path joining
 * and line ends run through tables of cases, with a trace that names the failing row. Line reading
 * works on streams opened over memory, so no file on disk is needed. LinesOf gathers a whole
 * stream into one string for the line-end table.
 */
#include "base/string_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wirerev {
namespace {

// The rows stand on both sides of the extension rule: .pst is 4 characters with its full stop and
// is split off, .long is 5 and stays in the name. A lone full stop at the end is an extension of
// one character.
TEST(StringUtils, SplitPathAcceptsBothSeparators) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"C:\\posts\\wire.pst", "C:", "\\posts\\", "wire", ".pst"},
      {"a.long", "", "", "a.long", ""},
      {"/home/cam/posts/wire.pst", "", "/home/cam/posts/", "wire", ".pst"},
      {"jobs/part1.tap", "", "jobs/", "part1", ".tap"},
      {"D:\\x\\y\\MyPost.DLL", "D:", "\\x\\y\\", "MyPost", ".DLL"},
      {"mixed\\dir/name", "", "mixed\\dir/", "name", ""},
      {"dir.d/noext", "", "dir.d/", "noext", ""},
      {"part.", "", "", "part", "."},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts;
    SplitPath(c.path, parts);
    EXPECT_STREQ(parts.drive, c.drive);
    EXPECT_STREQ(parts.dir, c.dir);
    EXPECT_STREQ(parts.name, c.name);
    EXPECT_STREQ(parts.ext, c.ext);
  }
}

// The first row lacks the colon, the separator and the full stop, and all three are filled in; the
// second has them, and none is doubled. The directory out holds no separator to copy, so it gets a
// slash.
TEST(StringUtils, JoinPathCompletesTheParts) {
  struct Case {
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* joined;
  };
  const Case cases[] = {
      {"C", "\\p", "MyPost", "txt", "C:\\p\\MyPost.txt"},
      {"C:", "\\p\\", "MyPost", ".txt", "C:\\p\\MyPost.txt"},
      {"", "/home/cam", "part", ".nci", "/home/cam/part.nci"},
      {"", "out", "part", ".nci", "out/part.nci"},
      {"", "", "part", "", "part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    char out[kHostPathSize];
    JoinPath(c.drive, c.dir, c.name, c.ext, out, sizeof out);
    EXPECT_STREQ(out, c.joined);
  }
}

TEST(StringUtils, InsertDeleteAndIndex) {
  char text[16] = "abc";
  InsertAt("XY", text, sizeof text, 1);
  EXPECT_STREQ(text, "aXYbc");
  char end[16] = "abc";
  // Position 7 lies past the length of 3 and is taken as the end.
  InsertAt("XY", end, sizeof end, 7);
  EXPECT_STREQ(end, "abcXY");
  char tight[6] = "abc";
  // Six bytes hold five characters: the three new ones fit whole, and of the old tail bc only b is
  // kept.
  InsertAt("XYZ", tight, sizeof tight, 1);
  EXPECT_STREQ(tight, "aXYZb") << "an insertion is cut to the buffer";

  char six[8] = "abcdef";
  // 4 + 5 reaches past the length of 6, so the text is cut at 4.
  DeleteAt(six, 4, 5);
  EXPECT_STREQ(six, "abcd");
  char three[8] = "abc";
  // Position 3 is the closing zero, not a character, so nothing is removed. The checks below go on
  // with the same text.
  DeleteAt(three, 3, 1);
  EXPECT_STREQ(three, "abc");
  DeleteAt(three, -1, 1);
  EXPECT_STREQ(three, "abc");
  DeleteAt(three, 0, 1);
  EXPECT_STREQ(three, "bc");

  EXPECT_EQ(IndexOf("cd", "abcdcd"), 2);
  EXPECT_EQ(IndexOf("x", "abc"), -1);
}

TEST(StringUtils, GetLineNoNewlineDropsLineEnds) {
  char data[] = "first\r\nsecond\nthird";
  // The size leaves out the array's closing zero, which would otherwise be read as one more
  // character of the file.
  FILE* file = fmemopen(data, sizeof data - 1, "r");
  ASSERT_NE(file, nullptr);
  char line[32];
  ASSERT_TRUE(GetLineNoNewline(line, sizeof line, file));
  EXPECT_STREQ(line, "first");
  ASSERT_TRUE(GetLineNoNewline(line, sizeof line, file));
  EXPECT_STREQ(line, "second");
  ASSERT_TRUE(GetLineNoNewline(line, sizeof line, file));
  EXPECT_STREQ(line, "third");
  // The last line has no line end and is still returned; only the call after it reports the end.
  EXPECT_FALSE(GetLineNoNewline(line, sizeof line, file));
  std::fclose(file);
}

TEST(StringUtils, CrLfThatFillsTheBufferIsOneLineEnd) {
  // Seven characters and CR LF in an eight-character buffer: the LF must not come back as an
  // empty line of its own.
  char data[] = "1234567\r\nnext\n";
  FILE* file = fmemopen(data, sizeof data - 1, "r");
  ASSERT_NE(file, nullptr);
  char line[9];
  ASSERT_TRUE(GetLineNoNewline(line, sizeof line, file));
  EXPECT_STREQ(line, "1234567");
  ASSERT_TRUE(GetLineNoNewline(line, sizeof line, file));
  EXPECT_STREQ(line, "next");
  std::fclose(file);
}

TEST(StringUtils, CopyAndAppendStayInTheBuffer) {
  char small[5];
  CopyText(small, "abcdefgh");
  EXPECT_STREQ(small, "abcd");
  // The buffer is already full with 4 characters and the zero, so the append has room for the zero
  // alone.
  AppendText(small, "xyz");
  EXPECT_STREQ(small, "abcd");
  char room[8] = "ab";
  // Two characters are in use, which leaves 6 bytes: c to g and the zero.
  AppendText(room, "cdefghij");
  EXPECT_STREQ(room, "abcdefg");
}

// Every line of `data` as GetLineNoNewline gives it in a buffer of `size`, as "text|".
std::string LinesOf(const std::string& data, int size) {
  // The stream reads from this copy, which therefore has to live until the file is closed.
  std::string copy = data;
  FILE* file = fmemopen(copy.data(), copy.size(), "r");
  std::string lines;
  // A stream that fails to open shows up as a mismatch in the caller's comparison.
  if (file == nullptr) return "no file";
  std::vector<char> line(static_cast<size_t>(size));
  while (GetLineNoNewline(line.data(), size, file)) lines += std::string(line.data()) + "|";
  std::fclose(file);
  return lines;
}

// The bar after each line makes empty lines countable. In the row of empty lines, LF ends the
// first, the lone CR the second and CR LF the third, which gives three bars.
TEST(StringUtils, EveryLineEndEndsALineAndAFullBufferTakesTheLineEndAfterIt) {
  struct Case {
    const char* name;
    std::string data;
    std::string lines;
  };
  // A buffer of 8: lines of up to seven characters.
  const Case cases[] = {
      {"LF", "a\nb\n", "a|b|"},
      {"CR LF", "a\r\nb\r\n", "a|b|"},
      {"lone CR", "a\rb\rc", "a|b|c|"},
      {"lone CR then LF line", "a\rb\nc", "a|b|c|"},
      {"empty lines of every kind", "\n\r\r\n", "|||"},
      {"CR CR is two line ends", "a\r\rb", "a||b|"},
      {"exactly full, LF", "1234567\nnext", "1234567|next|"},
      {"exactly full, lone CR", "1234567\rnext", "1234567|next|"},
      {"exactly full, CR LF", "1234567\r\nnext", "1234567|next|"},
      {"exactly full at the end", "1234567", "1234567|"},
      {"longer than the buffer is split", "123456789\n", "1234567|89|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinesOf(c.data, 8), c.lines);
  }
}

}  // namespace
}  // namespace wirerev
