// The vector operations that need square roots or trigonometry.
#include "geom/vectors.h"

#include <cmath>

namespace wirerev {

double Len2(Vec2 v) {
  return std::hypot(v.x, v.y);
}

Vec2 Unit2(Vec2 v) {
  const double length = Len2(v);
  // Guards the division: a zero vector would otherwise give 0 / 0, which is NaN.
  if (length == 0.0) return {0.0, 0.0};
  return {v.x / length, v.y / length};
}

double Dist2(Vec2 p, Vec2 q) {
  return Len2(Sub2(q, p));
}

double Angle2(Vec2 v) {
  if (Len2(v) < 0.00005) return 0.0;
  const double angle = std::atan2(v.y, v.x);
  return angle < 0.0 ? angle + kFullTurn : angle;
}

double Len3(Vec3 v) {
  return std::sqrt(Dot3(v, v));
}

Vec3 Unit3(Vec3 v) {
  const double length = Len3(v);
  if (length <= 1e-10) return {0.0, 0.0, 0.0};
  return {v.x / length, v.y / length, v.z / length};
}

Vec3 RotateAboutAxis3(Vec3 p, Vec3 axis, double angle) {
  const Vec3 n = Unit3(axis);
  const AxisSplit3 split = SplitAlongAxis3(p, n);
  // w is the perpendicular part turned by +90 degrees about n, with the same length. Weighting the
  // two by cosine and sine therefore turns that part within its plane while the parallel part
  // stays fixed.
  const Vec3 w = Cross3(n, split.perpendicular);
  return Add3(split.parallel, Combine3(std::sin(angle), w, std::cos(angle), split.perpendicular));
}

}  // namespace wirerev
