// The NCI reader: the records of any NCI file read back by their codes and by the field layouts
// of the record writer, so that a toolpath can be looked at, measured or compared. It reads from
// text alone and needs none of a run's tables.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Reads the records of an NCI text: each record is a code line (the record code, an integer
// known to the layouts) and a parameter line with the fields of its layout, separated by blanks.
// Lines end with LF or CR LF; blank lines at the end are ignored. Stops at the first line that
// does not fit: binary data, a code that is not a number or not an NCI code, a missing parameter
// line, a field that is not a number, too few or too many fields for the code.
NciReadResult ReadNciText(std::string_view text);

// Reads the file `path` (error line 0 when it cannot be read).
NciReadResult ReadNciFile(const std::string& path);

}  // namespace wirerev
