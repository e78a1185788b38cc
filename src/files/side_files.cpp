// The side files: opening on demand, emptying, merging into the current channel, and the channel
// of an output line.
#include "files/side_files.h"

#include <cerrno>
#include <cmath>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/message_ids.h"
#include "files/run_output.h"

namespace wirerev {

namespace {

constexpr double kTruncating = 1.0;
constexpr double kAppending = 2.0;

const SideFileInfo& InfoOf(SideFile member) {
  return kSideFiles[member - kSideSub];
}

const SideFileInfo* InfoOfChannel(int16_t channel) {
  if (channel < kChannelSub || channel > kChannelExt) return nullptr;
  return &kSideFiles[channel - kChannelSub];
}

RunFile& FileOf(const SideFileInfo& info) {
  return gFiles.byKind[info.kind];
}

[[noreturn]] void StopWithFileName(int message, const char* name) {
  ConClear();
  ConMessage(message);
  ConText(name);
  ConNewline();
  FatalWithContext();
}

void OpenSideFile(const SideFileInfo& info, const char* mode) {
  RunFile& file = FileOf(info);
  // Opening would empty or interleave with another file of the run.
  if (OtherRunFileOf(info.kind) != nullptr) StopWithFileName(kMsgSideFileOnRunFile, file.name);
  file.stream = IoOpen(file.name, mode);
  if (file.stream == nullptr) {
    NoteOpenFailure(file.name, errno);
    StopWithFileName(kMsgCannotOpenFile, file.name);
  }
  BufferRunOutput(info.kind);
}

// Copies every line of `from` to `to` with its line end (LF, or CR LF) replaced: by CR LF, or in
// byte mode by one zero byte. A line is taken whole, whatever its length, and ends at its first
// zero byte, as a line written with "%s" does. A last line without a line end is copied too.
void CopyLines(FILE* from, FILE* to, bool byteMode) {
  bool lineOpen = false;  // bytes of the current line have been read
  bool cut = false;       // a zero byte ended the current line's text
  bool pendingReturn = false;
  const auto put = [&](int c) {
    if (!cut && IoPutc(c, to) == EOF) StopWritingFile(to);
  };
  const auto endLine = [&] {
    if (byteMode) {
      PutRunOutput(to, "", 1);
    } else {
      PutRunOutput(to, "\r\n", 2);
    }
    lineOpen = cut = pendingReturn = false;
  };
  for (int c = IoGetc(from); c != EOF; c = IoGetc(from)) {
    if (c == '\n') {
      endLine();
      continue;
    }
    lineOpen = true;
    if (pendingReturn) put('\r');  // a carriage return inside the line is kept
    pendingReturn = c == '\r';
    if (c == '\0') cut = true;
    if (!pendingReturn) put(c);
  }
  // A read error is no end of the member: what it holds would be cut short without a word.
  if (IoFailed(from)) StopWithContext(kMsgFileReadError);
  if (lineOpen) endLine();
}

}  // namespace

void NewChannelFile(SideFile member) {
  if (gFiles.closedForRun) return;
  const SideFileInfo& info = InfoOf(member);
  RunFile& file = FileOf(info);
  gPost.VR[info.count] = 0.0;
  FlushRunOutput();
  CloseRunOutput(file.stream);
  NameOutputFile(info.kind, file.name);
  const double enable = gPost.VR[info.enable];
  if (enable == kTruncating) {
    OpenSideFile(info, "wb+");
  } else if (enable == kAppending) {
    OpenSideFile(info, "ab+");
  } else if (enable != 0.0) {
    StopWithFileName(kMsgCannotOpenFile, file.name);
  }
}

void ClearChannelFile(SideFile member) {
  const SideFileInfo& info = InfoOf(member);
  RunFile& file = FileOf(info);
  gPost.VR[info.count] = 0.0;
  if (file.stream == nullptr) return;
  FlushRunOutput();
  CloseRunOutput(file.stream);
  OpenSideFile(info, "wb+");
}

void MergeChannelFile(SideFile member, bool byteMode) {
  const SideFileInfo& info = InfoOf(member);
  const int16_t target = CurrentChannel();
  if (target == info.member) StopWithContext(kMsgMergeIntoItself);
  FILE* to = ChannelForLine(target);
  FILE* from = FileOf(info).stream;
  if (from == nullptr) return;
  if (to != nullptr) {
    FlushRunOutput();
    if (IoSeek(from, 0, SEEK_SET) != 0) StopWithContext(kMsgFileReadError);
    CopyLines(from, to, target == kChannelNci && byteMode);
    // Lines routed to the member later go after what it holds.
    if (IoSeek(from, 0, SEEK_END) != 0) StopWithContext(kMsgFileReadError);
  }
  if (double* count = ChannelCount(target)) *count += gPost.VR[info.count];
}

bool RunSideFileCommand(int16_t variable, bool byteMode) {
  for (const SideFileInfo& info : kSideFiles) {
    if (variable == info.newCommand) {
      NewChannelFile(info.member);
    } else if (variable == info.clearCommand) {
      ClearChannelFile(info.member);
    } else if (variable == info.mergeCommand) {
      MergeChannelFile(info.member, byteMode);
    } else {
      continue;
    }
    return true;
  }
  return false;
}

int16_t CurrentChannel() {
  const double value = gPost.VR[kSubout];
  if (value == 0.0) return kChannelNci;  // nearly every line, without the rounding
  const double whole =
      value >= 0.0 ? std::floor(value + 0.500000000001) : std::ceil(value - 0.5 - 1e-12);
  if (!(whole >= 0.0 && whole <= static_cast<double>(kChannelExt))) return -1;
  return static_cast<int16_t>(whole);
}

FILE* ChannelForLine(int16_t channel) {
  if (channel == kChannelNci) return gFiles.byKind[kFileNciOutput].stream;
  const SideFileInfo* info = InfoOfChannel(channel);
  if (info == nullptr) return nullptr;
  if (gPost.VR[info->enable] == 0.0) StopWithContext(info->messageWhenOff);
  if (FileOf(*info).stream == nullptr) NewChannelFile(info->member);
  return FileOf(*info).stream;
}

double* ChannelCount(int16_t channel) {
  if (channel == kChannelNci) return &gPost.VR[kNchar];
  const SideFileInfo* info = InfoOfChannel(channel);
  return info != nullptr ? &gPost.VR[info->count] : nullptr;
}

}  // namespace wirerev
