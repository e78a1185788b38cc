// The console host's progress line: "punch_die_2x.nc  42%  12,345 lines/s  0:03".
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace wirerev {

// 12345 as "12,345"; a negative count as 0.
inline std::string GroupedCount(long long value) {
  const std::string digits = std::to_string(value < 0 ? 0 : value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A time in whole seconds as "m:ss", or "h:mm:ss" from an hour on.
inline std::string ClockText(long long whole) {
  char clock[48];
  if (whole < 0) whole = 0;
  if (whole >= 3600) {
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(clock, sizeof clock, "%lld:%02lld", whole / 60, whole % 60);
  }
  return clock;
}

// The NC program by its base name, the share of its bytes read (left out when the size is not
// known), the lines per second since the run's first report and the time since then. With a
// `width` (a terminal's columns) the line stays shorter than that, so that it never wraps: a long
// name is shortened in its middle first.
inline std::string ProgressLine(const char* ncName, long lines, long long bytesRead,
                                long long bytesTotal, double seconds, size_t width = 0) {
  const char* base = ncName != nullptr ? ncName : "";
  if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
  std::string name = *base != '\0' ? base : "NC program";
  std::string line;
  if (bytesTotal > 0 && bytesRead >= 0) {
    line += "  " + std::to_string(std::min(100LL, bytesRead * 100 / bytesTotal)) + "%";
  }
  const long long perSecond =
      seconds > 0.05 ? static_cast<long long>(static_cast<double>(lines) / seconds) : 0;
  line += "  " + GroupedCount(perSecond) + " lines/s";
  line += "  " + ClockText(seconds > 0 ? static_cast<long long>(seconds) : 0);
  if (width > 1 && name.size() + line.size() >= width) {
    const size_t room = width - 1 > line.size() ? width - 1 - line.size() : 0;
    if (room >= 8) {
      const size_t head = (room - 3) / 2;
      name = name.substr(0, head) + "..." + name.substr(name.size() - (room - 3 - head));
    } else {
      return (name + line).substr(0, width - 1);
    }
  }
  return name + line;
}

}  // namespace wirerev
