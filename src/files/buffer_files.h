// Buffer files: the ten record buffers a post keeps during a run. Each lives in a temporary binary
// file beside the NC input (".b~1" to ".b~9", ".b~0" for buffer 10), can be filled at first use
// from a named text file (sbufname1 to sbufname10, or ".tx1" to ".tx0" beside the NC input) and
// written back to it when it is closed. Buffer k is gPost.buffers[k - 1]; the functions below that
// take an index take that array index.
#pragma once

#include <cstdint>

namespace wirerev {

inline constexpr int16_t kTextBufferWidth = 80;  // a buffer of this width holds 80-byte texts
inline constexpr int16_t kMaxNumericWidth = 20;  // doubles per record of a numeric buffer
// Lines of a named file are read in pieces of at most this many characters, each piece a line.
inline constexpr int kNamedLinePiece = 253;

// Creates the buffer's temporary file, empty, and records both its name and the named file's.
// With load flag 1 the named file is loaded into it (it must open for reading and updating, so a
// write-protected file is refused). Fatal errors: kMsgCannotOpenFile and the name when a file
// cannot be opened, kMsgFileReadError on a read error, kMsgBufferFileError on a write error,
// kMsgBufferFileFull when the buffer would pass 2 GiB. A buffer whose opening fails is left closed,
// its temporary file deleted: half a load is never saved over the named file.
void OpenBuffer(int index);

// Writes the buffer's records to its named file by its mode: 2 leaves the file empty, any other
// mode copies every record (numbers as " %lf" with a full stop whatever the locale, texts up to
// their first zero byte; each record ends with carriage return and line feed). Never stops the
// run: a file that cannot be created (kMsgCannotOpenFile and the name), a read error of the
// temporary file (kMsgBufferSaveReadError) or a write error (kMsgBufferSaveWriteError), each
// followed by the file's name, is shown, followed by a key wait unless errors go to the log;
// saving this buffer ends there and the run is marked failed (MarkRunFailed: exit status 1),
// while the other buffers are still saved. Reads only the
// buffer's record and its temporary file, so it still works after the run's tables are released.
void SaveBuffer(int index);

// Saves the buffer when its mode is 1 or 2, closes its temporary file and deletes it. The buffer
// is then not open, whatever happened; its next use opens it afresh (and reloads it when its load
// flag is 1). False when the buffer was not open or closing its temporary file failed.
bool CloseBuffer(int index);

// wbuf: `target` (targetType 6: its previous values) becomes record `recordNumber` of buffer
// `bufferNumber` (both rounded, halves upward), which opens at its first use. A numeric buffer
// takes its width numeric variables from the target on, a text buffer the target string. Only an
// existing record or the one just past the last may be written. On success the record number is
// increased by 1.
void WriteBufferRecord(double bufferNumber, double& recordNumber, int16_t targetType,
                       int16_t target);

// rbuf: record `recordNumber` into the target variables, as WriteBufferRecord takes them, and the
// record number increased by 1. Record number 0 gives the number of records instead, into a
// numeric target (for a text buffer always its current value), and leaves the record number as
// it is.
void ReadBufferRecord(double bufferNumber, double& recordNumber, int16_t targetType,
                      int16_t target);

// Fatal errors of both: kMsgBufferNumber, the number and kMsgBufferNumberOutOfRange (buffer number
// outside 1 to 10); kMsgBufferNumber, the number and kMsgBufferNotDeclared (buffer not declared
// with fbuf); kMsgBufferRecord, the number and kMsgRecordNumberNotValid (record number below 1,
// below 0 for rbuf); kMsgCannotWriteRecord or kMsgCannotReadRecord, the record, kMsgOfBuffer, the
// buffer and kMsgBeyondBufferEnd (a write that would leave a gap, a read of a record that does not
// exist); kMsgBufferTargetKind and the target's name (a target of the wrong kind for the buffer);
// kMsgBufferRecordPastVariables and the target's name (the record would run past the last numeric
// variable); kMsgFileReadError and kMsgBufferFileError (read and write errors); kMsgBufferFileFull
// (2 GiB); and OpenBuffer's.

}  // namespace wirerev
