// The toolpath of an NCI file: the records replayed in order, the position of each guide
// followed from move to move. The main path starts at the thread point of the first tool change
// (where the wire stands when the program begins); without one, its first move only places it,
// as the upper guide's first move always does. From then on every move is a segment.
#include "nci/toolpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace wirerev {

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// An angle in [0, kTurn).
double Wrap(double angle) {
  angle = std::fmod(angle, kTurn);
  return angle < 0.0 ? angle + kTurn : angle;
}

double Distance(const PathPoint& a, const PathPoint& b) {
  return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

bool IsMotion(NciRecordKind kind) {
  switch (kind) {
    case NciRecordKind::kLine:
    case NciRecordKind::kArc:
    case NciRecordKind::kTaper:
    case NciRecordKind::kLowerLine:
    case NciRecordKind::kLowerArc:
    case NciRecordKind::kUpperLine:
    case NciRecordKind::kUpperArc:
      return true;
    default:
      return false;
  }
}

PathMarker Marker(MarkerKind kind, const PathPoint& at, int32_t code = 0, size_t line = 0) {
  PathMarker marker;
  marker.kind = kind;
  marker.at = at;
  marker.code = code;
  marker.line = line;
  return marker;
}

// Comments waiting for the move or marker that carries them.
struct Comments {
  std::vector<std::string> kept;
  size_t more = 0;

  void Add(std::string_view text) {
    if (kept.size() == kKeptComments) {
      ++more;
    } else {
      kept.emplace_back(text.substr(0, kLongestKeptComment));
    }
  }
  bool empty() const { return kept.empty() && more == 0; }
};

struct Builder {
  ToolpathSink* sink = nullptr;
  ToolpathTotals path;
  std::optional<PathPoint> mainAt, upperAt;
  Comments comments;                    // waiting for the next move or marker
  std::vector<PathMarker> toolChanges;  // waiting for the point the next move reaches
  size_t toolChangesLeftOut = 0;        // past kKeptToolChanges
  std::optional<PathPoint> lowerEnd;    // the last record was a lower-guide move
  std::optional<PathMarker> held;       // the last marker, which takes the comments at the end
  bool started = false;
  bool endPlaced = false;

  void Comment(const NciRecord& record) {
    ++path.comments;
    comments.Add(record.text);
  }

  void Emit(PathMarker marker) {
    ++path.markers;
    if (held && sink != nullptr) sink->Marker(std::move(*held));
    held = std::move(marker);
  }

  void Place(PathMarker marker) {
    marker.comments = std::move(comments.kept);
    marker.moreComments = comments.more;
    comments = {};
    Emit(std::move(marker));
  }

  // The guide has reached `to`: the start marker for the first point of the toolpath, the
  // waiting tool changes there.
  void Reached(const PathPoint& to) {
    if (!started) {
      started = true;
      Place(Marker(MarkerKind::kStart, to));
    }
    for (PathMarker& change : toolChanges) {
      change.at = to;
      Emit(std::move(change));
    }
    toolChanges.clear();
    toolChangesLeftOut = 0;
  }

  void Move(PathSegment segment, GuideTotals& totals, std::optional<PathPoint>& at,
            std::optional<double> feed) {
    ++totals.records;
    const PathPoint to = segment.to;
    totals.extents.Add(to);
    if (at) {
      segment.from = *at;
      const bool drawn = segment.arc ? ShapeArc(segment) : Distance(segment.from, to) > 0.0;
      if (drawn) Add(std::move(segment), totals, feed);
    }
    at = to;
    Reached(to);
  }

  void Add(PathSegment segment, GuideTotals& totals, std::optional<double> feed) {
    if (segment.arc) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        const double t = QuarterPointAt(segment, quarter);
        if (t > 0.0 && t < 1.0) totals.extents.Add(PointAlong(segment, t));
      }
    } else {
      segment.length = Distance(segment.from, segment.to);
    }
    (segment.rapid ? totals.rapidLength : totals.feedLength) += segment.length;
    if (&totals == &path.main && !segment.rapid) {
      if (feed && *feed > 0.0) {
        path.cuttingMinutes += segment.length / *feed;
        ++path.timedFeedMoves;
      } else {
        ++path.feedMovesWithoutFeed;
      }
    }
    segment.comments = std::move(comments.kept);
    segment.moreComments = comments.more;
    comments = {};
    ++path.segments;
    if (sink != nullptr) sink->Segment(std::move(segment));
  }

  // Fills in the arc's radii, sweep and length from its end points and centre; false for an arc
  // of no radius at all, which has no shape to draw.
  bool ShapeArc(PathSegment& arc) {
    const auto& axes = kNciPlaneAxes[arc.plane];
    const double s1 = arc.from[axes[0]] - arc.centre[0], s2 = arc.from[axes[1]] - arc.centre[1];
    const double e1 = arc.to[axes[0]] - arc.centre[0], e2 = arc.to[axes[1]] - arc.centre[1];
    arc.startRadius = std::hypot(s1, s2);
    arc.endRadius = std::hypot(e1, e2);
    const double larger = std::max(arc.startRadius, arc.endRadius);
    arc.suspect =
        larger == 0.0 || std::fabs(arc.startRadius - arc.endRadius) > kSuspectRadiusRatio * larger;
    if (arc.suspect) {
      if (path.suspectArcs++ < kListedSuspectArcs) path.suspectArcLines.push_back(arc.line);
    }
    if (larger == 0.0) return false;
    // End on start, to the last digit the file carries: the whole circle.
    arc.fullCircle = std::hypot(e1 - s1, e2 - s2) <= 1e-9 * std::max(1.0, larger);
    const double a0 = std::atan2(s2, s1), a1 = std::atan2(e2, e1);
    const double turn = arc.counterClockwise ? Wrap(a1 - a0) : Wrap(a0 - a1);
    arc.sweep = arc.fullCircle || turn == 0.0 ? kTurn : turn;
    const double depth = arc.to[axes[2]] - arc.from[axes[2]];
    arc.length = std::hypot(arc.sweep * 0.5 * (arc.startRadius + arc.endRadius), depth);
    return true;
  }

  // Where along the arc (0 to 1) it passes the quarter-turn direction `quarter` of its plane,
  // where it bulges furthest along an axis; outside 0 to 1 when it does not pass it.
  static double QuarterPointAt(const PathSegment& arc, int quarter) {
    const auto& axes = kNciPlaneAxes[arc.plane];
    const double a0 =
        std::atan2(arc.from[axes[1]] - arc.centre[1], arc.from[axes[0]] - arc.centre[0]);
    const double direction = quarter * 0.5 * std::numbers::pi;
    const double turned = arc.counterClockwise ? Wrap(direction - a0) : Wrap(a0 - direction);
    return turned / arc.sweep;
  }

  void MainMove(const NciRecord& record, bool rapid, bool arc) {
    PathSegment segment;
    segment.guide = PathGuide::kMain;
    segment.code = record.code;
    segment.line = record.line;
    segment.rapid = rapid;
    if (arc && !ArcOf(record, kXc, kYc, segment)) return;
    if (!EndPoint(record, {kX, kY, kZ}, segment.to)) return;
    const PathPoint to = segment.to;
    Move(std::move(segment), path.main, mainAt, record.Value(kFr));
    WireThreadOrCut(record, to);
  }

  // The ten-thousands digit of a move's flag digits (thrd_cut): 1 the wire is threaded, 2 it is
  // cut, at the end of the move (a move of no length, as a rule, where the wire stands). The
  // upper guide's record of a pair carries the same flags and marks nothing more.
  void WireThreadOrCut(const NciRecord& record, const PathPoint& at) {
    for (const NciValue& v : record.values) {
      if (v.kind != NciFieldKind::kFlagDigits) continue;
      const auto digit = static_cast<int64_t>(std::fabs(v.value) / 10000.0) % 10;
      if (digit == 1) {
        ++path.threads;
        Place(Marker(MarkerKind::kThread, at, record.code, record.line));
      } else if (digit == 2) {
        ++path.cuts;
        Place(Marker(MarkerKind::kCut, at, record.code, record.line));
      }
    }
  }

  void UpperMove(const NciRecord& record, bool rapid, bool arc) {
    PathSegment segment;
    segment.guide = PathGuide::kUpper;
    segment.code = record.code;
    segment.line = record.line;
    segment.rapid = rapid;
    if (arc && !ArcOf(record, kWxc, kWyc, segment)) return;
    if (!EndPoint(record, {kWx, kWy, kWz}, segment.to)) return;
    Move(std::move(segment), path.upper, upperAt, record.Value(kWfr));
  }

  static bool EndPoint(const NciRecord& record, std::array<NumericVariable, 3> axes,
                       PathPoint& to) {
    for (size_t i = 0; i < 3; ++i) {
      const std::optional<double> v = record.Value(axes[i]);
      if (!v) return false;
      to[i] = *v;
    }
    return true;
  }

  // The plane, centre and direction of an arc record; false (and counted) when its plane gave
  // it no coordinates.
  bool ArcOf(const NciRecord& record, NumericVariable first, NumericVariable second,
             PathSegment& arc) {
    if (record.plane < 0) {
      ++path.arcsWithoutPlane;
      return false;
    }
    arc.arc = true;
    arc.plane = record.plane;
    arc.centre[0] = record.Value(first).value_or(0.0);
    arc.centre[1] = record.Value(second).value_or(0.0);
    // Codes 3, 23, 33 turn counter-clockwise, seen as the machine sees the plane; in the XZ
    // plane that is clockwise in its own first and second axis, x and z.
    const bool counterClockwiseCode = record.code % 10 == 3;
    arc.counterClockwise = counterClockwiseCode != (arc.plane == 2);
    return true;
  }

  void Canned(const NciRecord& record) {
    PathPoint at;
    if (!EndPoint(record, {kX, kY, kZ}, at)) return;
    mainAt = at;
    path.main.extents.Add(at);
    Reached(at);
    Place(Marker(MarkerKind::kCanned, at, record.code, record.line));
  }

  // The thread point (threadx, thready, threadz) of a tool change is where the wire stands
  // after it; it places the main path when nothing has yet (the start of the program). A later
  // tool change leaves the path where it is: the move to the next start hole is in the records.
  void ToolChange(const NciRecord& record) {
    ++path.toolChanges;
    if (toolChanges.size() < kKeptToolChanges) {
      toolChanges.push_back(Marker(MarkerKind::kToolChange, {}, record.code, record.line));
    } else {
      ++toolChangesLeftOut;
    }
    PathPoint thread;
    if (mainAt || !EndPoint(record, {kThreadx, kThready, kThreadz}, thread)) return;
    mainAt = thread;
    path.main.extents.Add(thread);
    Reached(thread);
  }

  void Record(const NciRecord& record) {
    ++path.records;
    ++path.recordsByCode[record.code];
    const std::optional<PathPoint> lower = std::exchange(lowerEnd, std::nullopt);
    const bool rapid = record.code % 10 == 0;  // 0, 20, 30
    switch (record.kind) {
      case NciRecordKind::kLine:
      case NciRecordKind::kTaper:
        MainMove(record, rapid, false);
        break;
      case NciRecordKind::kArc:
        MainMove(record, false, true);
        break;
      case NciRecordKind::kLowerLine:
      case NciRecordKind::kLowerArc:
        MainMove(record, rapid, record.kind == NciRecordKind::kLowerArc);
        lowerEnd = mainAt;
        break;
      case NciRecordKind::kUpperLine:
      case NciRecordKind::kUpperArc: {
        UpperMove(record, rapid, record.kind == NciRecordKind::kUpperArc);
        if (lower && upperAt && sink != nullptr) sink->Link({*lower, *upperAt});
        break;
      }
      case NciRecordKind::kCanned:
      case NciRecordKind::kRepeat:
        Canned(record);
        break;
      case NciRecordKind::kToolChange:
        ToolChange(record);
        break;
      case NciRecordKind::kEndOfFile:
        path.ended = true;
        if (mainAt || upperAt) {
          endPlaced = true;
          Place(Marker(MarkerKind::kEnd, mainAt ? *mainAt : *upperAt, record.code, record.line));
        }
        break;
      case NciRecordKind::kComment:
        Comment(record);
        break;
      default:
        break;
    }
    // Records other than moves (comments, tool data) between the two of a pair keep it a pair.
    if (!IsMotion(record.kind) && lower) lowerEnd = lower;
  }

  ToolpathTotals Finish() {
    const std::optional<PathPoint> last = mainAt ? mainAt : upperAt;
    if (last) {
      for (PathMarker& change : toolChanges) {
        change.at = *last;
        Emit(std::move(change));
      }
      toolChanges.clear();
      if (!endPlaced) Place(Marker(MarkerKind::kEnd, *last));
    }
    if (!comments.empty()) {
      if (!held) {
        path.unplacedComments = std::move(comments.kept);
      } else {
        for (std::string& comment : comments.kept) {
          if (held->comments.size() < kKeptComments) {
            held->comments.push_back(std::move(comment));
          } else {
            ++held->moreComments;
          }
        }
        held->moreComments += comments.more;
      }
      comments = {};
    }
    if (held && sink != nullptr) sink->Marker(std::move(*held));
    held.reset();
    return std::move(path);
  }
};

// Keeps every piece: the whole toolpath in memory.
struct Collector : ToolpathSink {
  Toolpath* path;
  explicit Collector(Toolpath* into) : path(into) {}
  void Segment(PathSegment&& segment) override { path->segments.push_back(std::move(segment)); }
  void Marker(PathMarker&& marker) override { path->markers.push_back(std::move(marker)); }
  void Link(const std::array<PathPoint, 2>& link) override { path->guideLinks.push_back(link); }
};

}  // namespace

PathPoint PointAlong(const PathSegment& segment, double t) {
  if (t <= 0.0) return segment.from;
  if (t >= 1.0) return segment.to;
  PathPoint p;
  if (!segment.arc) {
    for (size_t i = 0; i < 3; ++i) p[i] = segment.from[i] + t * (segment.to[i] - segment.from[i]);
    return p;
  }
  const auto& axes = kNciPlaneAxes[segment.plane];
  const double a0 = std::atan2(segment.from[axes[1]] - segment.centre[1],
                               segment.from[axes[0]] - segment.centre[0]);
  const double angle = a0 + (segment.counterClockwise ? t : -t) * segment.sweep;
  const double radius = segment.startRadius + t * (segment.endRadius - segment.startRadius);
  p[axes[0]] = segment.centre[0] + radius * std::cos(angle);
  p[axes[1]] = segment.centre[1] + radius * std::sin(angle);
  p[axes[2]] = segment.from[axes[2]] + t * (segment.to[axes[2]] - segment.from[axes[2]]);
  return p;
}

void PathExtents::Add(const PathPoint& p) {
  for (size_t i = 0; i < 3; ++i) {
    min[i] = empty ? p[i] : std::min(min[i], p[i]);
    max[i] = empty ? p[i] : std::max(max[i], p[i]);
  }
  empty = false;
}

void PathExtents::Add(const PathExtents& other) {
  if (other.empty) return;
  Add(other.min);
  Add(other.max);
}

struct ToolpathBuilder::State : Builder {};

ToolpathBuilder::ToolpathBuilder(ToolpathSink* sink) : state_(new State) {
  state_->sink = sink;
}

ToolpathBuilder::~ToolpathBuilder() {
  delete state_;
}

void ToolpathBuilder::Record(const NciRecord& record) {
  state_->Record(record);
}

ToolpathTotals ToolpathBuilder::Finish() {
  return state_->Finish();
}

Toolpath BuildToolpath(const std::vector<NciRecord>& records) {
  Toolpath path;
  Collector collector(&path);
  ToolpathBuilder builder(&collector);
  for (const NciRecord& record : records) builder.Record(record);
  static_cast<ToolpathTotals&>(path) = builder.Finish();
  return path;
}

const char* NciCodeName(int32_t code) {
  switch (code) {
    case kNciRapid:
      return "rapid";
    case kNciLinear:
      return "linear";
    case kNciArcClockwise:
      return "arc, clockwise";
    case kNciArcCounterClockwise:
      return "arc, counter-clockwise";
    case kNciTaper:
      return "taper";
    case kNciLowerRapid:
      return "lower guide rapid";
    case kNciLowerLinear:
      return "lower guide linear";
    case kNciLowerArcClockwise:
      return "lower guide arc, clockwise";
    case kNciLowerArcCounterClockwise:
      return "lower guide arc, counter-clockwise";
    case kNciUpperRapid:
      return "upper guide rapid";
    case kNciUpperLinear:
      return "upper guide linear";
    case kNciUpperArcClockwise:
      return "upper guide arc, clockwise";
    case kNciUpperArcCounterClockwise:
      return "upper guide arc, counter-clockwise";
    case kNciCancelCanned:
      return "canned cycle cancel";
    case kNciCanned:
      return "canned cycle";
    case kNciRepeat:
      return "canned cycle repeat";
    case kNciNullToolChange:
      return "tool change, same pass";
    case kNciFirstToolChange:
      return "first tool";
    case kNciToolChange:
      return "tool change, new pass";
    case kNciEndOfFile:
      return "end of program";
    case kNciCancelComp:
      return "compensation cancel";
    case kNciComment:
      return "comment";
    case kNciCommentAfterCode:
      return "comment after code";
    case kNciCutLength:
      return "cut length";
    case kNciMiscReals:
      return "miscellaneous reals";
    case kNciMiscInts:
      return "miscellaneous integers";
    case kNciToolData:
      return "tool data";
    case kNciSubParams:
      return "subprogram parameters";
    default:
      return "";
  }
}

}  // namespace wirerev
