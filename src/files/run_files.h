// The files of a run: naming the NC input, the post definition, the NCI output and the side files
// from the argument vector and the post's name variables, opening them, loading the translation
// table, and at the end closing everything (deleting empty side files, moving the error log).
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/host_services.h"
#include "post/post_tables.h"

namespace wirerev {

// The named files of a run. The value is also the argument position of the side files (4 to 6).
enum FileKind : int16_t {
  kFileNcInput = 1,
  kFilePost = 2,
  kFileNciOutput = 3,
  kFileSub = 4,
  kFileAux = 5,
  kFileExt = 6,
};
inline constexpr int kFileKindSlots = 7;  // arrays indexed by FileKind; slot 0 unused

inline constexpr const char* kTranslationFileName = "rptrans.tbl";

struct RunFile {
  char name[kHostPathSize] = "";  // full name, as composed by NameInputFile / NameOutputFile
  FILE* stream = nullptr;         // null while the file is closed
};

struct RunFiles {
  RunFile byKind[kFileKindSlots];
  FILE* translationTable = nullptr;  // "rptrans.tbl", open from loading to CloseRunFiles
  Text progname = "";                // the NCI output's base name when it was opened
  // Set by CloseRunFiles: from then on the side files are not reopened for the rest of the run.
  bool closedForRun = false;
  // Set when the error log has been moved beside the post: a run that ended failed without
  // stopping (a buffer not saved) keeps it through the second closing, as it tells why.
  bool errorLogMoved = false;
  // Where names that the argument vector lacks are read from; null means standard input. A seam
  // for tests.
  FILE* nameSource = nullptr;
};

extern RunFiles gFiles;

// Installs the default extensions, takes the names given for the NCI output and the side files,
// then names and opens the NC input (argument 1) and the post definition (argument 3). A name the
// count does not cover is asked for on the host (kMsgAskNcFileName, kMsgAskPostFileName) and read
// as one word. `argc` counts argv[0]. A file that cannot be opened ends the run
// (kMsgCannotOpenInput and the name); so does a name or a part of one that does not fit its buffer
// or its 80-character name variable.
bool OpenInputFiles(int argc, char* argv[]);

// Names and opens the post definition alone, for checking a post without an NC program.
bool OpenPostFile(const char* name);

// Splits `name` (a kHostPathSize buffer) into the kind's name variables and completes it with the
// kind's extension variable when it has none of its own; with gRun.CommandLineNames an NC input or
// post name that names an existing regular file stays as it is, its extension variable empty.
void NameInputFile(FileKind kind, char* name);

// Composes the names of the NCI output and the side files from their name variables (an empty
// base name takes the NC input's), opens the NCI output (kMsgCannotOpenFile and the name when it
// cannot be created) and loads the translation table when transchr is not 0. The side files are
// named only.
bool OpenOutputFiles();

// Composes the name in `name` (a kHostPathSize buffer) of output kind 3 to 6 from its path, base
// name and extension variables. A path variable without a final separator gets one. A name that
// does not fit ends the run (kMsgCannotOpenFile and the name).
void NameOutputFile(FileKind kind, char* name);

// Reads "rptrans.tbl" from the current directory into gPost.translation; the file stays open until
// CloseRunFiles. Errors end the run (kMsgCannotOpenTranslationTable, kMsgTranslationTableShort,
// kMsgTranslationValueAbove255, kMsgTranslationValueNegative).
void LoadTranslationTable();

// The name of another file of the run that the file of output kind `kind` is (by device and
// inode, through symlinks), or null: the NC input and the post definition, the translation table
// when the post uses one, and the other outputs while they are open.
const char* OtherRunFileOf(FileKind kind);

void ClosePostFile();

// Closes every open run file and marks it closed, so it may be called any number of times: the
// inputs, the NCI output and the translation table; the side files (deleted when empty); the
// buffers' temporary files (deleted). Deletes the error log's final name (the post's drive,
// directory and base name with ".err"), then closes "qx.err" when open and deletes it when empty
// or moves it to that name (it stays "qx.err" while no post has been named). A run that closes
// twice therefore leaves no log. What stands at the final name is deleted only when it is a
// regular file and not this process's standard output or error; otherwise it stays and so does
// "qx.err". The NCI output and the side files are flushed and closed checked (kMsgCannotWriteFile
// and the name when that fails), except `afterError`, on the way out of a run that stopped, when
// nothing more is reported.
void CloseRunFiles(bool afterError = false);

}  // namespace wirerev
