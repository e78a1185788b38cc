// The sub, aux and ext side files: the post opens, empties and merges them by outputting the
// command variables newsub ... mergeext, and routes output lines to them with subout. Also the
// channel a finished output line goes to. A side file is open while gFiles.byKind[kind].stream
// is not null; CloseRunFiles closes them (deleting empty ones), and after that none is reopened.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/message_ids.h"
#include "files/run_files.h"
#include "post/post_tables.h"

namespace wirerev {

// Where output lines go, chosen by subout (rounded): 0 the NCI output, 1 to 3 the side files.
// Any other number names no file.
enum OutputChannel : int16_t {
  kChannelNci = 0,
  kChannelSub = 1,
  kChannelAux = 2,
  kChannelExt = 3,
};

// A member of the side-file family, named by its channel.
enum SideFile : int16_t {
  kSideSub = kChannelSub,
  kSideAux = kChannelAux,
  kSideExt = kChannelExt,
};

struct SideFileInfo {
  SideFile member;
  FileKind kind;
  // 0: off; 1: (re)created empty when opened; 2: opened for appending, keeping what it held.
  NumericVariable enable;
  NumericVariable count;   // characters written to the file so far
  int16_t messageWhenOff;  // output routed to the file while its enable variable is 0
  NumericVariable newCommand, clearCommand, mergeCommand;
};

inline constexpr SideFileInfo kSideFiles[] = {
    {kSideSub, kFileSub, kSubprg, kNchsub, kMsgSubFileOff, kNewsub, kClearsub, kMergesub},
    {kSideAux, kFileAux, kAuxprg, kNchaux, kMsgAuxFileOff, kNewaux, kClearaux, kMergeaux},
    {kSideExt, kFileExt, kExtprg, kNchext, kMsgExtFileOff, kNewext, kClearext, kMergeext},
};
static_assert(kSideFiles[kSideSub - 1].member == kSideSub &&
              kSideFiles[kSideAux - 1].member == kSideAux &&
              kSideFiles[kSideExt - 1].member == kSideExt);

// (Re)opens the member's file under its name composed again from the name variables, by its
// enable variable: 1 truncates ("wb+"), 2 appends ("ab+"), 0 leaves it closed. Resets its count.
// Does nothing at all once the run files have been closed. Fails (FatalWithContext):
// kMsgCannotOpenFile and the name when the file cannot be opened or the enable variable is another
// value; kMsgSideFileOnRunFile and the name when the name is the NC input, the post definition or
// another open output file.
void NewChannelFile(SideFile member);

// Resets the member's count; an open file is reopened empty under the same name (kMsgCannotOpenFile
// and the name when that fails).
void ClearChannelFile(SideFile member);

// Copies the member's file, line by line and whole, into the current channel, and adds its count
// to the channel's count. Merging into the member itself stops with kMsgMergeIntoItself; a
// side-file target is checked and opened as for an output line (ChannelForLine). A member that is
// not open adds nothing. Into the NCI output with `byteMode` set (the last rendering was in byte
// mode), each line is written as its bytes and a zero byte; otherwise each line ends with CR LF.
void MergeChannelFile(SideFile member, bool byteMode);

// The nine command variables as output items: performs the command of `variable` and returns
// true; false, doing nothing, for any other variable. `byteMode` is handed to MergeChannelFile.
bool RunSideFileCommand(int16_t variable, bool byteMode);

// subout rounded to a channel number; -1 when it names none.
int16_t CurrentChannel();

// The file that a line routed to `channel` is written to, for the output line. For a side file:
// its enable variable 0 stops the run with the member's message when off (FatalWithContext); a
// closed file is opened by NewChannelFile on the first line routed to it, unless the run files
// have been closed. Null when the line reaches no file: the file is closed, or the channel names
// none. The caller writes the line ("%s\r\n") and flushes.
FILE* ChannelForLine(int16_t channel);

// The character count of `channel` (nchar, nchsub, nchaux, nchext), or null when the channel
// names no file.
double* ChannelCount(int16_t channel);

}  // namespace wirerev
