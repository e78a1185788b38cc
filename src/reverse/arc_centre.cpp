// Arc centre reconstruction: the plane orders of the three guides, the centre kinds of arctype
// and the centre of a radius arc.
#include "reverse/arc_centre.h"

#include <cmath>
#include <cstdint>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "geom/intersections.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

// The variables one guide's arc is read from and written to; triples in x, y, z order.
struct GuideVariables {
  NumericVariable code;         // gcode, gcode_l or gcode_u
  double counterClockwiseCode;  // its counter-clockwise value; every other code is clockwise
  NumericVariable point[3];     // end point now, start point in the previous values
  NumericVariable words[3];     // centre words
  NumericVariable radius;       // radius word
  NumericVariable plane;        // plane selector
  NumericVariable centre[3];    // where the centre goes, in plane order
};

// The lower guide moves along x, y, z like the main arc; only its code differs.
constexpr GuideVariables kMainGuide{kGcode,  3.0,    {kX, kY, kZ},   {kI, kJ, kK},
                                    kArcrad, kPlane, {kXc, kYc, kZc}};
constexpr GuideVariables kLowerGuide{kGcodeL, 23.0,   {kX, kY, kZ},   {kI, kJ, kK},
                                     kArcrad, kPlane, {kXc, kYc, kZc}};
constexpr GuideVariables kUpperGuide{kGcodeU,  33.0,    {kWx, kWy, kWz},   {kWi, kWj, kWk},
                                     kWarcrad, kWplane, {kWxc, kWyc, kWzc}};

const GuideVariables& VariablesOf(ArcGuide guide) {
  switch (guide) {
    case ArcGuide::kLower:
      return kLowerGuide;
    case ArcGuide::kUpper:
      return kUpperGuide;
    case ArcGuide::kMain:
      break;
  }
  return kMainGuide;
}

// For planes 0 (XY), 1 (YZ) and 2 (XZ): which of x, y, z (0, 1, 2) is the first in-plane, the
// second in-plane and the depth component.
constexpr int kPlaneAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};

// The plane by the integer part of the selector; -1 for any other. Compared as doubles, so a
// huge or not-a-number selector is simply no plane.
int PlaneOf(double selector) {
  const double whole = std::trunc(selector);
  for (int plane = 0; plane < 3; ++plane) {
    if (whole == plane) return plane;
  }
  return -1;
}

// Three variables taken in the plane's order; all zero for no plane.
Vec3 InPlaneOrder(const TrackedArray<double>& values, const NumericVariable (&axes)[3], int plane) {
  if (plane < 0) return {0.0, 0.0, 0.0};
  const int* order = kPlaneAxes[plane];
  return {values[axes[order[0]]], values[axes[order[1]]], values[axes[order[2]]]};
}

// The NC line count as the warning shows it: truncated toward zero, and kept in range.
int32_t WholeLineCount(double count) {
  if (std::isnan(count)) return 0;
  if (count >= 2147483647.0) return INT32_MAX;
  if (count <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(count);
}

// A radius arc without a centre: the message, the NC line, a key press; the run goes on.
void WarnNoCentre(int message, double ncLineCount) {
  ConClear();
  ConMessageLine(message);
  ConMessage(kMsgNcLine);
  ConLong(WholeLineCount(ncLineCount), 6);
  ConNewline();
  ConWaitKey();
  ConClear();
}

// The centre of a radius arc in plane order, or (0, 0, 0) after the warning.
Vec3 RadiusArcCentreOrZero(const Vec3& start, const Vec3& end, double radius, bool clockwise,
                           double ncLineCount) {
  const RadiusArcCentre found =
      CentreFromRadius({start.x, start.y}, {end.x, end.y}, radius, clockwise);
  switch (found.outcome) {
    case RadiusArcOutcome::kFound:
      return {found.centre.x, found.centre.y, 0.0};
    case RadiusArcOutcome::kSamePoint:
      WarnNoCentre(kMsgRadiusArcClosed, ncLineCount);
      break;
    case RadiusArcOutcome::kNoCentre:
      WarnNoCentre(kMsgRadiusTooShort, ncLineCount);
      break;
  }
  return {0.0, 0.0, 0.0};
}

}  // namespace

RadiusArcCentre CentreFromRadius(Vec2 start, Vec2 end, double radius, bool clockwise) {
  if (start.x == end.x && start.y == end.y) return {RadiusArcOutcome::kSamePoint, {0.0, 0.0}};
  if (!std::isfinite(radius)) return {RadiusArcOutcome::kNoCentre, {0.0, 0.0}};

  // The centre lies on both circles of the radius, around the start and around the end.
  const double r = std::fabs(radius);
  const Arc2 aroundStart{start, r, 0.0, 0.0};
  const Arc2 aroundEnd{end, r, 0.0, 0.0};
  Vec2 left{0.0, 0.0};
  Vec2 right{0.0, 0.0};
  int count = IntersectCircles(aroundStart, aroundEnd, kRadiusArcTolerance, left, right);
  if (count <= 0)
    count = IntersectCircles(aroundStart, aroundEnd, kRadiusArcRetryTolerance, left, right);
  // Coincident circles: start and end closer than the tolerance.
  if (count < 0) return {RadiusArcOutcome::kSamePoint, {0.0, 0.0}};
  if (count == 0) return {RadiusArcOutcome::kNoCentre, {0.0, 0.0}};

  if (count == 1) {
    // The circles touch within the tolerance, and the touching point lies at the radius from the
    // start, so it would leave the end off the arc. Worse, while the chord is still shorter than
    // the diameter the machine's centres lie sqrt(r^2 - (chord/2)^2) off the chord, much more
    // than the tolerance (0.022 for radius 5 and a chord 0.0001 short), and the whole arc
    // follows them. So take the exact centres of this radius; when the chord is longer than the
    // diameter (within the tolerance) the arc is the half circle of this radius from the start,
    // around the tangent point, the radius along the chord.
    const double half = 0.5 * Dist2(start, end);
    const Vec2 along = Unit2(Sub2(end, start));
    if (r > half) {
      const double offset = std::sqrt((r - half) * (r + half));
      const Vec2 middle = Combine2(0.5, start, 0.5, end);
      const Vec2 sideways = Scale2(offset, PerpLeft2(along));
      left = Add2(middle, sideways);
      right = Sub2(middle, sideways);
    } else {
      left = right = Add2(start, Scale2(r, along));
    }
  }

  // `left` lies left of the chord from start to end (or is the same point as `right`). A
  // positive radius takes the arc of at most half a turn, whose centre is on the left for a
  // counter-clockwise arc; a negative radius takes the longer arc around the other centre.
  const bool takeLeft = (radius < 0.0) == clockwise;
  return {RadiusArcOutcome::kFound, takeLeft ? left : right};
}

void ReconstructArcCentre(ArcGuide guide, double ncLineCount) {
  const GuideVariables& v = VariablesOf(guide);
  const int plane = PlaneOf(gPost.VR[v.plane]);
  const Vec3 start = InPlaneOrder(gPost.VP, v.point, plane);
  const Vec3 end = InPlaneOrder(gPost.VR, v.point, plane);
  const Vec3 words = InPlaneOrder(gPost.VR, v.words, plane);
  // Plane 2 runs from x to z, which seen along +y (the way its codes are meant) turns the other
  // way: a clockwise code is counter-clockwise in the plane's own order.
  bool clockwise = std::trunc(gPost.VR[v.code]) != v.counterClockwiseCode;
  if (plane == 2) clockwise = !clockwise;

  Vec3 centre{0.0, 0.0, 0.0};
  const double arctype = std::trunc(gPost.VR[kArctype]);
  if (arctype == 1.0) {
    centre = words;
  } else if (arctype == 2.0) {
    centre = Add3(start, words);
  } else if (arctype == 3.0) {
    centre = Sub3(start, words);
  } else if (arctype == 4.0) {
    double radius = Len3(words);
    if (radius == 0.0) radius = gPost.VR[v.radius];
    centre = RadiusArcCentreOrZero(start, end, radius, clockwise, ncLineCount);
  } else if (arctype == 5.0) {
    centre = RadiusArcCentreOrZero(start, end, gPost.VR[v.radius], clockwise, ncLineCount);
  } else if (arctype == 6.0) {
    return;  // the post has set the centre
  } else {
    StopWithContext(kMsgArctypeRange);
  }
  gPost.VR[v.centre[0]] = centre.x;
  gPost.VR[v.centre[1]] = centre.y;
  gPost.VR[v.centre[2]] = centre.z;
}

}  // namespace wirerev
