// The backplot picture and the run summary. The picture's drawing group carries the toolpath in
// drawing units, flipped so that Y is up: path data holds the file's own coordinates, and every
// line width and marker size is set in drawing units from the scale, so the picture looks the
// same whatever the size of the part.
#include "nci/backplot.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/whole_file.h"
#include "nci/toolpath_stream.h"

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

std::string Title(const std::vector<std::string>& comments, const std::string& what,
                  size_t moreComments = 0) {
  std::string text;
  for (const std::string& comment : comments) text += comment + "\n";
  if (moreComments > 0) text += "(" + std::to_string(moreComments) + " more comments)\n";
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

std::string NoMotionSvg(const ToolpathTotals& path, std::string_view name) {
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

namespace {

// Guides one above the other: seen from above, nothing to join.
bool Visible(const std::array<PathPoint, 2>& link) {
  return link[0][0] != link[1][0] || link[0][1] != link[1][1];
}

// The legend items a toolpath shows, found in a first run through it.
struct Survey : ToolpathSink {
  bool shown[static_cast<size_t>(Legend::kCount)] = {};

  void Show(Legend item) { shown[static_cast<size_t>(item)] = true; }
  void Segment(PathSegment&& s) override {
    const bool upper = s.guide == PathGuide::kUpper;
    Show(s.rapid ? (upper ? Legend::kUpperRapid : Legend::kRapid)
                 : (upper ? Legend::kUpperFeed : Legend::kFeed));
    if (s.suspect) Show(Legend::kSuspect);
  }
  void Marker(PathMarker&& m) override { Show(LegendOf(m.kind)); }
  void Link(const std::array<PathPoint, 2>& link) override {
    if (Visible(link)) Show(Legend::kLink);
  }
};

// Where the drawing goes in the picture, from the toolpath's extents.
struct Frame {
  PathExtents all;
  double scale = 1.0;  // pixels per drawing unit
  double unit = 1.0;   // one pixel in drawing units
  double width = 0.0, drawnWidth = 0.0, drawnHeight = 0.0;
  double shiftX = 0.0, shiftY = 0.0;
  bool origin = false;

  explicit Frame(const ToolpathTotals& path) {
    all = path.main.extents;
    all.Add(path.upper.extents);
    const double spanX = all.max[0] - all.min[0], spanY = all.max[1] - all.min[1];
    if (spanX > 0.0 || spanY > 0.0) {
      scale = std::min(spanX > 0.0 ? kDrawingWidth / spanX : HUGE_VAL,
                       spanY > 0.0 ? kDrawingHeight / spanY : HUGE_VAL);
    }
    unit = 1.0 / scale;
    // The origin, when it lies in the drawing or within its margin.
    const double reach = kMargin / scale;
    origin = all.min[0] - reach <= 0.0 && 0.0 <= all.max[0] + reach && all.min[1] - reach <= 0.0 &&
             0.0 <= all.max[1] + reach;
    drawnWidth = spanX * scale;
    drawnHeight = spanY * scale;
    width = std::max(drawnWidth + 2 * kMargin, kNarrowest);
    // Drawing units to pixels: X to the right, Y up, the extents centred across the width.
    shiftX = (width - drawnWidth) / 2 - all.min[0] * scale;
    shiftY = kMargin + all.max[1] * scale;
  }

  double PixelX(double x) const { return x * scale + shiftX; }
  double PixelY(double y) const { return shiftY - y * scale; }
};

// A toolpath with more markers than this is dense: markers of one kind that would cover each
// other are drawn once, and start hole numbers only where there is room for them.
constexpr size_t kMarkersInFull = 1000;
constexpr double kMarkerCell = kMarkerSize;  // pixels: one marker of a kind in each cell
// In a dense picture a start hole's number has a cell of its own, and the threads on its point
// after the first show as "...".
constexpr double kLabelCellWidth = 64.0, kLabelCellHeight = 16.0;
constexpr size_t kRunsPerElement = 256;  // merged runs in one path element

// What simplifying left out, for the line that says so.
struct Simplified {
  size_t mergedMoves = 0;   // moves in runs within one pixel
  size_t mergedRuns = 0;    // the lines they were drawn as
  size_t coveredMoves = 0;  // moves on pixels drawn already in their kind
  size_t linksLeftOut = 0;
  size_t markersLeftOut = 0;
  size_t labelsLeftOut = 0;
};

struct Box {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  void Add(const PathPoint& p) {
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
  }
  void Add(const Box& b) {
    minX = std::min(minX, b.minX);
    maxX = std::max(maxX, b.maxX);
    minY = std::min(minY, b.minY);
    maxY = std::max(maxY, b.maxY);
  }
};

// A move as seen from above; an arc by points along it, close enough to say whether it falls
// within a pixel.
Box BoxOf(const PathSegment& s) {
  Box box;
  box.Add(s.from);
  box.Add(s.to);
  if (s.arc) {
    for (int i = 1; i < 8; ++i) box.Add(PointAlong(s, i / 8.0));
  }
  return box;
}

// The cell of `v` in cells of `size`, from 0 to `last`: whatever `v` is (a toolpath at the ends
// of the range of numbers gives a picture of no size, or of none at all).
constexpr size_t kMostCells = 1 << 16;
size_t CellOf(double v, double size, size_t last) {
  const double c = std::floor(v / size);
  if (!(c > 0.0)) return 0;
  return c >= static_cast<double>(last) ? last : static_cast<size_t>(c);
}

// A toolpath with more moves than this has many: a move whose every pixel is drawn already by
// moves of its kind (a contour cut again, a skim cut) is left out.
constexpr size_t kMovesInFull = 20000;

// The pixels drawn, a bit each, for each kind of line: the main path's and the upper guide's
// feed moves, rapids and suspect arcs, and the guide pairs.
class Coverage {
 public:
  static constexpr size_t kKinds = 7;
  static constexpr size_t kLinks = 6;
  static size_t KindOf(PathGuide guide, bool rapid, bool suspect) {
    return (guide == PathGuide::kUpper ? 3 : 0) + (suspect ? 2 : rapid ? 1 : 0);
  }

  Coverage(const Frame& frame, double height) : frame_(frame) {
    across_ = CellOf(frame.width, 1.0, kMostCells) + 1;
    down_ = CellOf(height, 1.0, kMostCells) + 1;
    for (std::vector<bool>& bits : bits_) bits.assign(across_ * down_, false);
  }

  // Marks the pixels of the line through `points` (drawing units) in `kind`; false when every
  // one of them was marked before.
  bool Mark(size_t kind, const std::vector<PathPoint>& points) {
    constexpr size_t kMostSteps = 4096;  // a chord across the whole picture, at half a pixel
    std::vector<bool>& bits = bits_[kind];
    bool fresh = false;
    const auto mark = [&](double x, double y) {
      const size_t cell = CellOf(frame_.PixelY(y), 1.0, down_ - 1) * across_ +
                          CellOf(frame_.PixelX(x), 1.0, across_ - 1);
      if (!bits[cell]) {
        bits[cell] = true;
        fresh = true;
      }
    };
    mark(points[0][0], points[0][1]);
    for (size_t i = 1; i < points.size(); ++i) {
      const PathPoint& a = points[i - 1];
      const PathPoint& b = points[i];
      const double pixels = std::hypot(b[0] - a[0], b[1] - a[1]) * frame_.scale;
      const size_t steps =
          pixels < 0.5 ? 1 : std::min(kMostSteps, static_cast<size_t>(std::ceil(pixels * 2.0)));
      for (size_t k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(steps);
        mark(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
      }
    }
    return fresh;
  }

  // Whether a move of `kind` with the same pixels at its ends (and for an arc, its centre and
  // direction) was seen before: the same move again, as a contour cut once more gives it, found
  // without walking its pixels. A table of fixed size: a move it has forgotten is walked.
  bool SeenBefore(size_t kind, const PathSegment& s) {
    const auto pixel = [&](double x, double y) {
      return uint64_t{CellOf(frame_.PixelX(x), 1.0, kMostCells)} << 16 |
             CellOf(frame_.PixelY(y), 1.0, kMostCells);
    };
    uint64_t key = kind;
    const auto mix = [&key](uint64_t v) { key = (key ^ v) * 0x100000001b3ull; };
    mix(pixel(s.from[0], s.from[1]));
    mix(pixel(s.to[0], s.to[1]));
    if (s.arc) {
      mix(pixel(s.plane == 0 ? s.centre[0] : s.from[0], s.plane == 0 ? s.centre[1] : s.from[1]));
      mix(static_cast<uint64_t>(s.plane) << 1 | (s.counterClockwise ? 1 : 0));
      mix(static_cast<uint64_t>(s.sweep * 1e6));
    }
    key |= 1;  // never the empty slot's 0
    uint64_t& slot = seen_[key % seen_.size()];
    if (slot == key) return true;
    slot = key;
    return false;
  }

  // The points a move passes seen from above, close enough for its pixels.
  std::vector<PathPoint> PointsOf(const PathSegment& s) const {
    if (!s.arc) return {s.from, s.to};
    const double reach = s.sweep * std::max(s.startRadius, s.endRadius) * frame_.scale;
    const size_t steps = std::clamp<size_t>(
        reach > 4.0 && reach < 4096.0 ? static_cast<size_t>(reach / 4.0) : 1, 8, 1024);
    std::vector<PathPoint> points;
    for (size_t k = 0; k <= steps; ++k) {
      points.push_back(PointAlong(s, static_cast<double>(k) / static_cast<double>(steps)));
    }
    return points;
  }

 private:
  const Frame& frame_;
  size_t across_ = 1, down_ = 1;
  std::vector<bool> bits_[kKinds];
  std::vector<uint64_t> seen_ = std::vector<uint64_t>(size_t{1} << 16, 0);
};

// The moves of one guide, in order: a move is drawn as it is unless it and the moves next to it
// all fall within one pixel of the picture; such a run is drawn as one line from its start to
// its end (a dot when it comes back). Runs next to each other of one kind share a path element.
class RunMerger {
 public:
  RunMerger(const Frame& frame, PathGuide guide, Spool& out, Simplified& simplified,
            Coverage* coverage)
      : frame_(frame),
        guide_(guide),
        guideClass_(guide == PathGuide::kUpper ? "upper" : "main"),
        out_(out),
        simplified_(simplified),
        coverage_(coverage) {}

  void Add(PathSegment&& s) {
    const Box box = BoxOf(s);
    if (count_ > 0) {
      Box joined = box_;
      joined.Add(box);
      if ((joined.maxX - joined.minX) * frame_.scale <= 1.0 &&
          (joined.maxY - joined.minY) * frame_.scale <= 1.0) {
        box_ = joined;
        ++count_;
        end_ = s.to;
        lastLine_ = s.line;
        feed_ = feed_ || !s.rapid;
        suspect_ = suspect_ || s.suspect;
        return;
      }
      Flush();
    }
    count_ = 1;
    box_ = box;
    start_ = s.from;
    end_ = s.to;
    firstLine_ = lastLine_ = s.line;
    feed_ = !s.rapid;
    suspect_ = s.suspect;
    first_ = std::move(s);
  }

  void Finish() {
    Flush();
    CloseElement();
  }

 private:
  void Flush() {
    if (count_ == 0) return;
    if (coverage_ != nullptr) {
      const bool rapid = count_ == 1 ? first_.rapid : !feed_;
      const size_t kind = Coverage::KindOf(guide_, rapid, suspect_);
      const bool covered = count_ == 1 ? coverage_->SeenBefore(kind, first_) ||
                                             !coverage_->Mark(kind, coverage_->PointsOf(first_))
                                       : !coverage_->Mark(kind, {start_, end_});
      if (covered) {
        simplified_.coveredMoves += count_;
        count_ = 0;
        first_ = {};
        return;
      }
    }
    if (count_ == 1) {
      CloseElement();
      const PathSegment& s = first_;
      out_.Put(std::string("<path class=\"") + guideClass_ + (s.rapid ? " rapid" : " feed") +
               (s.suspect ? " suspect" : "") + "\" d=\"" + SegmentData(s) + "\">" +
               Title(s.comments, SegmentText(s), s.moreComments) + "</path>\n");
    } else {
      const char* kind = suspect_ ? " feed suspect" : feed_ ? " feed" : " rapid";
      if (runs_ > 0 && (kind != elementKind_ || runs_ == kRunsPerElement)) CloseElement();
      if (runs_ == 0) {
        elementKind_ = kind;
        elementFirstLine_ = firstLine_;
      }
      // A run that goes on from where the last one ended continues its line.
      if (runs_ == 0 || start_ != elementEnd_) data_ += " M " + Point2(start_);
      data_ += " L " + Point2(end_);
      elementEnd_ = end_;
      ++runs_;
      elementMoves_ += count_;
      elementLastLine_ = lastLine_;
      simplified_.mergedMoves += count_;
      ++simplified_.mergedRuns;
    }
    count_ = 0;
    first_ = {};
  }

  void CloseElement() {
    if (runs_ == 0) return;
    out_.Put(std::string("<path class=\"") + guideClass_ + elementKind_ + "\" d=\"" +
             data_.substr(1) + "\"><title>lines " + std::to_string(elementFirstLine_) + " to " +
             std::to_string(elementLastLine_) + ": " + std::to_string(elementMoves_) +
             " moves, each run of them within one pixel drawn as one line</title></path>\n");
    data_.clear();
    runs_ = 0;
    elementMoves_ = 0;
  }

  const Frame& frame_;
  PathGuide guide_;
  const char* guideClass_;
  Spool& out_;
  Simplified& simplified_;
  Coverage* coverage_;  // null: every move drawn
  // The open run.
  size_t count_ = 0;
  PathSegment first_;  // its first move, drawn as it is when no other joins it
  Box box_;
  PathPoint start_{}, end_{};
  size_t firstLine_ = 0, lastLine_ = 0;
  bool feed_ = false, suspect_ = false;
  // The path element of merged runs being filled.
  std::string data_;
  const char* elementKind_ = "";
  size_t runs_ = 0, elementMoves_ = 0, elementFirstLine_ = 0, elementLastLine_ = 0;
  PathPoint elementEnd_{};
};

// The start hole numbers, in pixels above and right of their marker: the threads on one point
// (within a pixel) share one label, "1, 3".
struct Label {
  double x, y;
  std::string text;
  size_t numbers = 1;
};

// The second run through the toolpath: every group of the picture drawn into its spool.
class Painter : public ToolpathSink {
 public:
  // `dense`: many markers; `manyMoves`: many moves.
  Painter(const Frame& frame, bool dense, bool manyMoves, double pictureHeight)
      : frame_(frame),
        dense_(dense),
        coverage_(manyMoves ? std::make_unique<Coverage>(frame, pictureHeight) : nullptr),
        upper_(frame, PathGuide::kUpper, guides_[0], simplified_, coverage_.get()),
        main_(frame, PathGuide::kMain, guides_[1], simplified_, coverage_.get()) {
    if (dense_) {
      cellsAcross_ = CellOf(frame.width, kMarkerCell, kMostCells) + 1;
      cells_.assign(cellsAcross_ * (CellOf(pictureHeight, kMarkerCell, kMostCells) + 1), 0);
    }
  }

  Spool links_, guides_[2];  // upper, main
  Spool markers_[6];         // by depth: larger shapes first
  std::vector<Label> labels_;
  Simplified simplified_;

  void Segment(PathSegment&& s) override {
    (s.guide == PathGuide::kUpper ? upper_ : main_).Add(std::move(s));
  }

  void Link(const std::array<PathPoint, 2>& link) override {
    if (!Visible(link)) return;
    // A link within a pixel at both ends of the last one drawn adds nothing to see.
    const auto near = [&](const PathPoint& a, const PathPoint& b) {
      return std::fabs(a[0] - b[0]) * frame_.scale <= 1.0 &&
             std::fabs(a[1] - b[1]) * frame_.scale <= 1.0;
    };
    if ((lastLink_ && near(link[0], (*lastLink_)[0]) && near(link[1], (*lastLink_)[1])) ||
        (coverage_ && !coverage_->Mark(Coverage::kLinks, {link[0], link[1]}))) {
      ++simplified_.linksLeftOut;
      return;
    }
    lastLink_ = link;
    links_.Put("<path class=\"link\" d=\"M " + Point2(link[0]) + " L " + Point2(link[1]) +
               "\"/>\n");
  }

  void Marker(PathMarker&& m) override {
    const double x = frame_.PixelX(m.at[0]), y = frame_.PixelY(m.at[1]);
    if (m.kind == MarkerKind::kThread) Number(x, y, std::to_string(++threads_));
    if (dense_ && Covered(m.kind, x, y)) {
      ++simplified_.markersLeftOut;
      return;
    }
    const std::string style = std::string("class=\"") + MarkerClass(m.kind) + "\"";
    markers_[MarkerDepth(m.kind)].Put(
        MarkerShape(m.kind, m.at[0], m.at[1], kMarkerSize * frame_.unit, style) + ">" +
        Title(m.comments, MarkerText(m), m.moreComments) + "</" + MarkerElement(m.kind) + ">\n");
  }

  void Finish() {
    upper_.Finish();
    main_.Finish();
  }

 private:
  // Whether a marker of `kind` is drawn already in the cell of (x, y); marks it drawn.
  bool Covered(MarkerKind kind, double x, double y) {
    const size_t rows = cells_.size() / cellsAcross_;
    uint8_t& bits = cells_[CellOf(y, kMarkerCell, rows - 1) * cellsAcross_ +
                           CellOf(x, kMarkerCell, cellsAcross_ - 1)];
    const auto bit = static_cast<uint8_t>(1u << MarkerDepth(kind));
    if ((bits & bit) != 0) return true;
    bits |= bit;
    return false;
  }

  void Number(double x, double y, const std::string& number) {
    const auto same = [&](const Label& l) { return std::hypot(l.x - x, l.y - y) <= 1.0; };
    if (!dense_) {
      const auto found = std::find_if(labels_.begin(), labels_.end(), same);
      if (found != labels_.end()) {
        found->text += ", " + number;
      } else {
        labels_.push_back({x, y, number});
      }
      return;
    }
    // One label to a cell, that they do not cover each other.
    const uint64_t key = uint64_t{CellOf(y, kLabelCellHeight, kMostCells)} << 32 |
                         CellOf(x, kLabelCellWidth, kMostCells);
    const auto [at, added] = labelCells_.try_emplace(key, labels_.size());
    if (added) {
      labels_.push_back({x, y, number});
      return;
    }
    Label& label = labels_[at->second];
    if (!same(label)) {
      ++simplified_.labelsLeftOut;
      return;
    }
    if (label.numbers++ == 1) label.text += ", ...";
  }

  const Frame& frame_;
  bool dense_;
  std::unique_ptr<Coverage> coverage_;
  RunMerger upper_, main_;
  std::optional<std::array<PathPoint, 2>> lastLink_;
  size_t threads_ = 0;
  size_t cellsAcross_ = 0;
  std::vector<uint8_t> cells_;  // a bit for each marker kind drawn in the cell
  std::unordered_map<uint64_t, size_t> labelCells_;
};

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines that say what a simplified picture leaves out.
std::vector<std::string> SimplifiedText(const Simplified& s) {
  std::vector<std::string> parts;
  if (s.mergedMoves > 0) {
    parts.push_back(Count(s.mergedMoves, "move", "moves") + " within one pixel drawn as " +
                    Count(s.mergedRuns, "line", "lines"));
  }
  if (s.coveredMoves > 0) {
    parts.push_back(Count(s.coveredMoves, "move", "moves") +
                    " over pixels drawn already in their kind left out");
  }
  if (s.linksLeftOut > 0)
    parts.push_back(Count(s.linksLeftOut, "guide pair", "guide pairs") +
                    " within a pixel of the last or over drawn pixels left out");
  if (s.markersLeftOut > 0) {
    parts.push_back(Count(s.markersLeftOut, "marker", "markers") +
                    " on top of one of their kind left out");
  }
  if (s.labelsLeftOut > 0) {
    parts.push_back(Count(s.labelsLeftOut, "start hole number", "start hole numbers") +
                    " left out for room");
  }
  if (!parts.empty()) parts[0] = "simplified: " + parts[0];
  return parts;
}

bool DrawBackplot(const ToolpathSource& source, std::string_view name, TextSink& out,
                  std::string& error) {
  Survey survey;
  ToolpathTotals path;
  if (!source(&survey, path, error)) return false;
  if (!path.HasMotion()) {
    out.Put(NoMotionSvg(path, name));
    return true;
  }
  const Frame frame(path);
  bool* shown = survey.shown;
  if (frame.origin) shown[static_cast<size_t>(Legend::kOrigin)] = true;

  // The legend's rows below the drawing, then the size of the picture.
  struct Placed {
    Legend item;
    double x;
    int row;
  };
  std::vector<Placed> legend;
  double x = kMargin;
  int row = 0;
  for (size_t i = 0; i < static_cast<size_t>(Legend::kCount); ++i) {
    if (!shown[i]) continue;
    const double itemWidth = 24 + 6 + 6.6 * static_cast<double>(std::strlen(kLegendLabels[i])) + 18;
    if (x + itemWidth > frame.width - kMargin && x > kMargin) {
      x = kMargin;
      ++row;
    }
    legend.push_back({static_cast<Legend>(i), x, row});
    x += itemWidth;
  }
  const double width = frame.width;
  const double drawingHeight = frame.drawnHeight + 2 * kMargin;

  Painter painter(frame, path.markers > kMarkersInFull, path.segments > kMovesInFull,
                  drawingHeight);
  ToolpathTotals again;
  if (!source(&painter, again, error)) return false;
  painter.Finish();
  const std::vector<std::string> simplified = SimplifiedText(painter.simplified_);
  const double band =
      2 * kRowHeight + static_cast<double>(row + 1 + simplified.size()) * kRowHeight;
  const double height = drawingHeight + band;

  std::string svg = SvgStart(width, height, name);
  const auto px = [&](double pixels) { return Sig(pixels * frame.unit); };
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
  svg += "<g id=\"toolpath\" transform=\"matrix(" + Sig(frame.scale) + " 0 0 " + Sig(-frame.scale) +
         " " + Sig(frame.shiftX) + " " + Sig(frame.shiftY) +
         ")\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
  if (frame.origin) {
    const std::string arm = Coord(kOriginArm * frame.unit),
                      across = Coord(2 * kOriginArm * frame.unit);
    svg += "<path id=\"origin\" class=\"origin\" d=\"M -" + arm + " 0 h " + across + " M 0 -" +
           arm + " v " + across + "\"><title>origin X0 Y0</title></path>\n";
  }
  svg += "<g id=\"links\">\n";
  out.Put(svg);
  if (!painter.links_.CopyTo(out, error)) return false;
  out.Put("</g>\n");
  for (const size_t guide : {0, 1}) {
    out.Put(guide == 0 ? "<g id=\"upper\">\n" : "<g id=\"main\">\n");
    if (!painter.guides_[guide].CopyTo(out, error)) return false;
    out.Put("</g>\n");
  }
  out.Put("<g id=\"markers\">\n");
  for (Spool& markers : painter.markers_) {
    if (!markers.CopyTo(out, error)) return false;
  }
  svg = "</g>\n</g>\n";

  if (!painter.labels_.empty()) {
    svg += std::string("<g id=\"startholes\" font-size=\"") + Num(kThreadLabelSize, 2) +
           "\" fill=\"" + kThreadColour + "\">\n";
    for (const Label& l : painter.labels_) {
      svg += TextAt(l.x + kMarkerSize * 2.4, l.y - kMarkerSize * 2.4, l.text);
      if (svg.size() > Spool::kSpoolInMemory) out.Put(std::exchange(svg, {}));
    }
    svg += "</g>\n";
  }

  // The scale bar and the file's name, then the legend, in pixels.
  const double barTop = height - band + kRowHeight;
  const double barLength = RoundScaleLength(0.25 * (width - 2 * kMargin) * frame.unit);
  const double barPixels = barLength * frame.scale;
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
  svg += "</g>\n";
  if (!simplified.empty()) {
    svg += "<g id=\"simplified\">\n";
    for (size_t i = 0; i < simplified.size(); ++i) {
      svg += TextAt(kMargin, barTop + static_cast<double>(row + 2 + i) * kRowHeight + 4,
                    simplified[i]);
    }
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  out.Put(svg);
  return true;
}

}  // namespace

std::string BackplotSvg(const Toolpath& path, std::string_view name) {
  StringSink out;
  std::string error;
  if (!DrawBackplot(MemorySource(path), name, out, error)) return {};
  return std::move(out.text());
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
  // Beyond a hundred million hours (a feed near 0) the hours are not worth their digits.
  if (!(minutes * 60.0 < 3.6e11)) return "over 100000000 hours";
  const auto seconds = static_cast<long long>(std::llround(minutes * 60.0));
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace

bool MayBeIncomplete(const ToolpathTotals& path) {
  return path.recordsByCode.count(kNciEndOfFile) == 0;
}

std::string RunSummary(const ToolpathTotals& path, std::string_view name) {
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
  std::string suspect = std::to_string(path.suspectArcs);
  if (path.suspectArcs > 0) {
    suspect += path.suspectArcs == 1 ? " (line" : " (lines";
    for (size_t i = 0; i < path.suspectArcLines.size() && i < kListedSuspectArcs; ++i) {
      suspect += (i == 0 ? " " : ", ") + std::to_string(path.suspectArcLines[i]);
    }
    suspect += path.suspectArcs > kListedSuspectArcs ? ", ...)" : ")";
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

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WarnWhenIncomplete(const std::string& nciPath, const ToolpathTotals& path,
                        std::string* warning) {
  if (warning == nullptr) return;
  warning->clear();
  if (MayBeIncomplete(path)) {
    *warning = nciPath + ": no end-of-program record (" + std::to_string(kNciEndOfFile) +
               "): the file may be incomplete";
  }
}

// A file written piece by piece.
class FileSink : public TextSink {
 public:
  explicit FileSink(WholeFileWriter& writer) : writer_(writer) {}
  void Put(std::string_view text) override { writer_.Write(text); }

 private:
  WholeFileWriter& writer_;
};

}  // namespace

bool WriteNciDrawing(const std::string& nciPath, const std::string& outPath, const NciDrawer& draw,
                     std::string& error, std::string* warning) {
  // The first run checks the whole file before anything is opened for writing; the drawing
  // runs through it again, so a pipe, which can be read only once, is refused.
  struct stat info = {};
  if (stat(nciPath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    error = nciPath + ": cannot draw from a pipe: a drawing reads its file more than once";
    return false;
  }
  const ToolpathSource file = NciFileSource(nciPath);
  ToolpathTotals totals;
  if (!file(nullptr, totals, error)) return false;
  WarnWhenIncomplete(nciPath, totals, warning);
  // The drawing goes to a spool first, an unnamed temporary file that goes with the process: the
  // output is opened only once the drawing is complete, so that a failure or a Ctrl-C while it
  // is drawn leaves nothing behind, not even a temporary file beside the output.
  Spool drawing;
  if (!draw(file, drawing, error)) return false;
  WholeFileWriter writer;
  if (!writer.Open(outPath, error)) return false;
  FileSink out(writer);
  std::string failure;
  if (!drawing.CopyTo(out, failure)) {
    error = outPath + ": " + failure;
    return false;
  }
  return writer.Commit(error);
}

bool PlotNciFile(const std::string& nciPath, const std::string& svgPath, std::string& error,
                 std::string* warning) {
  const std::string name = BaseName(nciPath);
  return WriteNciDrawing(
      nciPath, svgPath,
      [&name](const ToolpathSource& source, TextSink& out, std::string& failure) {
        return DrawBackplot(source, name, out, failure);
      },
      error, warning);
}

bool SummarizeNciFile(const std::string& nciPath, std::string& summary, std::string& error,
                      std::string* warning) {
  ToolpathTotals totals;
  if (!NciFileSource(nciPath)(nullptr, totals, error)) return false;
  WarnWhenIncomplete(nciPath, totals, warning);
  summary = RunSummary(totals, nciPath);
  return true;
}

bool ReadNciToolpath(const std::string& nciPath, Toolpath& path, std::string& error,
                     std::string* warning) {
  const NciReadResult read = ReadNciFile(nciPath);
  if (!read.ok()) {
    error = nciPath + (read.errorLine > 0 ? ":" + std::to_string(read.errorLine) : "") + ": " +
            read.error;
    return false;
  }
  path = BuildToolpath(read.records);
  WarnWhenIncomplete(nciPath, path, warning);
  return true;
}

}  // namespace wirerev
