// The run files: names from the argument vector and the name variables, the two opening points of
// the run (inputs before compiling, outputs after pprep), the translation table, and closing and
// releasing at the end.
#include "files/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "base/run_options.h"
#include "base/string_utils.h"
#include "files/buffer_files.h"
#include "files/run_output.h"

namespace wirerev {

RunFiles gFiles;

namespace {

// What each kind of file is named from and how it is opened.
struct FileKindInfo {
  StringVariable extensionVar;
  StringVariable baseNameVar;
  StringVariable pathVar;
  const char* defaultExtension;
  int16_t position;        // argument position of a given name
  const char* openMode;    // null: opened on demand by the side files
  int16_t failureMessage;  // shown with the name when the file cannot be opened or named
};

constexpr FileKindInfo kKinds[kFileKindSlots] = {
    {},
    {kSextnci, kSnamenci, kSpathnci, ".nc", 1, "r", kMsgCannotOpenInput},
    {kSextpst, kSnamepst, kSpathpst, ".pst", 3, "r", kMsgCannotOpenInput},
    {kSextnc, kSnamenc, kSpathnc, ".nci", 2, "wb", kMsgCannotOpenFile},
    {kSextsub, kSnamesub, kSpathsub, ".sub", 4, nullptr, kMsgCannotOpenFile},
    {kSextaux, kSnameaux, kSpathaux, ".aux", 5, nullptr, kMsgCannotOpenFile},
    {kSextext, kSnameext, kSpathext, ".ext", 6, nullptr, kMsgCannotOpenFile},
};

constexpr FileKind kOutputKinds[] = {kFileNciOutput, kFileSub, kFileAux, kFileExt};

constexpr int kTranslationLineSize = 255;  // a table line: 254 characters
constexpr int kMaxTranslationValue = 255;

// Room to join four parts of up to a full name each, so an overlong result can be seen and
// refused instead of being cut to a different name.
constexpr size_t kJoinSize = 3 * kHostPathSize;

static_assert(kHostPathSize == 260, "the asked-for name is read with a width of 259");

Text& Variable(StringVariable index) {
  return gPost.strValue[index];
}

[[noreturn]] void ReportUnusable(FileKind kind, const char* name) {
  ConClear();
  ConMessage(kKinds[kind].failureMessage);
  ConText(name);
  ConNewline();
  FatalSilent();
}

// Stores the finished name, or ends the run when it does not fit a name buffer.
void StoreJoinedName(FileKind kind, const char* joined, char* name) {
  if (std::strlen(joined) >= kHostPathSize) ReportUnusable(kind, joined);
  CopyText(name, kHostPathSize, joined);
}

// A name given in the argument vector.
void TakeGivenName(FileKind kind, const char* given) {
  if (std::strlen(given) >= kHostPathSize) ReportUnusable(kind, given);
  char* name = gFiles.byKind[kind].name;
  CopyText(name, kHostPathSize, given);
  NameInputFile(kind, name);
}

// Reads the next word from the name source. False at the end of the input and when the word does
// not fit a name buffer (`name` then holds what was read). The character ending the word is
// consumed, so a line-oriented reader after this one does not see an empty line.
bool ReadAskedName(char* name) {
  FILE* source = gFiles.nameSource != nullptr ? gFiles.nameSource : stdin;
  name[0] = '\0';
  if (std::fscanf(source, "%259s", name) != 1) return false;
  const int next = std::fgetc(source);
  return next == EOF || std::isspace(next) != 0;
}

// A name the argument vector lacks: asked for on the host. At the end of the input there is no
// name, and the run ends with the empty name rather than opening whatever the default extension
// alone would name.
void AskName(FileKind kind, int prompt) {
  ConHostMessage(prompt);
  char* name = gFiles.byKind[kind].name;
  // Ctrl-C at the prompt breaks off the run; it is no empty name.
  if (ConBreakPressed()) BreakRun();
  if (!ReadAskedName(name)) {
    if (ConBreakPressed()) BreakRun();
    ReportUnusable(kind, name);
  }
  NameInputFile(kind, name);
}

// Whether an input name without an extension is taken as it stands: only when the command asks
// for it and a regular file of that very name exists.
bool TakenAsGiven(FileKind kind, const char* name) {
  if (!gRun.CommandLineNames || (kind != kFileNcInput && kind != kFilePost)) return false;
  struct stat status = {};
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

void CloseStream(FILE*& stream) {
  if (stream == nullptr) return;
  IoClose(stream);  // an input, or an output after an error: nothing more to report
  stream = nullptr;
}

void OpenInputFile(FileKind kind) {
  RunFile& file = gFiles.byKind[kind];
  file.stream = IoOpen(file.name, kKinds[kind].openMode);
  if (file.stream == nullptr) {
    NoteOpenFailure(file.name, errno);
    ReportUnusable(kind, file.name);
  }
  // A directory opens but cannot be read; what is read has to be a file, a pipe or a device.
  struct stat status = {};
  const bool readable =
      ::fstat(fileno(file.stream), &status) == 0 &&
      (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
  if (!readable) {
    CloseStream(file.stream);
    NoteOpenFailure(file.name, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    ReportUnusable(kind, file.name);
  }
}

// Length of an open file in bytes, or -1 when it cannot be measured (the file is then kept).
int64_t MeasureFile(FILE* stream) {
  if (IoSeek(stream, 0, SEEK_END) != 0) return -1;
  return IoTell(stream);
}

// An output file closed checked, or after an error without a word.
void CloseOutputStream(FILE*& stream, bool afterError) {
  if (afterError) {
    CloseStream(stream);
  } else {
    CloseRunOutput(stream);
  }
}

// A side file that was opened but never written is not left behind.
void CloseSideFile(FileKind kind, bool afterError) {
  RunFile& file = gFiles.byKind[kind];
  if (file.stream == nullptr) return;
  const int64_t size = MeasureFile(file.stream);
  CloseOutputStream(file.stream, afterError);
  if (size == 0) std::remove(file.name);
}

// A buffer in mode 1 or 2 is written to its named file before its temporary is closed and
// deleted. Saving reads only the buffer records and the temporary files, which the release of the
// tables on the fatal path leaves in place.
void CloseBufferFiles() {
  for (int index = 0; index < kBufferCount; ++index) {
    BufferFile& buffer = gPost.buffers[index];
    if (buffer.temporary != nullptr) CloseBuffer(index);
    // Open only while loading or saving, which close it themselves; nothing should be left here.
    CloseStream(buffer.named);
  }
}

// The error log's final name: beside the post definition, its base name with ".err". False while
// no post has been named, when there is nowhere to put the log.
bool ComposeLogName(char* logName) {
  const char* post = gFiles.byKind[kFilePost].name;
  if (post[0] == '\0') return false;
  PathParts parts;
  SplitPath(post, parts);
  char joined[kJoinSize];
  JoinPath(parts.drive, parts.dir, parts.name, ".err", joined, sizeof joined);
  if (std::strlen(joined) >= kHostPathSize) return false;
  CopyText(logName, kHostPathSize, joined);
  return true;
}

// True when both names are one existing file: the same device and inode, whatever the names and
// the symlinks on the way.
bool IsSameFile(const char* a, const char* b) {
  struct stat first = {};
  struct stat second = {};
  return a[0] != '\0' && b[0] != '\0' && ::stat(a, &first) == 0 && ::stat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

[[noreturn]] void ReportSharedFile(FileKind kind, const char* other) {
  ConClear();
  ConMessage(kMsgOutputOnRunFile);
  ConText(gFiles.byKind[kind].name);
  ConMessage(kMsgIsTheSameFileAs);
  ConText(other);
  ConNewline();
  FatalSilent();
}

// True when `name` is the open log itself (a post named "qx" in the current directory), which
// must not be deleted before it is measured.
bool IsOpenLog(const char* name) {
  if (gConsole.errorLog == nullptr) return false;
  std::error_code error;
  return std::filesystem::equivalent(name, kErrorLogName, error);
}

// True when `info` is the file behind standard output or standard error (a "2> wire.err").
bool IsStandardStream(const struct stat& info) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream = {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino) {
      return true;
    }
  }
  return false;
}

// The log's final name may be deleted or replaced: nothing is there, or a regular file of its own
// (a stale log), never a folder, device, pipe or symlink, nor what this process writes to.
bool MayReplace(const char* name) {
  struct stat info = {};
  if (::lstat(name, &info) != 0) return true;
  return S_ISREG(info.st_mode) && !IsStandardStream(info);
}

// The log is checked where it is flushed and closed, and so is its move: a failure is shown on
// the screen (the log is closed by then) with the file's name, and the run ends failed.
void ReportLogFailure(const char* name) {
  ConMessage(kMsgCannotWriteFile);
  ConText(name);
  ConNewline();
  MarkRunFailed();
}

void MoveErrorLog() {
  char logName[kHostPathSize];
  bool hasLogName = ComposeLogName(logName);
  const bool keepMovedLog = gFiles.errorLogMoved && gRun.ExitCode != kExitNormal;
  if (hasLogName && !IsOpenLog(logName) && !keepMovedLog) {
    if (MayReplace(logName)) {
      std::remove(logName);
    } else {
      hasLogName = false;  // the log stays "qx.err"
    }
  }
  if (gConsole.errorLog == nullptr) return;
  FILE* log = gConsole.errorLog;
  gConsole.errorLog = nullptr;
  const bool flushed = !IoFailed(log) && IoFlush(log) == 0;
  const int64_t size = flushed ? MeasureFile(log) : -1;
  const bool closed = IoClose(log) == 0;
  if (!flushed || !closed) {
    ReportLogFailure(kErrorLogName);
  } else if (size == 0) {
    std::remove(kErrorLogName);
  } else if (hasLogName && std::rename(kErrorLogName, logName) != 0) {
    ReportLogFailure(logName);
  } else {
    gFiles.errorLogMoved = hasLogName;
  }
}

// The number at the start of a translation table line (blanks before it allowed). False when the
// line does not start with one. Values far out of range stay out of range rather than wrapping.
bool ParseTableNumber(const char* line, long& value) {
  char* end = nullptr;
  const long parsed = std::strtol(line, &end, 10);
  if (end == line) return false;
  value = parsed;
  return true;
}

[[noreturn]] void TranslationValueError(int message, int line) {
  ConClear();
  ConClearPrompt();
  ConMessageLine(message);
  ConMessage(kMsgLookAtLine);
  ConInt(static_cast<int16_t>(line + 1), 3);
  ConNewline();
  FatalSilent();
}

}  // namespace

namespace {

// A run starts with no names and every kind's default extension.
void StartNaming() {
  for (RunFile& file : gFiles.byKind) file.name[0] = '\0';
  gFiles.progname[0] = '\0';
  gFiles.closedForRun = false;
  for (int kind = kFileNcInput; kind <= kFileExt; ++kind) {
    CopyText(Variable(kKinds[kind].extensionVar), kKinds[kind].defaultExtension);
  }
}

}  // namespace

bool OpenInputFiles(int argc, char* argv[]) {
  StartNaming();
  if (argc >= 5 && argc <= 7) {
    for (const FileKind kind : {kFileExt, kFileAux, kFileSub}) {
      if (kKinds[kind].position < argc) TakeGivenName(kind, argv[kKinds[kind].position]);
    }
  }
  if (argc > kKinds[kFileNciOutput].position) {
    TakeGivenName(kFileNciOutput, argv[kKinds[kFileNciOutput].position]);
  }

  if (argc > kKinds[kFileNcInput].position) {
    TakeGivenName(kFileNcInput, argv[kKinds[kFileNcInput].position]);
  } else {
    AskName(kFileNcInput, kMsgAskNcFileName);
  }
  OpenInputFile(kFileNcInput);

  if (argc > kKinds[kFilePost].position) {
    TakeGivenName(kFilePost, argv[kKinds[kFilePost].position]);
  } else {
    AskName(kFilePost, kMsgAskPostFileName);
  }
  OpenInputFile(kFilePost);
  return true;
}

bool OpenPostFile(const char* name) {
  StartNaming();
  TakeGivenName(kFilePost, name);
  OpenInputFile(kFilePost);
  return true;
}

void NameInputFile(FileKind kind, char* name) {
  const FileKindInfo& info = kKinds[kind];
  PathParts parts;
  SplitPath(name, parts);
  char folder[kHostPathSize];
  CopyText(folder, parts.drive);
  AppendText(folder, parts.dir);
  // The post sees the name only through its variables; a part cut to fit one would name a
  // different file when the outputs are composed from them.
  if (std::strlen(parts.drive) + std::strlen(parts.dir) >= kTextSize ||
      std::strlen(parts.name) >= kTextSize) {
    ReportUnusable(kind, name);
  }

  if (parts.ext[0] != '\0') {
    CopyText(Variable(info.extensionVar), parts.ext);
  } else if (TakenAsGiven(kind, name)) {
    Variable(info.extensionVar)[0] = '\0';
  }
  CopyText(Variable(info.baseNameVar), parts.name);
  CopyText(Variable(info.pathVar), folder);

  char joined[kJoinSize];
  JoinPath(parts.drive, parts.dir, parts.name, Variable(info.extensionVar), joined, sizeof joined);
  StoreJoinedName(kind, joined, name);
}

void NameOutputFile(FileKind kind, char* name) {
  const FileKindInfo& info = kKinds[kind];
  Text& pathVar = Variable(info.pathVar);

  // A path without a final separator names a directory, not a directory and a file in it.
  char path[kHostPathSize];
  CopyText(path, pathVar);
  const size_t length = std::strlen(path);
  if (length > 0 && !IsPathSeparator(path[length - 1])) {
    AppendText(path, std::strchr(path, '\\') != nullptr ? "\\" : "/");
    // The variable keeps its value when the separator does not fit; the name still gets it.
    if (std::strlen(path) < kTextSize) CopyText(pathVar, path);
  }

  PathParts folder;
  SplitPath(path, folder);
  PathParts parts;
  SplitPath(name, parts);
  if (folder.drive[0] != '\0') CopyText(parts.drive, folder.drive);
  if (folder.dir[0] != '\0') CopyText(parts.dir, folder.dir);
  const Text& baseName = Variable(info.baseNameVar);
  if (baseName[0] != '\0') CopyText(parts.name, baseName);

  char joined[kJoinSize];
  JoinPath(parts.drive, parts.dir, parts.name, Variable(info.extensionVar), joined, sizeof joined);
  StoreJoinedName(kind, joined, name);
}

bool OpenOutputFiles() {
  for (const FileKind kind : kOutputKinds) {
    Text& baseName = Variable(kKinds[kind].baseNameVar);
    if (baseName[0] == '\0') CopyText(baseName, Variable(kSnamenci));
    NameOutputFile(kind, gFiles.byKind[kind].name);
  }
  CopyText(gFiles.progname, Variable(kSnamenc));

  RunFile& output = gFiles.byKind[kFileNciOutput];
  // Opening truncates: the NCI output must not be the NC program, the post or another file.
  if (const char* other = OtherRunFileOf(kFileNciOutput)) ReportSharedFile(kFileNciOutput, other);
  output.stream = IoOpen(output.name, kKinds[kFileNciOutput].openMode);
  if (output.stream == nullptr) {
    NoteOpenFailure(output.name, errno);
    ReportUnusable(kFileNciOutput, output.name);
  }
  BufferRunOutput(kFileNciOutput);

  if (gPost.VR[kTranschr] != 0.0) LoadTranslationTable();
  return true;
}

void LoadTranslationTable() {
  // "r+" so that a write-protected table is refused.
  gFiles.translationTable = IoOpen(kTranslationFileName, "r+");
  if (gFiles.translationTable == nullptr) {
    NoteOpenFailure(kTranslationFileName, errno);
    StopSilent(kMsgCannotOpenTranslationTable);
  }

  char line[kTranslationLineSize];
  long previous = 0;
  for (int i = 0; i < kTranslationSize; ++i) {
    const bool read = IoReadLine(line, kTranslationLineSize, gFiles.translationTable);
    if (IoFailed(gFiles.translationTable)) {
      ConClear();
      ConMessage(kMsgFileReadError);
      ConText(": ");
      ConText(kTranslationFileName);
      ConNewline();
      FatalSilent();
    }
    if (!read) {
      ConClear();
      ConClearPrompt();
      ConMessageLine(kMsgTranslationTableShort);
      ConMessage(kMsgMissingTranslationEntry);
      ConChar(static_cast<char>(i));
      ConNewline();
      FatalSilent();
    }
    long value = 0;
    if (!ParseTableNumber(line, value)) value = previous;
    if (value > kMaxTranslationValue) TranslationValueError(kMsgTranslationValueAbove255, i);
    if (value < 0) TranslationValueError(kMsgTranslationValueNegative, i);
    gPost.translation[i] = static_cast<unsigned char>(value);
    previous = value;
  }
}

const char* OtherRunFileOf(FileKind kind) {
  const char* name = gFiles.byKind[kind].name;
  for (int other = kFileNcInput; other <= kFileExt; ++other) {
    if (other == kind) continue;
    const RunFile& file = gFiles.byKind[other];
    // The inputs count whether open or not; another output only while it is open.
    const bool counts = other == kFileNcInput || other == kFilePost || file.stream != nullptr;
    if (counts && IsSameFile(name, file.name)) return file.name;
  }
  const bool usesTable = gFiles.translationTable != nullptr || gPost.VR[kTranschr] != 0.0;
  if (usesTable && IsSameFile(name, kTranslationFileName)) return kTranslationFileName;
  return nullptr;
}

void ClosePostFile() {
  CloseStream(gFiles.byKind[kFilePost].stream);
}

void CloseRunFiles(bool afterError) {
  gFiles.closedForRun = true;
  // The outputs reach the disk first, so that a side file is measured by what it holds.
  if (!afterError) FlushRunOutput();
  CloseStream(gFiles.byKind[kFilePost].stream);
  CloseStream(gFiles.translationTable);
  CloseOutputStream(gFiles.byKind[kFileNciOutput].stream, afterError);
  CloseStream(gFiles.byKind[kFileNcInput].stream);
  for (const FileKind kind : {kFileSub, kFileAux, kFileExt}) CloseSideFile(kind, afterError);
  CloseBufferFiles();
  MoveErrorLog();
}

}  // namespace wirerev
