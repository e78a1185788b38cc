// The NCI reader: the inverse of the record writer, driven by the same layout table. Each field
// kind of the table is read back here in the place the writer put it, so a layout changed there
// is read correctly without a change here.
#include "nci/nci_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wirerev {

namespace {

// A field that takes the rest of the parameter line can only be the line's last field.
constexpr bool TextFieldsComeLast() {
  for (const NciRecordLayout& layout : nci_layout::kRecords) {
    for (size_t i = 0; i < layout.fields.size(); ++i) {
      const NciFieldKind kind = layout.fields[i].kind;
      const bool rest = kind == NciFieldKind::kText || kind == NciFieldKind::kToolName;
      if (rest && i + 1 != layout.fields.size()) return false;
    }
  }
  return true;
}
static_assert(TextFieldsComeLast());

// The range of the fields written as 32-bit integers.
constexpr double kLowestInteger = -2147483648.0;
constexpr double kHighestInteger = 2147483647.0;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of a parameter line, one after the other.
struct Words {
  std::string_view line;
  size_t pos = 0;

  std::optional<std::string_view> Next() {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return std::nullopt;
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
  }

  // What is left, without the blanks around it.
  std::string_view Rest() {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    size_t end = line.size();
    while (end > pos && IsBlank(line[end - 1])) --end;
    std::string_view rest = line.substr(pos, end - pos);
    pos = line.size();
    return rest;
  }
};

size_t CountWords(std::string_view text) {
  Words words{text};
  size_t count = 0;
  while (words.Next()) ++count;
  return count;
}

// A decimal number, the whole word: an optional sign, digits with or without a point, an
// optional exponent. Not-a-number and infinities are not numbers of an NCI file.
bool ParseNumber(std::string_view word, double& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  const std::from_chars_result result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool ParseCode(std::string_view word, int32_t& code) {
  const char* end = word.data() + word.size();
  const std::from_chars_result result = std::from_chars(word.data(), end, code);
  return !word.empty() && result.ec == std::errc() && result.ptr == end;
}

// A piece of the file fit to be quoted in a message: at most 40 characters, anything that is
// not printable ASCII shown as '?'.
std::string Quote(std::string_view text) {
  constexpr size_t kLongest = 40;
  std::string quoted = "'";
  for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    quoted += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (text.size() > kLongest) quoted += "...";
  return quoted + "'";
}

const NciRecordLayout* LayoutOfCode(int32_t code) {
  for (const NciRecordLayout& layout : nci_layout::kRecords) {
    if (code >= layout.firstCode && code <= layout.lastCode) return &layout;
  }
  return nullptr;
}

bool IsPlaneField(NciFieldKind kind) {
  return kind == NciFieldKind::kPlaneFirst || kind == NciFieldKind::kPlaneSecond ||
         kind == NciFieldKind::kPlaneDepth || kind == NciFieldKind::kPlaneDepthMirrored;
}

int PlaneRole(NciFieldKind kind) {
  return kind == NciFieldKind::kPlaneFirst ? 0 : kind == NciFieldKind::kPlaneSecond ? 1 : 2;
}

// The number of words the layout's parameter line has, with or without the in-plane fields.
size_t WordCount(const NciRecordLayout& layout, bool withPlaneFields) {
  size_t count = 0;
  for (const NciField& field : layout.fields) {
    if (field.kind == NciFieldKind::kLiteral) {
      count += CountWords(field.literal);
    } else if (withPlaneFields || !IsPlaneField(field.kind)) {
      ++count;
    }
  }
  return count;
}

// Reads the parameter line of `record` by its layout; false with `error` set when it does not
// fit the layout.
bool ReadParameters(const NciRecordLayout& layout, std::string_view line, NciRecord& record,
                    std::string& error) {
  const size_t wordsOnLine = CountWords(line);
  const size_t bareCount = WordCount(layout, false);
  bool planeFields = true;  // decided at the record's first in-plane field
  const auto wrongCount = [&](size_t found) {
    error = "record " + std::to_string(record.code) + " has " + std::to_string(found) +
            (found == 1 ? " field" : " fields") + " where its layout has " +
            std::to_string(planeFields ? WordCount(layout, true) : bareCount);
    return false;
  };
  Words words{line};
  size_t wordNumber = 0;
  // `integer`: a field the writer writes as a 32-bit integer, and which is used as one.
  const auto nextNumber = [&](double& value, bool integer = false) {
    const std::optional<std::string_view> word = words.Next();
    if (!word) return wrongCount(wordNumber);
    ++wordNumber;
    const auto field = [&] {
      return "field " + std::to_string(wordNumber) + " of record " + std::to_string(record.code) +
             ", " + Quote(*word);
    };
    if (!ParseNumber(*word, value)) {
      error = field() + ", is not a number";
      return false;
    }
    if (integer && !(value >= kLowestInteger && value <= kHighestInteger)) {
      error = field() + ", is outside -2147483648 to 2147483647";
      return false;
    }
    return true;
  };

  for (const NciField& field : layout.fields) {
    double value = 0.0;
    switch (field.kind) {
      case NciFieldKind::kLiteral:
        for (size_t n = CountWords(field.literal); n > 0; --n) {
          if (!nextNumber(value)) return false;
        }
        break;
      case NciFieldKind::kText:
        // An empty comment is written as one blank, so that the record keeps its two lines.
        record.text = line == " " ? std::string() : std::string(line);
        return true;
      case NciFieldKind::kToolName: {
        const std::string_view rest = words.Rest();
        if (rest.empty()) return wrongCount(wordNumber);
        if (ParseNumber(rest, value)) {
          record.values.push_back({field.kind, field.variable, value});
        } else {
          record.text = std::string(rest);
        }
        return true;
      }
      case NciFieldKind::kPlaneFirst:
      case NciFieldKind::kPlaneSecond:
      case NciFieldKind::kPlaneDepth:
      case NciFieldKind::kPlaneDepthMirrored: {
        // The plane is the record's own plane field; a record without one (the lower guide's
        // arc) names plane 0, and the writer left its in-plane fields out when the line is
        // short by exactly those fields.
        int plane = 0;
        bool known = false;
        for (const NciValue& read : record.values) {
          if (read.variable == field.selector && read.kind == NciFieldKind::kInteger) {
            plane = static_cast<int>(std::trunc(read.value));
            known = true;
          }
        }
        planeFields = known ? plane >= 0 && plane <= 2 : wordsOnLine != bareCount;
        if (!planeFields) break;
        record.plane = plane;
        if (!nextNumber(value)) return false;
        if (field.kind == NciFieldKind::kPlaneDepthMirrored && plane == 2) value = 0.0 - value;
        const auto axis =
            static_cast<int16_t>(field.variable + kNciPlaneAxes[plane][PlaneRole(field.kind)]);
        record.values.push_back({field.kind, axis, value});
        break;
      }
      case NciFieldKind::kReal:
      case NciFieldKind::kInteger:
      case NciFieldKind::kCompensation:
      case NciFieldKind::kChangedCode:
      case NciFieldKind::kFlagDigits:
        if (!nextNumber(value, field.kind != NciFieldKind::kReal)) return false;
        record.values.push_back({field.kind, field.variable, value});
        break;
    }
  }
  if (words.Next()) return wrongCount(wordsOnLine);
  return true;
}

bool IsBlankLine(std::string_view line) {
  for (const char c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<double> NciRecord::Value(int16_t variable) const {
  for (const NciValue& v : values) {
    const bool plain = v.kind != NciFieldKind::kCompensation &&
                       v.kind != NciFieldKind::kChangedCode && v.kind != NciFieldKind::kFlagDigits;
    if (plain && v.variable == variable) return v.value;
  }
  return std::nullopt;
}

NciRecordReader::NciRecordReader(std::string_view text) : text_(text) {}

NciRecordReader::NciRecordReader(std::FILE* file) : file_(file) {}

bool NciRecordReader::Fail(size_t line, std::string message) {
  errorLine_ = line;
  error_ = std::move(message);
  done_ = true;
  return false;
}

NciRecordReader::Line NciRecordReader::ReadLine(std::string_view& line) {
  if (file_ != nullptr) return ReadFileLine(line);
  if (textPos_ >= text_.size()) return Line::kEnd;
  size_t end = text_.find('\n', textPos_);
  const size_t next = end == std::string_view::npos ? text_.size() : end + 1;
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(textPos_, end - textPos_);
  textPos_ = next;
  ++lines_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kLongestNciLine) {
    Fail(lines_, "a line longer than " + std::to_string(kLongestNciLine) +
                     " characters: this is not an NCI file");
    return Line::kFailed;
  }
  return Line::kRead;
}

// Lines come out of the buffer where they lie whole in it; a line across the buffer's end is
// gathered in longLine_, up to the longest line taken. Bytes of zero end the search at once, so
// that binary data of any size is refused after one buffer.
NciRecordReader::Line NciRecordReader::ReadFileLine(std::string_view& line) {
  constexpr size_t kChunk = 65536;
  longLine_.clear();
  bool gathering = false;
  for (;;) {
    if (bufferPos_ < buffer_.size()) {
      const char* start = buffer_.data() + bufferPos_;
      const size_t left = buffer_.size() - bufferPos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
      const size_t length = newline == nullptr ? left : static_cast<size_t>(newline - start);
      const bool binary = std::memchr(start, '\0', length) != nullptr;
      if (binary || longLine_.size() + length > kLongestNciLine + 1) {
        ++lines_;
        if (binary) {
          Fail(lines_, "binary data: this is not an NCI file");
        } else {
          Fail(lines_, "a line longer than " + std::to_string(kLongestNciLine) +
                           " characters: this is not an NCI file");
        }
        return Line::kFailed;
      }
      if (newline != nullptr) {
        bufferPos_ += length + 1;
        ++lines_;
        if (gathering) {
          longLine_.append(start, length);
          line = longLine_;
        } else {
          line = std::string_view(start, length);
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return Line::kRead;
      }
      longLine_.append(start, length);
      gathering = true;
      bufferPos_ = buffer_.size();
    }
    if (endOfFile_) {
      if (!gathering) return Line::kEnd;
      ++lines_;
      line = longLine_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return Line::kRead;
    }
    buffer_.resize(kChunk);
    const size_t n = std::fread(buffer_.data(), 1, kChunk, file_);
    buffer_.resize(n);
    bufferPos_ = 0;
    if (n < kChunk) {
      if (std::ferror(file_) != 0) {
        Fail(0, std::string("cannot read it: ") + std::strerror(errno));
        return Line::kFailed;
      }
      endOfFile_ = true;
    }
  }
}

bool NciRecordReader::Next(NciRecord& record) {
  if (done_) return false;
  std::string_view line;
  Line got = ReadLine(line);
  if (got != Line::kRead) {
    done_ = true;
    return false;
  }
  const size_t codeLineNumber = lines_;
  const bool codeHasNul = line.find('\0') != std::string_view::npos;
  codeLine_.assign(line);
  // A blank line where a code belongs ends the records when only blank lines follow it.
  if (!codeHasNul && IsBlankLine(codeLine_)) {
    for (bool first = true;; first = false) {
      got = ReadLine(line);
      if (got == Line::kFailed) return false;
      if (got == Line::kEnd) {
        done_ = true;
        return false;
      }
      if (first && line.find('\0') != std::string_view::npos) {
        return Fail(lines_, "binary data: this is not an NCI file");
      }
      if (!IsBlankLine(line)) {
        return Fail(codeLineNumber, "an empty line where a record code belongs");
      }
    }
  }
  got = ReadLine(line);
  if (got == Line::kFailed) return false;
  if (codeHasNul) return Fail(codeLineNumber, "binary data: this is not an NCI file");
  if (got == Line::kRead && line.find('\0') != std::string_view::npos) {
    return Fail(lines_, "binary data: this is not an NCI file");
  }
  std::string_view code = codeLine_;
  while (!code.empty() && IsBlank(code.front())) code.remove_prefix(1);
  while (!code.empty() && IsBlank(code.back())) code.remove_suffix(1);
  record.values.clear();
  record.text.clear();
  record.plane = -1;
  record.line = codeLineNumber;
  if (!ParseCode(code, record.code)) {
    return Fail(codeLineNumber,
                Quote(code) + " is not a record code (a whole number on a line of its own)");
  }
  const NciRecordLayout* layout = LayoutOfCode(record.code);
  if (layout == nullptr) {
    return Fail(codeLineNumber, std::to_string(record.code) + " is not an NCI record code");
  }
  record.kind = layout->kind;
  if (got == Line::kEnd) {
    return Fail(codeLineNumber, "record " + std::to_string(record.code) + " has no parameter line");
  }
  std::string error;
  if (!ReadParameters(*layout, line, record, error)) return Fail(lines_, error);
  return true;
}

NciReadResult ReadNciText(std::string_view text) {
  NciReadResult result;
  NciRecordReader reader(text);
  NciRecord record;
  while (reader.Next(record)) result.records.push_back(record);
  result.errorLine = reader.errorLine();
  result.error = reader.error();
  return result;
}

NciReadResult ReadNciFile(const std::string& path) {
  NciReadResult result;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    result.error = std::string("cannot read it: ") + std::strerror(errno);
    return result;
  }
  NciRecordReader reader(file);
  NciRecord record;
  while (reader.Next(record)) result.records.push_back(record);
  std::fclose(file);
  result.errorLine = reader.errorLine();
  result.error = reader.error();
  return result;
}

}  // namespace wirerev
