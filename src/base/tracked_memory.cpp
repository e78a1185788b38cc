// The growth rule of the run's tables and the memory-short stop.
#include "base/tracked_memory.h"

#include "base/fatal.h"
#include "base/message_ids.h"

namespace wirerev {

int32_t NextCapacity(int32_t capacity, const GrowthRule& rule) {
  if (capacity > rule.limit) StopAtPostLine(rule.fullMessage);
  return capacity + rule.step;
}

void RequireMemory(bool allocated) {
  if (!allocated) StopSilent(kMsgNoMemory);
}

}  // namespace wirerev
