// Number formatting: rounding to a format, the size check, and the output text with its sign,
// zeros, point and value modes.
#include "interp/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "post/post_tables.h"
#include "post/tokens.h"

namespace wirerev {

NumberFormatState gNumberFormat;

namespace {

constexpr int16_t kMaxDigits = 9;  // each digit of a format is one decimal digit
constexpr double kPowersOfTen[kMaxDigits + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kNudge = 1e-12;  // moves a printed value off an exact half, away from zero
constexpr double kBinaryScale = 1073741824.0;  // 2^30, value mode "v"
// From this magnitude on every double is a whole number; adding a half would only move it.
constexpr double kAlreadyWhole = 4503599627370496.0;  // 2^52
constexpr int kByteModeWidth = 4;                     // bytes of the integer a byte mode renders

enum SignMode : int16_t { kSignNone = 0, kSignPlus = 1, kSignBlank = 2 };
enum PointMode : int16_t { kPointRemoved = 0, kPointKept = 1, kPointComma = 2, kPointNotLast = 3 };

// The digits of the unit set in force.
struct UnitSet {
  int16_t lead, trail, roundDigit, pointMode;
};

int16_t Digit(int16_t field) {
  return std::clamp<int16_t>(field, 0, kMaxDigits);
}

const PostFormat& FormatOf(int16_t v) {
  const int16_t number = gPost.fmtno[v];
  return gPost.formats[number >= 0 && number < kFormatCount ? number : 0];
}

UnitSet UnitSetOf(const PostFormat& format) {
  if (gPost.VR[kMetTool] == 0.0) {
    return {Digit(format.leadDigits), Digit(format.trailDigits), Digit(format.roundDigit),
            format.pointMode};
  }
  return {Digit(format.leadDigitsM), Digit(format.trailDigitsM), Digit(format.roundDigitM),
          format.pointModeM};
}

// To the nearest whole number, halves away from zero. Kept in double: a product beyond 32 bits
// is rounded correctly instead of wrapping.
double RoundHalfAway(double x) {
  if (!(std::fabs(x) < kAlreadyWhole)) return x;
  return x >= 0.0 ? std::floor(x + 0.500000000001) : std::ceil(x - 0.5 - 1e-12);
}

// "%1.*f" without the C locale: fixed notation with `decimals` decimals, correctly rounded.
void PrintFixed(double value, int decimals, char* text) {
  const std::to_chars_result result =
      std::to_chars(text, text + kFormatTextSize - 1, value, std::chars_format::fixed, decimals);
  *(result.ec == std::errc{} ? result.ptr : text) = '\0';
}

double ReadNumber(const char* text) {
  double value = 0.0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

[[noreturn]] void StopWithName(int message, int16_t v) {
  ConClear();
  ConMessage(message);
  ConText(gPost.varName[v]);
  ConNewline();
  FatalWithContext();
}

// The size check of every value that is rendered.
void CheckRenderable(double value, int16_t v) {
  if (std::isnan(value)) StopWithName(kMsgNotANumber, v);
  if (std::fabs(value) > kLargestRenderable) StopWithName(kMsgNumberTooLarge, v);
}

// Edits of the text under assembly, in place.
void EraseAt(char* text, size_t position) {
  std::memmove(text + position, text + position + 1, std::strlen(text + position));
}
void Prepend(char* text, char c, size_t count) {
  std::memmove(text + count, text, std::strlen(text) + 1);
  std::memset(text, c, count);
}
void Append(char* text, char c) {
  const size_t length = std::strlen(text);
  text[length] = c;
  text[length + 1] = '\0';
}

// Value modes 3 and 4: `lead` bytes of the little-endian 32-bit integer, from byte roundDigit - 1
// (lead - 1 when the third digit is 0). Bytes that lie outside the integer are zero.
void RenderBytes(int16_t t, int16_t v, const PostFormat& format, const UnitSet& set, char* text,
                 int16_t& count) {
  gNumberFormat.byteMode = true;
  double value = t == kIdPrevious ? gPost.VP[v] : gPost.VR[v];
  value *= format.valueMode == kValueDecimalBytes ? kPowersOfTen[set.trail] : kBinaryScale;
  if (std::isnan(value)) StopWithName(kMsgNotANumber, v);
  const double whole = RoundHalfAway(value);
  // Bytes of a value that does not fit would describe some other number.
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) {
    StopWithName(kMsgNumberTooLarge, v);
  }
  const auto n = static_cast<uint32_t>(static_cast<int32_t>(whole));
  const int first = (set.roundDigit == 0 ? set.lead : set.roundDigit) - 1;
  for (int i = 0; i < set.lead; ++i) {
    const int byte = first + i;
    text[i] =
        byte >= 0 && byte < kByteModeWidth ? static_cast<char>((n >> (8 * byte)) & 0xFFu) : '\0';
  }
  text[set.lead] = '\0';
  count = set.lead;
}

char SignCharacter(int16_t signMode) {
  switch (signMode) {
    case kSignPlus:
      return '+';
    case kSignBlank:
      return ' ';
    default:
      return '\0';
  }
}

}  // namespace

double RoundToFormat(int16_t v, double value, char* text) {
  const UnitSet set = UnitSetOf(FormatOf(v));
  if (set.roundDigit != 0) {
    // The third digit makes the last decimal step a multiple of it: trail 3 and 5 step by 0.005.
    const double q = kPowersOfTen[set.trail] / set.roundDigit;
    value = RoundHalfAway(q * value) / q;
  }
  value += value > 0.0 ? kNudge : -kNudge;
  PrintFixed(value, set.trail, text);
  return ReadNumber(text);
}

double RoundVariable(int16_t t, int16_t v, double& diff, char* text) {
  const double value = t == kIdPrevious ? gPost.VP[v] : gPost.VR[v];
  CheckRenderable(value, v);
  const double rounded = RoundToFormat(v, value, text);
  if (t != kIdPrevious) {
    gPost.VR[v] = rounded;
    diff = gPost.VR[v] - gPost.VP[v];
  }
  return rounded;
}

void FormatVariable(int16_t t, int16_t v, char* text, int16_t& count, double& diff,
                    int16_t& nflag) {
  count = 0;
  const PostFormat& format = FormatOf(v);
  const UnitSet set = UnitSetOf(format);
  text[0] = '\0';
  if (set.lead == 0 && set.trail == 0) return;
  if (format.valueMode == kValueDecimalBytes || format.valueMode == kValueBinaryBytes) {
    RenderBytes(t, v, format, set, text, count);
    return;
  }

  gNumberFormat.byteMode = false;
  double value = RoundVariable(t, v, diff, text);
  nflag = format.nFlag;
  if (set.trail == 0 && set.pointMode != kPointRemoved) Append(text, '.');

  // Format 1 without letters is how a variable is shown by name; it keeps its own value.
  const bool namedOutput = gPost.fmtno[v] == 1 && gPost.letters[v][0] == '\0';
  if (format.valueMode == kValueIncremental && !namedOutput) {
    CheckRenderable(diff, v);
    PrintFixed(diff, set.trail, text);
    value = ReadNumber(text);
  }

  // A value that printed as -0.000 is zero and gets no minus.
  const char sign = text[0] == '-' && value != 0.0 ? '-' : SignCharacter(format.signMode);
  if (text[0] == '-') EraseAt(text, 0);

  if (text[0] == '0' && value != 0.0) {
    EraseAt(text, 0);  // 0.5 -> .5
  } else if (value == 0.0 && format.trailZeros != 0 && set.trail != 0) {
    EraseAt(text, 0);  // 0.000 -> .000
  }

  if (format.leadZeros != 0) {
    const size_t width = static_cast<size_t>(set.lead + set.trail) +
                         (set.pointMode != kPointRemoved || set.trail != 0 ? 1u : 0u);
    const size_t length = std::strlen(text);
    if (width > length) Prepend(text, '0', width - length);
  }

  if (format.trailZeros == 0) {
    for (int16_t i = 0; i < set.trail; ++i) {
      const size_t length = std::strlen(text);
      if (length == 0 || text[length - 1] != '0') break;
      text[length - 1] = '\0';
    }
  }

  if (char* point = std::strchr(text, '.'); point != nullptr) {
    switch (set.pointMode) {
      case kPointRemoved:
        EraseAt(text, static_cast<size_t>(point - text));
        break;
      case kPointComma:
        *point = ',';
        break;
      case kPointNotLast:
        if (point[1] == '\0') *point = '\0';
        break;
      default:
        break;
    }
  }

  if (set.pointMode == kPointRemoved && format.leadZeros == 0) {
    while (text[0] == '0' && text[1] != '\0') EraseAt(text, 0);
  }

  if (sign != '\0') Prepend(text, sign, 1);
}

}  // namespace wirerev
