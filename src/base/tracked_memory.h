// Run memory from the host's tracked allocator: one array type for every table of a run, and the
// growth rule that all growable tables share (grow by a step once count > capacity - 2, up to a
// limit).
#pragma once

#include <cstdint>
#include <cstring>

#include "base/host_services.h"

namespace wirerev {

// An array of T in host memory. Absent (null) until allocated and after release, so releasing
// twice or before allocation is harmless. Not copyable: it owns its block.
template <typename T>
struct TrackedArray {
  T* data = nullptr;

  TrackedArray() = default;
  TrackedArray(const TrackedArray&) = delete;
  TrackedArray& operator=(const TrackedArray&) = delete;

  [[nodiscard]] bool present() const { return data != nullptr; }
  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }

  // Allocates `count` zeroed elements; false when the host refuses.
  [[nodiscard]] bool Allocate(const char* tag, int32_t count) {
    data = static_cast<T*>(gHost.HostCalloc(tag, __LINE__, static_cast<size_t>(count), sizeof(T)));
    return data != nullptr;
  }

  // Resizes from `oldCount` to `newCount` elements, zeroing the new tail; keeps the old block and
  // returns false when the host refuses.
  [[nodiscard]] bool Resize(const char* tag, int32_t oldCount, int32_t newCount) {
    void* grown = gHost.HostRealloc(tag, __LINE__, data, static_cast<size_t>(newCount) * sizeof(T));
    if (grown == nullptr) return false;
    data = static_cast<T*>(grown);
    if (newCount > oldCount) {
      std::memset(static_cast<void*>(data + oldCount), 0,
                  static_cast<size_t>(newCount - oldCount) * sizeof(T));
    }
    return true;
  }

  void Release(const char* tag) {
    if (data != nullptr) gHost.HostFree(tag, __LINE__, data);
    data = nullptr;
  }
};

// How a growable table grows: by `step` entries, and not at all once its capacity exceeds `limit`
// (then the run stops with `fullMessage`).
struct GrowthRule {
  int32_t step;
  int32_t limit;
  int16_t fullMessage;
};

// True when an insertion has left the table too full: count > capacity - 2.
[[nodiscard]] inline bool MustGrow(int32_t count, int32_t capacity) {
  return count > capacity - 2;
}

// The capacity after one growth step; stops the compile with the rule's message (and the post
// line) when the table is already at its limit.
int32_t NextCapacity(int32_t capacity, const GrowthRule& rule);

// Stops the run with kMsgNoMemory (memory short) when an allocation or growth failed.
void RequireMemory(bool allocated);

}  // namespace wirerev
