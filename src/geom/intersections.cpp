// Line and circle intersections in the plane.
#include "geom/intersections.h"

#include <cmath>

namespace wirerev {

namespace {

constexpr double Sign(double v) {
  return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

}  // namespace

double SegmentParam(Vec2 p, const Seg2& seg) {
  const Vec2 e = Sub2(seg.end, seg.start);
  const double lengthSq = Dot2(e, e);
  if (lengthSq > 2.5e-09) return Dot2(Sub2(p, seg.start), e) / lengthSq;
  return 0.0;
}

double ArcParam(Vec2 p, const Arc2& arc) {
  if (std::fabs(arc.sweep) < 0.000001) return 0.0;
  const double angle = Angle2(Sub2(p, arc.centre));
  double t = (angle - arc.startAngle) / arc.sweep;
  if (t < 0.0) t += kFullTurn / std::fabs(arc.sweep);
  return t;
}

void NearerFirst(Vec2& p1, Vec2& p2, Vec2 ref) {
  if (Dist2(p2, ref) < Dist2(p1, ref)) {
    const Vec2 nearer = p2;
    p2 = p1;
    p1 = nearer;
  }
}

bool SamePoint(Vec2 p, Vec2 q) {
  return Dist2(p, q) < 0.00005;
}

bool FootOnLine(Vec2 p, const Seg2& line, Vec2& foot, double& t) {
  const Vec2 e = Sub2(line.end, line.start);
  const double lengthSq = Dot2(e, e);
  if (lengthSq == 0.0) return false;
  t = Dot2(e, Sub2(p, line.start)) / lengthSq;
  foot = Combine2(1.0 - t, line.start, t, line.end);
  return true;
}

LineIntersection IntersectLines(const Seg2& first, const Seg2& second, double tol,
                                LineCrossing& crossing) {
  const Vec2 r = Sub2(first.end, first.start);
  // The second direction is taken reversed, so that first.start + t1 r = second.start - t2 s.
  const Vec2 s = Sub2(second.start, second.end);
  const Vec2 q = Sub2(second.start, first.start);
  const double den = Cross2(r, s);
  const double num1 = Cross2(q, s);
  const double dot = Dot2(r, s);

  // Parallel when the tangent of the angle between the lines, |cross / dot|, is below tol. With
  // a near-zero dot the lines are near perpendicular, unless the cross product vanishes too, in
  // which case a direction has no usable length.
  bool parallel;
  if (std::fabs(dot) < tol * tol) {
    if (std::fabs(den) < tol * tol) return LineIntersection::kDegenerate;
    parallel = false;
  } else {
    parallel = std::fabs(den / dot) < tol;
  }

  if (!parallel) {
    crossing.t1 = num1 / den;
    crossing.point = Add2(first.start, Scale2(crossing.t1, r));
    crossing.t2 = Cross2(r, q) / den;
    return LineIntersection::kCrossing;
  }
  // |q x s| / |s| is the distance of first.start from the second line.
  const double sLength = Len2(s);
  if (sLength > tol && std::fabs(num1) / sLength < tol) return LineIntersection::kCollinear;
  return LineIntersection::kParallel;
}

int IntersectLineCircle(const Seg2& line, const Arc2& circle, double tol, Vec2& p1, Vec2& p2) {
  Vec2 foot;
  double t;
  if (!FootOnLine(circle.centre, line, foot, t)) return 0;
  const double d = Dist2(circle.centre, foot);
  const double gap = circle.radius - d;  // how deep the line cuts into the circle
  if (gap < -tol) return 0;
  if (-0.000000001 < gap && gap < 0.000000001) {
    p1 = foot;
    p2 = foot;
    return 1;
  }
  if (gap <= tol) {
    p1 = Add2(foot, Scale2(gap, Unit2(Sub2(foot, circle.centre))));
    p2 = foot;
    return 1;
  }
  const double h = std::sqrt(circle.radius * circle.radius - d * d);
  const Vec2 u = Unit2(Sub2(line.end, line.start));
  p1 = Add2(foot, Scale2(h, u));
  p2 = Sub2(foot, Scale2(h, u));
  return gap > 0.00005 ? 2 : 1;
}

int IntersectCircles(const Arc2& first, const Arc2& second, double tol, Vec2& p1, Vec2& p2) {
  const Vec2 m1 = first.centre;
  const Vec2 m2 = second.centre;
  const double r1 = first.radius;
  const double r2 = second.radius;
  const double d = Dist2(m1, m2);
  if (d < tol) return std::fabs(r1 - r2) < tol ? -1 : 0;
  if (std::fabs(r1 - r2) - d > tol || d - r1 - r2 > tol) return 0;

  // Distances from each centre to the common chord, along the line of centres.
  const double a1 = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
  const double a2 = (r2 * r2 - r1 * r1 + d * d) / (2.0 * d);
  const Vec2 u = Unit2(Sub2(m2, m1));
  if (r1 - a1 <= tol || r2 - a2 <= tol) {
    // Touching: one point, on the first circle. Taking the second point from the second circle
    // would put it up to tol away when the circles only nearly touch.
    p1 = Add2(m1, Scale2(Sign(a1) * r1, u));
    p2 = p1;
    return 1;
  }
  const double h1 = std::sqrt(r1 * r1 - a1 * a1);
  const double h2 = std::sqrt(r2 * r2 - a2 * a2);
  const Vec2 uBack = Unit2(Sub2(m1, m2));
  p1 = Add2(Add2(m1, Scale2(a1, u)), Scale2(h1, PerpLeft2(u)));
  p2 = Add2(Add2(m2, Scale2(a2, uBack)), Scale2(h2, PerpLeft2(uBack)));
  return 2;
}

}  // namespace wirerev
