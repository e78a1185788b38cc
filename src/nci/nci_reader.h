// The NCI reader: the records of any NCI file read back by their codes and by the field layouts
// of the record writer, so that a toolpath can be looked at, measured or compared. It reads from
// text alone and needs none of a run's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nci/nci_writer.h"

namespace wirerev {

// One field of a parameter line as read. `variable` is the variable the writer took the field
// from; for the in-plane fields of an arc it is the axis the record's plane gives the field (x,
// y or z; wx, wy or wz), and a depth written negated (the -y of a main arc in the XZ plane) is
// read back as the axis value itself; the flag digits come from no one variable (-1). Literals
// are checked but not kept.
struct NciValue {
  NciFieldKind kind;
  int16_t variable;
  double value;
};

struct NciRecord {
  int32_t code = 0;
  NciRecordKind kind = NciRecordKind::kLine;
  size_t line = 0;  // the line number of the code line, counted from 1
  std::vector<NciValue> values;
  // The comment of a comment record; the tool name of a tool-data record when it is a text.
  std::string text;
  // The plane the in-plane fields of an arc were read in (0 XY, 1 YZ, 2 XZ), or -1 when the
  // record has no such fields. The lower guide's arc names plane 0 and is read in it.
  int plane = -1;

  // The value of `variable` when the record carries it as a plain value (an integer, a real, an
  // in-plane coordinate, a numeric tool name); the compensation, changed-code and flag-digit
  // fields are derived values and are found only in `values`.
  std::optional<double> Value(int16_t variable) const;
};

struct NciReadResult {
  std::vector<NciRecord> records;  // the records before the error, when there is one
  size_t errorLine = 0;            // the line the error names; 0 when the file could not be read
  std::string error;               // empty when the whole file was read

  bool ok() const { return error.empty(); }
};

// The longest line an NCI reader takes: a longer one is no line of an NCI file, and refusing it
// keeps the reader's memory bounded whatever the input.
inline constexpr size_t kLongestNciLine = size_t{1} << 20;

// Reads the records of an NCI text or file one at a time, holding no more than one record and a
// read buffer: each record is a code line (the record code, an integer known to the layouts) and
// a parameter line with the fields of its layout, separated by blanks. Lines end with LF or
// CR LF; blank lines at the end are ignored. Stops at the first line that does not fit: binary
// data, a code that is not a number or not an NCI code, a missing parameter line, a field that is
// not a number, too few or too many fields for the code, a line longer than kLongestNciLine.
class NciRecordReader {
 public:
  explicit NciRecordReader(std::string_view text);
  // Reads `file` from where it stands; the caller keeps it open and closes it.
  explicit NciRecordReader(std::FILE* file);
  NciRecordReader(const NciRecordReader&) = delete;
  NciRecordReader& operator=(const NciRecordReader&) = delete;

  // The next record into `record`; false at the end of the records or at an error.
  bool Next(NciRecord& record);

  bool ok() const { return error_.empty(); }
  size_t errorLine() const { return errorLine_; }  // 0 when the file could not be read
  const std::string& error() const { return error_; }

 private:
  enum class Line { kRead, kEnd, kFailed };
  Line ReadLine(std::string_view& line);
  Line ReadFileLine(std::string_view& line);
  bool Fail(size_t line, std::string message);

  std::string_view text_;
  std::FILE* file_ = nullptr;
  size_t textPos_ = 0;
  std::string buffer_;  // the file's bytes read and not yet taken
  size_t bufferPos_ = 0;
  std::string longLine_;  // a line that runs across the buffer's end
  std::string codeLine_;  // the code line, kept while its parameter line is read
  bool endOfFile_ = false;
  bool done_ = false;
  size_t lines_ = 0;
  size_t errorLine_ = 0;
  std::string error_;
};

// Reads all the records of an NCI text (stopping as NciRecordReader does).
NciReadResult ReadNciText(std::string_view text);

// Reads all the records of the file `path` (error line 0 when it cannot be read); for files of a
// known, small size: a whole file is read by NciRecordReader.
NciReadResult ReadNciFile(const std::string& path);

}  // namespace wirerev
