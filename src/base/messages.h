// The numbered messages: every text a user sees is a number whose text is read at start-up from
// the message file beside the module (its base name with ".txt").
#pragma once

#include <cstdint>

#include "base/tracked_memory.h"

namespace wirerev {

inline constexpr int kMessageBufferSize = 256;

struct MessageTable {
  TrackedArray<char> text;      // all texts one after the other, each zero-terminated
  int32_t used = 0;             // bytes of `text` in use
  int32_t capacity = 0;         // bytes allocated, grown in steps of kTextStep
  TrackedArray<int32_t> slots;  // offset into `text` of message n at slot n - 1; -1 for none
  int16_t highestSlot = -1;
  int32_t slotCapacity = 0;  // grown in steps of kSlotStep, new slots -1

  static constexpr int32_t kTextStep = 8192;
  static constexpr int32_t kSlotStep = 1024;
};

extern MessageTable gMessages;

// Loads the message file named after `modulePath` (drive, directory, base name + ".txt") and sets
// the plug-in tag to the module's base name in lower case. A missing file, a line numbered below 1
// or memory that runs short print their fixed warning and end the run.
void LoadMessageFile(const char* modulePath);

// Copies the text of message `number` into `buffer` (kMessageBufferSize bytes), or
// "Q. <number> NOT FOUND" when the file gave it no text.
void GetMessage(char* buffer, int number);

// Frees the table and leaves it empty, ready for a later load.
void ReleaseMessages();

}  // namespace wirerev
