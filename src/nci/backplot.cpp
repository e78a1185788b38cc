// The backplot picture and the run summary. The picture's drawing group carries the toolpath in
// drawing units, flipped so that Y is up: path data holds the file's own coordinates, and every
// line width and marker size is set in drawing units from the scale, so the picture looks the
// same whatever the size of the part.
#include "nci/backplot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "base/whole_file.h"

namespace wirerev {

namespace {

// ---- Numbers and text ----

// `value` rounded to `decimals`, without trailing zeros or a trailing point; never "-0".
std::string Num(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char text[400];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  std::string s(text, result.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

// Coordinates in the picture keep the seven decimals of the file; numbers for people, four.
std::string Coord(double value) {
  return Num(value, 7);
}
std::string Human(double value) {
  return Num(value, 4);
}

// Scale factors and the sizes made from them: seven significant digits, however small.
std::string Sig(double value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  return std::string(text, result.ptr);
}

std::string Point2(const PathPoint& p) {
  return Coord(p[0]) + " " + Coord(p[1]);
}

std::string PointText(const PathPoint& p) {
  return "X" + Human(p[0]) + " Y" + Human(p[1]) + " Z" + Human(p[2]);
}

// The length of the next UTF-8 sequence at `s[i]`, or 0 when it is not a character XML can hold.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t code;
  if (lead < 0x80) {
    length = 1;
    code = lead;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3fu);
  }
  const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < lowest[length] || code > 0x10ffff) return 0;  // overlong or beyond Unicode
  if (code >= 0xd800 && code <= 0xdfff) return 0;          // a surrogate
  if (code == 0xfffe || code == 0xffff) return 0;
  if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') return 0;
  return length;
}

// ---- The picture ----

constexpr double kDrawingWidth = 960.0;  // the largest drawing, in pixels
constexpr double kDrawingHeight = 720.0;
constexpr double kMargin = 24.0;
constexpr double kNarrowest = 640.0;  // room for the scale bar and the legend
constexpr double kRowHeight = 20.0;
constexpr double kArcStep = std::numbers::pi / 60.0;  // arcs drawn point by point: 3 degrees

constexpr const char* kFeedColour = "#1f4e9c";
constexpr const char* kRapidColour = "#3f6fb8";
constexpr const char* kUpperFeedColour = "#c2410c";
constexpr const char* kUpperRapidColour = "#dd7a36";
constexpr const char* kLinkColour = "#9a9a9a";
constexpr const char* kSuspectColour = "#e0007a";
constexpr const char* kStartColour = "#16a34a";
constexpr const char* kToolChangeColour = "#8b2fc9";
constexpr const char* kCannedColour = "#444444";
constexpr const char* kEndColour = "#d62828";
constexpr const char* kThreadColour = "#0f7a36";
constexpr const char* kCutColour = "#111111";
constexpr const char* kOriginColour = "#555555";

// Line widths and sizes in pixels; the drawing gets them in its own units.
constexpr double kFeedWidth = 1.6;
constexpr double kRapidWidth = 1.4;
constexpr double kLinkWidth = 0.8;
constexpr double kSuspectWidth = 2.4;
constexpr double kDash = 7.0, kGap = 4.0;
constexpr double kMarkerSize = 5.0;
constexpr double kOriginArm = 18.0;        // the origin's cross, reaching out of the markers
constexpr double kThreadLabelSize = 11.0;  // the start hole's number beside its marker

// What the legend can show.
enum class Legend {
  kFeed,
  kRapid,
  kUpperFeed,
  kUpperRapid,
  kLink,
  kSuspect,
  kStart,
  kToolChange,
  kThread,
  kCut,
  kCanned,
  kEnd,
  kOrigin,
  kCount
};
constexpr const char* kLegendLabels[] = {"feed",
                                         "rapid",
                                         "upper guide feed",
                                         "upper guide rapid",
                                         "guide pair",
                                         "suspect arc",
                                         "start",
                                         "tool change",
                                         "wire thread (start hole number)",
                                         "wire cut",
                                         "canned cycle",
                                         "end",
                                         "origin X0 Y0"};
static_assert(std::size(kLegendLabels) == static_cast<size_t>(Legend::kCount));

std::string Title(const std::vector<std::string>& comments, const std::string& what) {
  std::string text;
  for (const std::string& comment : comments) text += comment + "\n";
  return "<title>" + XmlEscape(text + what) + "</title>";
}

// The path data of a segment in the top view.
std::string SegmentData(const PathSegment& s) {
  std::string d = "M " + Point2(s.from);
  if (!s.arc) return d + " L " + Point2(s.to);
  if (s.plane == 0 && !s.suspect) {
    // The view is the arc's own plane, flipped so that Y is up: the sweep flag 1 turns
    // counter-clockwise, as the drawing's axes see it.
    const std::string r = Coord(s.startRadius);
    const std::string sweep = s.counterClockwise ? "1" : "0";
    if (s.fullCircle) {
      const PathPoint opposite = {2.0 * s.centre[0] - s.from[0], 2.0 * s.centre[1] - s.from[1],
                                  s.from[2]};
      return d + " A " + r + " " + r + " 0 0 " + sweep + " " + Point2(opposite) + " A " + r + " " +
             r + " 0 0 " + sweep + " " + Point2(s.to);
    }
    const std::string large = s.sweep > std::numbers::pi ? "1" : "0";
    return d + " A " + r + " " + r + " 0 " + large + " " + sweep + " " + Point2(s.to);
  }
  // Seen from above an arc of another plane is no circle, and an arc with two radii is none
  // at all: both go point by point.
  const auto steps = static_cast<int>(std::max(4.0, std::ceil(s.sweep / kArcStep)));
  for (int i = 1; i <= steps; ++i) d += " L " + Point2(PointAlong(s, double(i) / steps));
  return d;
}

std::string SegmentText(const PathSegment& s) {
  std::string what =
      "line " + std::to_string(s.line) + ": " + NciCodeName(s.code) + " to " + PointText(s.to);
  if (s.arc) {
    what += ", centre " + Human(s.centre[0]) + " " + Human(s.centre[1]);
    if (s.plane != 0) what += s.plane == 1 ? " in YZ" : " in XZ";
  }
  if (s.suspect) {
    what += "\nsuspect arc: radius " + Human(s.startRadius) + " to the start, " +
            Human(s.endRadius) + " to the end";
  }
  return what;
}

std::string MarkerText(const PathMarker& m) {
  switch (m.kind) {
    case MarkerKind::kStart:
      return "start at " + PointText(m.at);
    case MarkerKind::kToolChange:
      return "line " + std::to_string(m.line) + ": " + NciCodeName(m.code) + " (" +
             std::to_string(m.code) + "), wire at " + PointText(m.at);
    case MarkerKind::kThread:
      return "line " + std::to_string(m.line) + ": wire threaded at " + PointText(m.at);
    case MarkerKind::kCut:
      return "line " + std::to_string(m.line) + ": wire cut at " + PointText(m.at);
    case MarkerKind::kCanned:
      return "line " + std::to_string(m.line) + ": " + NciCodeName(m.code) + " at " +
             PointText(m.at);
    case MarkerKind::kEnd:
      return m.line == 0
                 ? "end of the toolpath (no end-of-program record) at " + PointText(m.at)
                 : "line " + std::to_string(m.line) + ": end of program at " + PointText(m.at);
  }
  return "";
}

// A marker's shape at (x, y), `r` the marker size in the units of the coordinates. Markers that
// stand on one point (the start, the first tool change, the thread, the cut and the end at a
// start hole, as a rule) nest: each kind has its own shape and size, from the start's ring
// outside to the thread's dot in the middle, so that every one of them shows.
std::string MarkerShape(MarkerKind kind, double x, double y, double r, const std::string& style) {
  const auto at = [](double px, double py) { return Coord(px) + " " + Coord(py); };
  switch (kind) {
    case MarkerKind::kStart:
      return "<circle " + style + " cx=\"" + Coord(x) + "\" cy=\"" + Coord(y) + "\" r=\"" +
             Sig(r * 2.6) + "\"";
    case MarkerKind::kToolChange:
      r *= 2.0;
      return "<path " + style + " d=\"M " + at(x, y + r) + " L " + at(x + r, y) + " L " +
             at(x, y - r) + " L " + at(x - r, y) + " Z\"";
    case MarkerKind::kEnd:
      r *= 0.9;
      return "<rect " + style + " x=\"" + Coord(x - r) + "\" y=\"" + Coord(y - r) + "\" width=\"" +
             Sig(2 * r) + "\" height=\"" + Sig(2 * r) + "\"";
    case MarkerKind::kCanned:  // an upright cross
      r *= 0.9;
      return "<path " + style + " d=\"M " + at(x - r, y) + " L " + at(x + r, y) + " M " +
             at(x, y + r) + " L " + at(x, y - r) + "\"";
    case MarkerKind::kCut:  // a slanted cross
      r *= 0.6;
      return "<path " + style + " d=\"M " + at(x - r, y - r) + " L " + at(x + r, y + r) + " M " +
             at(x - r, y + r) + " L " + at(x + r, y - r) + "\"";
    case MarkerKind::kThread:
      return "<circle " + style + " cx=\"" + Coord(x) + "\" cy=\"" + Coord(y) + "\" r=\"" +
             Sig(r * 0.55) + "\"";
  }
  return "";
}

const char* MarkerElement(MarkerKind kind) {
  switch (kind) {
    case MarkerKind::kStart:
    case MarkerKind::kThread:
      return "circle";
    case MarkerKind::kEnd:
      return "rect";
    default:
      return "path";
  }
}

// Larger shapes first, so that the smaller ones on the same point are drawn over them.
int MarkerDepth(MarkerKind kind) {
  switch (kind) {
    case MarkerKind::kStart:
      return 0;
    case MarkerKind::kToolChange:
      return 1;
    case MarkerKind::kEnd:
      return 2;
    case MarkerKind::kCanned:
      return 3;
    case MarkerKind::kCut:
      return 4;
    case MarkerKind::kThread:
      return 5;
  }
  return 0;
}

const char* MarkerClass(MarkerKind kind) {
  switch (kind) {
    case MarkerKind::kStart:
      return "start";
    case MarkerKind::kToolChange:
      return "toolchange";
    case MarkerKind::kThread:
      return "thread";
    case MarkerKind::kCut:
      return "cut";
    case MarkerKind::kCanned:
      return "canned";
    case MarkerKind::kEnd:
      return "end";
  }
  return "";
}

Legend LegendOf(MarkerKind kind) {
  switch (kind) {
    case MarkerKind::kStart:
      return Legend::kStart;
    case MarkerKind::kToolChange:
      return Legend::kToolChange;
    case MarkerKind::kThread:
      return Legend::kThread;
    case MarkerKind::kCut:
      return Legend::kCut;
    case MarkerKind::kCanned:
      return Legend::kCanned;
    case MarkerKind::kEnd:
      return Legend::kEnd;
  }
  return Legend::kEnd;
}

// The largest 1, 2 or 5 times a power of ten that is not above `most`.
double RoundScaleLength(double most) {
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double step : {5.0, 2.0}) {
    if (step * power <= most) return step * power;
  }
  return power;
}

// The legend's sample of an item, in pixels, at (x, y) the middle of its left end.
std::string LegendSample(Legend item, double x, double y) {
  const auto line = [&](const char* colour, double width, bool dashed) {
    std::string style =
        std::string("fill:none;stroke:") + colour + ";stroke-width:" + Num(width, 2);
    if (dashed) style += ";stroke-dasharray:" + Num(kDash, 2) + " " + Num(kGap, 2);
    return "<path style=\"" + style + "\" d=\"M " + Num(x, 2) + " " + Num(y, 2) + " h 24\"/>";
  };
  const auto marker = [&](MarkerKind kind, const char* colour, bool filled) {
    const std::string style = std::string("style=\"") +
                              (filled ? std::string("fill:") + colour + ";stroke:none"
                                      : std::string("fill:none;stroke:") + colour) +
                              ";stroke-width:" + (kind == MarkerKind::kStart ? "2" : "1.5") + "\"";
    // The start's ring and the tool change's diamond, outside the others on the picture, are
    // shown smaller in the legend's row.
    const double size = kind == MarkerKind::kStart        ? kMarkerSize * 0.6
                        : kind == MarkerKind::kToolChange ? kMarkerSize * 0.65
                                                          : kMarkerSize;
    // The shape is drawn in pixels, whose Y runs down; the shapes are symmetric.
    return MarkerShape(kind, x + 12, y, size, style) + "/>";
  };
  switch (item) {
    case Legend::kFeed:
      return line(kFeedColour, kFeedWidth, false);
    case Legend::kRapid:
      return line(kRapidColour, kRapidWidth, true);
    case Legend::kUpperFeed:
      return line(kUpperFeedColour, kFeedWidth, false);
    case Legend::kUpperRapid:
      return line(kUpperRapidColour, kRapidWidth, true);
    case Legend::kLink:
      return line(kLinkColour, kLinkWidth * 1.5, false);
    case Legend::kSuspect:
      return line(kSuspectColour, kSuspectWidth, false);
    case Legend::kStart:
      return marker(MarkerKind::kStart, kStartColour, false);
    case Legend::kToolChange:
      return marker(MarkerKind::kToolChange, kToolChangeColour, false);
    case Legend::kThread:
      return marker(MarkerKind::kThread, kThreadColour, true) + "<text x=\"" + Num(x + 17, 2) +
             "\" y=\"" + Num(y - 2, 2) + "\" font-size=\"" + Num(kThreadLabelSize, 2) +
             "\" fill=\"" + kThreadColour + "\">1</text>";
    case Legend::kCut:
      return marker(MarkerKind::kCut, kCutColour, false);
    case Legend::kCanned:
      return marker(MarkerKind::kCanned, kCannedColour, false);
    case Legend::kEnd:
      return marker(MarkerKind::kEnd, kEndColour, false);
    case Legend::kOrigin: {
      const std::string style =
          std::string("fill:none;stroke:") + kOriginColour + ";stroke-width:1";
      return "<path style=\"" + style + "\" d=\"M " + Num(x + 4, 2) + " " + Num(y, 2) + " h 16 M " +
             Num(x + 12, 2) + " " + Num(y - 8, 2) + " v 16\"/>";
    }
    case Legend::kCount:
      break;
  }
  return "";
}

std::string TextAt(double x, double y, const std::string& text, const char* anchor = "start") {
  return "<text x=\"" + Num(x, 2) + "\" y=\"" + Num(y, 2) + "\" text-anchor=\"" + anchor + "\">" +
         XmlEscape(text) + "</text>\n";
}

std::string SvgStart(double width, double height, std::string_view name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         Num(width, 0) + "\" height=\"" + Num(height, 0) + "\" viewBox=\"0 0 " + Num(width, 0) +
         " " + Num(height, 0) +
         "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\">\n"
         "<title>" +
         XmlEscape("Backplot of " + std::string(name)) +
         "</title>\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string NoMotionSvg(const Toolpath& path, std::string_view name) {
  constexpr double kWidth = 480.0, kHeight = 120.0;
  std::string svg = SvgStart(kWidth, kHeight, name);
  const std::string records =
      path.records == 0 ? "no records" : std::to_string(path.records) + " records";
  svg += "<g id=\"nomotion\">" + Title(path.unplacedComments, std::string(name)) + "\n";
  svg += TextAt(kWidth / 2, kHeight / 2 - 6, std::string(name) + ": no motion", "middle");
  svg += TextAt(kWidth / 2, kHeight / 2 + 14, "(" + records + ", no move to draw)", "middle");
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD
      ++i;
      continue;
    }
    switch (text[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string BackplotSvg(const Toolpath& path, std::string_view name) {
  if (!path.HasMotion()) return NoMotionSvg(path, name);

  PathExtents all = path.main.extents;
  all.Add(path.upper.extents);
  const double spanX = all.max[0] - all.min[0], spanY = all.max[1] - all.min[1];
  double scale = 1.0;  // pixels per drawing unit
  if (spanX > 0.0 || spanY > 0.0) {
    scale = std::min(spanX > 0.0 ? kDrawingWidth / spanX : HUGE_VAL,
                     spanY > 0.0 ? kDrawingHeight / spanY : HUGE_VAL);
  }
  const double unit = 1.0 / scale;  // one pixel in drawing units

  // Which legend items the picture has.
  bool shown[static_cast<size_t>(Legend::kCount)] = {};
  const auto show = [&](Legend item) { shown[static_cast<size_t>(item)] = true; };
  for (const PathSegment& s : path.segments) {
    const bool upper = s.guide == PathGuide::kUpper;
    show(s.rapid ? (upper ? Legend::kUpperRapid : Legend::kRapid)
                 : (upper ? Legend::kUpperFeed : Legend::kFeed));
    if (s.suspect) show(Legend::kSuspect);
  }
  // Guides one above the other: seen from above, nothing to join.
  const auto visible = [](const std::array<PathPoint, 2>& link) {
    return link[0][0] != link[1][0] || link[0][1] != link[1][1];
  };
  if (std::any_of(path.guideLinks.begin(), path.guideLinks.end(), visible)) show(Legend::kLink);
  for (const PathMarker& m : path.markers) show(LegendOf(m.kind));
  // The origin, when it lies in the drawing or within its margin.
  const double reach = kMargin / scale;
  const bool origin = all.min[0] - reach <= 0.0 && 0.0 <= all.max[0] + reach &&
                      all.min[1] - reach <= 0.0 && 0.0 <= all.max[1] + reach;
  if (origin) show(Legend::kOrigin);

  // The legend's rows below the drawing, then the size of the picture.
  const double drawnWidth = spanX * scale, drawnHeight = spanY * scale;
  const double width = std::max(drawnWidth + 2 * kMargin, kNarrowest);
  struct Placed {
    Legend item;
    double x;
    int row;
  };
  std::vector<Placed> legend;
  double x = kMargin;
  int row = 0;
  for (size_t i = 0; i < std::size(shown); ++i) {
    if (!shown[i]) continue;
    const double itemWidth = 24 + 6 + 6.6 * static_cast<double>(std::strlen(kLegendLabels[i])) + 18;
    if (x + itemWidth > width - kMargin && x > kMargin) {
      x = kMargin;
      ++row;
    }
    legend.push_back({static_cast<Legend>(i), x, row});
    x += itemWidth;
  }
  const double band = 2 * kRowHeight + (row + 1) * kRowHeight;
  const double height = drawnHeight + 2 * kMargin + band;

  std::string svg = SvgStart(width, height, name);
  const auto px = [&](double pixels) { return Sig(pixels * unit); };
  const std::string dash = px(kDash) + " " + px(kGap);
  svg += "<style>\n";
  svg +=
      std::string(".main.feed{stroke:") + kFeedColour + ";stroke-width:" + px(kFeedWidth) + "}\n";
  svg += std::string(".main.rapid{stroke:") + kRapidColour + ";stroke-width:" + px(kRapidWidth) +
         ";stroke-dasharray:" + dash + "}\n";
  svg += std::string(".upper.feed{stroke:") + kUpperFeedColour + ";stroke-width:" + px(kFeedWidth) +
         "}\n";
  svg += std::string(".upper.rapid{stroke:") + kUpperRapidColour +
         ";stroke-width:" + px(kRapidWidth) + ";stroke-dasharray:" + dash + "}\n";
  svg += std::string(".link{stroke:") + kLinkColour + ";stroke-width:" + px(kLinkWidth) + "}\n";
  svg += std::string(".main.suspect,.upper.suspect{stroke:") + kSuspectColour +
         ";stroke-width:" + px(kSuspectWidth) + ";stroke-dasharray:none}\n";
  svg +=
      std::string(".start{fill:none;stroke:") + kStartColour + ";stroke-width:" + px(2.0) + "}\n";
  svg += std::string(".toolchange{fill:none;stroke:") + kToolChangeColour +
         ";stroke-width:" + px(1.5) + "}\n";
  svg +=
      std::string(".canned{fill:none;stroke:") + kCannedColour + ";stroke-width:" + px(1.5) + "}\n";
  svg += std::string(".thread{fill:") + kThreadColour + ";stroke:none}\n";
  svg += std::string(".cut{fill:none;stroke:") + kCutColour + ";stroke-width:" + px(1.5) + "}\n";
  svg += std::string(".end{fill:none;stroke:") + kEndColour + ";stroke-width:" + px(1.5) + "}\n";
  svg +=
      std::string(".origin{fill:none;stroke:") + kOriginColour + ";stroke-width:" + px(0.8) + "}\n";
  svg += "</style>\n";

  // Drawing units to pixels: X to the right, Y up, the extents centred across the width.
  const double shiftX = (width - drawnWidth) / 2 - all.min[0] * scale;
  const double shiftY = kMargin + all.max[1] * scale;
  svg += "<g id=\"toolpath\" transform=\"matrix(" + Sig(scale) + " 0 0 " + Sig(-scale) + " " +
         Sig(shiftX) + " " + Sig(shiftY) +
         ")\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";

  if (origin) {
    const std::string arm = Coord(kOriginArm * unit), across = Coord(2 * kOriginArm * unit);
    svg += "<path id=\"origin\" class=\"origin\" d=\"M -" + arm + " 0 h " + across + " M 0 -" +
           arm + " v " + across + "\"><title>origin X0 Y0</title></path>\n";
  }
  svg += "<g id=\"links\">\n";
  for (const auto& link : path.guideLinks) {
    if (!visible(link)) continue;
    svg += "<path class=\"link\" d=\"M " + Point2(link[0]) + " L " + Point2(link[1]) + "\"/>\n";
  }
  svg += "</g>\n";
  for (const PathGuide guide : {PathGuide::kUpper, PathGuide::kMain}) {
    const char* guideClass = guide == PathGuide::kUpper ? "upper" : "main";
    svg += std::string("<g id=\"") + guideClass + "\">\n";
    for (const PathSegment& s : path.segments) {
      if (s.guide != guide) continue;
      svg += std::string("<path class=\"") + guideClass + (s.rapid ? " rapid" : " feed") +
             (s.suspect ? " suspect" : "") + "\" d=\"" + SegmentData(s) + "\">" +
             Title(s.comments, SegmentText(s)) + "</path>\n";
    }
    svg += "</g>\n";
  }
  std::vector<const PathMarker*> drawn;
  for (const PathMarker& m : path.markers) drawn.push_back(&m);
  std::stable_sort(drawn.begin(), drawn.end(), [](const PathMarker* a, const PathMarker* b) {
    return MarkerDepth(a->kind) < MarkerDepth(b->kind);
  });
  svg += "<g id=\"markers\">\n";
  for (const PathMarker* m : drawn) {
    const std::string style = std::string("class=\"") + MarkerClass(m->kind) + "\"";
    svg += MarkerShape(m->kind, m->at[0], m->at[1], kMarkerSize * unit, style) + ">" +
           Title(m->comments, MarkerText(*m)) + "</" + MarkerElement(m->kind) + ">\n";
  }
  svg += "</g>\n</g>\n";

  // The start holes by number, in pixels above and right of their marker: the threads on one
  // point (within a pixel) share one label, "1, 3".
  struct Label {
    double x, y;
    std::string text;
  };
  std::vector<Label> labels;
  size_t threads = 0;
  for (const PathMarker& m : path.markers) {
    if (m.kind != MarkerKind::kThread) continue;
    const double lx = m.at[0] * scale + shiftX, ly = shiftY - m.at[1] * scale;
    const std::string number = std::to_string(++threads);
    const auto same = std::find_if(labels.begin(), labels.end(), [&](const Label& l) {
      return std::hypot(l.x - lx, l.y - ly) <= 1.0;
    });
    if (same != labels.end()) {
      same->text += ", " + number;
    } else {
      labels.push_back({lx, ly, number});
    }
  }
  if (!labels.empty()) {
    svg += std::string("<g id=\"startholes\" font-size=\"") + Num(kThreadLabelSize, 2) +
           "\" fill=\"" + kThreadColour + "\">\n";
    for (const Label& l : labels) {
      svg += TextAt(l.x + kMarkerSize * 2.4, l.y - kMarkerSize * 2.4, l.text);
    }
    svg += "</g>\n";
  }

  // The scale bar and the file's name, then the legend, in pixels.
  const double barTop = height - band + kRowHeight;
  const double barLength = RoundScaleLength(0.25 * (width - 2 * kMargin) * unit);
  const double barPixels = barLength * scale;
  svg += "<g id=\"scale\">\n";
  svg += "<path style=\"fill:none;stroke:#222222;stroke-width:1.5\" d=\"M " + Num(kMargin, 2) +
         " " + Num(barTop - 4, 2) + " v 8 M " + Num(kMargin, 2) + " " + Num(barTop, 2) + " h " +
         Num(barPixels, 2) + " M " + Num(kMargin + barPixels, 2) + " " + Num(barTop - 4, 2) +
         " v 8\"/>\n";
  svg += TextAt(kMargin + barPixels + 8, barTop + 4, Human(barLength) + " (drawing units)");
  svg += TextAt(width - kMargin, barTop + 4, std::string(name), "end");
  svg += "</g>\n<g id=\"legend\">\n";
  for (const Placed& item : legend) {
    const double y = barTop + (item.row + 1) * kRowHeight;
    svg += LegendSample(item.item, item.x, y) + "\n";
    svg += TextAt(item.x + 30, y + 4, kLegendLabels[static_cast<size_t>(item.item)]);
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

// ---- The summary ----

namespace {

std::string Extents(const PathExtents& e) {
  if (e.empty) return "none";
  return "X " + Human(e.min[0]) + " to " + Human(e.max[0]) + ", Y " + Human(e.min[1]) + " to " +
         Human(e.max[1]) + ", Z " + Human(e.min[2]) + " to " + Human(e.max[2]);
}

std::string Moves(size_t n) {
  return std::to_string(n) + (n == 1 ? " move" : " moves");
}

void Line(std::string& out, const char* label, const std::string& value) {
  char text[64];
  std::snprintf(text, sizeof text, "  %-15s", label);
  out += text + value + "\n";
}

std::string Duration(double minutes) {
  const auto seconds = static_cast<long long>(std::llround(minutes * 60.0));
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace

bool MayBeIncomplete(const Toolpath& path) {
  return path.recordsByCode.count(kNciEndOfFile) == 0;
}

std::string RunSummary(const Toolpath& path, std::string_view name) {
  std::string out(name);
  constexpr const char* kIncomplete = "none: the file may be incomplete";
  if (path.records == 0) {
    out += ": no records\n";
    Line(out, "end of program", kIncomplete);
    return out;
  }
  out += ": " + std::to_string(path.records) + (path.records == 1 ? " record\n" : " records\n");
  for (const auto& [code, count] : path.recordsByCode) {
    char text[96];
    std::snprintf(text, sizeof text, "  %7zu  %-5d %s\n", count, static_cast<int>(code),
                  NciCodeName(code));
    out += text;
  }
  const auto guide = [&](const char* title, const GuideTotals& totals) {
    out += std::string(title) + ": " + Moves(totals.records) + "\n";
    if (totals.records == 0) return;
    Line(out, "feed length", Human(totals.feedLength));
    Line(out, "rapid length", Human(totals.rapidLength));
    Line(out, "extents", Extents(totals.extents));
  };
  guide("main path and lower guide", path.main);
  if (path.upper.records > 0) guide("upper guide", path.upper);
  out += "totals\n";
  Line(out, "tool changes", std::to_string(path.toolChanges));
  Line(out, "wire threads", std::to_string(path.threads));
  Line(out, "wire cuts", std::to_string(path.cuts));
  Line(out, "comments", std::to_string(path.comments));
  std::string suspect = std::to_string(path.suspectArcLines.size());
  if (!path.suspectArcLines.empty()) {
    constexpr size_t kListed = 10;
    suspect += path.suspectArcLines.size() == 1 ? " (line" : " (lines";
    for (size_t i = 0; i < path.suspectArcLines.size() && i < kListed; ++i) {
      suspect += (i == 0 ? " " : ", ") + std::to_string(path.suspectArcLines[i]);
    }
    suspect += path.suspectArcLines.size() > kListed ? ", ...)" : ")";
    suspect += ": radius to start and to end differ";
  }
  Line(out, "suspect arcs", suspect);
  if (path.arcsWithoutPlane > 0) {
    Line(out, "arcs not drawn",
         std::to_string(path.arcsWithoutPlane) + " (no plane, no coordinates)");
  }
  std::string time;
  if (path.timedFeedMoves == 0) {
    time = path.feedMovesWithoutFeed == 0 ? "none: no feed moves" : "none: no feed given";
  } else {
    time = Human(path.cuttingMinutes) + " min at the programmed feed (" +
           Duration(path.cuttingMinutes) + ")";
    if (path.feedMovesWithoutFeed > 0) {
      time += "; " + Moves(path.feedMovesWithoutFeed) + " without a feed not counted";
    }
  }
  Line(out, "cutting time", time);
  if (MayBeIncomplete(path)) Line(out, "end of program", kIncomplete);
  return out;
}

// ---- Files ----

namespace {

bool ReadToolpath(const std::string& nciPath, Toolpath& path, std::string& error) {
  const NciReadResult read = ReadNciFile(nciPath);
  if (!read.ok()) {
    error = nciPath + (read.errorLine > 0 ? ":" + std::to_string(read.errorLine) : "") + ": " +
            read.error;
    return false;
  }
  path = BuildToolpath(read.records);
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

void WarnWhenIncomplete(const std::string& nciPath, const Toolpath& path, std::string* warning) {
  if (warning == nullptr) return;
  warning->clear();
  if (MayBeIncomplete(path)) {
    *warning = nciPath + ": no end-of-program record (" + std::to_string(kNciEndOfFile) +
               "): the file may be incomplete";
  }
}

}  // namespace

bool PlotNciFile(const std::string& nciPath, const std::string& svgPath, std::string& error,
                 std::string* warning) {
  Toolpath path;
  if (!ReadToolpath(nciPath, path, error)) return false;
  WarnWhenIncomplete(nciPath, path, warning);
  return WriteWholeFile(svgPath, BackplotSvg(path, BaseName(nciPath)), error);
}

bool SummarizeNciFile(const std::string& nciPath, std::string& summary, std::string& error,
                      std::string* warning) {
  Toolpath path;
  if (!ReadToolpath(nciPath, path, error)) return false;
  WarnWhenIncomplete(nciPath, path, warning);
  summary = RunSummary(path, nciPath);
  return true;
}

bool ReadNciToolpath(const std::string& nciPath, Toolpath& path, std::string& error,
                     std::string* warning) {
  if (!ReadToolpath(nciPath, path, error)) return false;
  WarnWhenIncomplete(nciPath, path, warning);
  return true;
}

}  // namespace wirerev
