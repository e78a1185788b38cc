// The toolpath an NCI file describes, as geometry: the moves of the main path (which the lower
// guide shares) and of the upper guide, with their true lengths and extents, the points worth a
// marker, and the counts a run summary reports. Built from the records the NCI reader returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nci/nci_reader.h"

namespace wirerev {

using PathPoint = std::array<double, 3>;  // x, y, z

enum class PathGuide : uint8_t {
  kMain,   // codes 0 to 3, 11 and the lower guide's 20 to 23: they move x, y, z
  kUpper,  // the upper guide, codes 30 to 33: wx, wy, wz
};

// An arc whose radius to the start and to the end differ by more than this part of the larger
// one has a wrong centre: it is drawn from the centre as recorded, and reported.
inline constexpr double kSuspectRadiusRatio = 0.001;

struct PathSegment {
  PathGuide guide = PathGuide::kMain;
  bool rapid = false;
  bool arc = false;
  PathPoint from{}, to{};
  int32_t code = 0;
  size_t line = 0;                    // the NCI line of the record
  std::vector<std::string> comments;  // the comment records just before this move
  size_t moreComments = 0;            // those past kKeptComments

  // Arcs, in the record's plane: 0 XY, 1 YZ, 2 XZ, whose axes kNciPlaneAxes gives (first,
  // second, depth); the centre in the first and second axis, as recorded.
  int plane = 0;
  double centre[2] = {0.0, 0.0};
  bool counterClockwise = false;  // seen in the plane's first and second axis
  double startRadius = 0.0, endRadius = 0.0;
  double sweep = 0.0;  // radians, above 0 and at most a full turn
  bool fullCircle = false;
  bool suspect = false;

  double length = 0.0;  // arcs by their true length (with the change in depth)
};

// The point of `segment` at `t` from 0 (its start) to 1 (its end). Arcs turn about the recorded
// centre with the radius going evenly from the start radius to the end radius, and the depth
// evenly from start to end.
PathPoint PointAlong(const PathSegment& segment, double t);

enum class MarkerKind : uint8_t {
  kStart,       // where the toolpath starts
  kToolChange,  // a tool or wire change, 1000 to 1002: where the wire is threaded after it
  kThread,      // a move whose flags thread the wire (thrd_cut 1): a start hole
  kCut,         // a move whose flags cut the wire (thrd_cut 2)
  kCanned,      // a canned cycle or its repeat
  kEnd,         // the end of the program, 1003, or the last point when there is none
};

struct PathMarker {
  MarkerKind kind = MarkerKind::kStart;
  PathPoint at{};
  int32_t code = 0;
  size_t line = 0;
  std::vector<std::string> comments;
  size_t moreComments = 0;
};

struct PathExtents {
  bool empty = true;
  PathPoint min{}, max{};
  void Add(const PathPoint& p);
  void Add(const PathExtents& other);
};

struct GuideTotals {
  double feedLength = 0.0;
  double rapidLength = 0.0;
  PathExtents extents;  // every point the guide reached or passed, arcs by their true bulge
  size_t records = 0;   // the guide's motion records
};

// What a toolpath adds up to: everything a summary reports, and what a drawing needs to know
// before it draws (extents, what it holds). Bounded whatever the size of the file.
struct ToolpathTotals {
  GuideTotals main, upper;

  size_t records = 0;
  std::map<int32_t, size_t> recordsByCode;
  size_t toolChanges = 0;  // records 1000, 1001, 1002
  size_t comments = 0;     // records 1006, 1007
  size_t threads = 0;      // moves that thread the wire
  size_t cuts = 0;         // moves that cut it
  size_t segments = 0;     // moves drawn, of both guides
  size_t markers = 0;
  size_t suspectArcs = 0;
  std::vector<size_t> suspectArcLines;  // the first kListedSuspectArcs of them
  size_t arcsWithoutPlane = 0;          // arcs whose plane gave them no coordinates: not drawn
  // Main-path feed moves at their programmed feed (units per minute): the time of those with a
  // feed above 0, and the number without one.
  double cuttingMinutes = 0.0;
  size_t timedFeedMoves = 0;
  size_t feedMovesWithoutFeed = 0;
  bool ended = false;                         // an end-of-program record was read
  std::vector<std::string> unplacedComments;  // comments with no marker or move to carry them

  bool HasMotion() const { return segments > 0; }
};

inline constexpr size_t kListedSuspectArcs = 10;

// The comments a move or marker carries as its tooltip are kept up to this many, each up to
// kLongestKeptComment bytes; the rest are counted in `PathSegment::moreComments`.
inline constexpr size_t kKeptComments = 16;
inline constexpr size_t kLongestKeptComment = 1024;
// Tool changes with no move between them all stand where the next move goes; more than this
// many are counted, not drawn one on top of the other.
inline constexpr size_t kKeptToolChanges = 64;

// Where the pieces of a toolpath go as they are found, in record order within each kind.
class ToolpathSink {
 public:
  virtual ~ToolpathSink() = default;
  virtual void Segment(PathSegment&& segment) = 0;
  virtual void Marker(PathMarker&& marker) = 0;
  // A lower-guide record followed by an upper-guide record is one position of the wire: its
  // lower and upper end points.
  virtual void Link(const std::array<PathPoint, 2>& link) = 0;
};

// Builds a toolpath record by record, handing each piece to `sink` (which may be null: the
// totals alone) as soon as it is complete, and holding only what is still open.
class ToolpathBuilder {
 public:
  explicit ToolpathBuilder(ToolpathSink* sink);
  ~ToolpathBuilder();
  ToolpathBuilder(const ToolpathBuilder&) = delete;
  ToolpathBuilder& operator=(const ToolpathBuilder&) = delete;

  void Record(const NciRecord& record);
  // The last pieces (the waiting tool changes, the end) go to the sink; the totals.
  ToolpathTotals Finish();

 private:
  struct State;
  State* state_;
};

// A whole toolpath in memory, for small files and tests.
struct Toolpath : ToolpathTotals {
  std::vector<PathSegment> segments;  // in record order; moves of no length are left out
  std::vector<PathMarker> markers;
  std::vector<std::array<PathPoint, 2>> guideLinks;
};

Toolpath BuildToolpath(const std::vector<NciRecord>& records);

// The name of a record code in a summary, "rapid" for 0; empty for a code without a record.
const char* NciCodeName(int32_t code);

}  // namespace wirerev
