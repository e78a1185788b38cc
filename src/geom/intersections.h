// Plane intersections of infinite lines and full circles, with a caller-given tolerance, and the
// parameters that place a point along a segment or an arc. Used by the post language's xll, xla
// and xaa functions and by the centre of a radius arc.
#pragma once

#include "geom/vectors.h"

namespace wirerev {

// The infinite line through start and end; the two points also give its direction and the scale
// of its parameter (0 at start, 1 at end).
struct Seg2 {
  Vec2 start;
  Vec2 end;
};

// Angles in radians; a positive sweep runs counter-clockwise. The intersections use only centre
// and radius (the full circle).
struct Arc2 {
  Vec2 centre;
  double radius;
  double startAngle;
  double sweep;
};

enum class LineIntersection {
  kCrossing,    // one point common to both lines
  kDegenerate,  // the directions are too short to tell
  kParallel,
  kCollinear,  // parallel, with the first line's start within the tolerance of the second line
};

// Where two lines cross: point = first.start + t1 * (first.end - first.start)
//                              = second.start + t2 * (second.end - second.start).
// t1 and t2 may lie outside [0, 1].
struct LineCrossing {
  Vec2 point;
  double t1;
  double t2;
};

// t such that p's projection on the line is start + t * (end - start); 0 when the segment is
// too short to have a direction (squared length 2.5e-09 or less).
[[nodiscard]] double SegmentParam(Vec2 p, const Seg2& seg);

// t such that p's direction from the centre is startAngle + t * sweep, taken once round the full
// turn when it would be negative; 0 when |sweep| < 0.000001. A point within 0.00005 of the
// centre counts as direction 0.
[[nodiscard]] double ArcParam(Vec2 p, const Arc2& arc);

// Swaps p1 and p2 when p2 is strictly nearer to ref; equal distances keep the order.
void NearerFirst(Vec2& p1, Vec2& p2, Vec2 ref);

// True when p and q are less than 0.00005 apart.
[[nodiscard]] bool SamePoint(Vec2 p, Vec2 q);

// Foot of the perpendicular from p on the line, with its parameter t. False, leaving foot and t
// untouched, only when start equals end exactly.
[[nodiscard]] bool FootOnLine(Vec2 p, const Seg2& line, Vec2& foot, double& t);

// The lines are parallel when the tangent of the angle between them is below tol, and collinear
// when, besides, the first line's start lies within tol of the second line. crossing is set only
// for kCrossing.
[[nodiscard]] LineIntersection IntersectLines(const Seg2& first, const Seg2& second, double tol,
                                              LineCrossing& crossing);

// Number of points where the line meets the circle (centre, radius): 0, 1 or 2.
// - 2: p1 lies towards line.end from the foot of the centre on the line, p2 towards line.start.
// - 1 for a tangent: within 1e-9, p1 = p2 = the foot; within tol (either side of the circle),
//   p1 = the circle's point nearest the line and p2 = the foot; a line cutting the circle less
//   than 0.00005 deep is also counted 1, though p1 and p2 are then the two cut points.
// Points are left untouched when the count is 0.
[[nodiscard]] int IntersectLineCircle(const Seg2& line, const Arc2& circle, double tol, Vec2& p1,
                                      Vec2& p2);

// Number of points where two circles meet: 2, 1 (touching within tol), 0 (apart, one inside the
// other, or concentric with different radii) or -1 (the same circle within tol).
// With 2, p1 lies left and p2 right of the line from first.centre to second.centre. With 1, both
// are the touching point, at first.radius from first.centre on the line of centres.
// Points are left untouched when the count is 0 or -1.
[[nodiscard]] int IntersectCircles(const Arc2& first, const Arc2& second, double tol, Vec2& p1,
                                   Vec2& p2);

}  // namespace wirerev
