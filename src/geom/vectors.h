// 2D and 3D vectors and 3x3 matrices in doubles: the value operations behind the post language's
// vector and matrix functions, the plane intersections and the arc centres. Angles are radians.
#pragma once

namespace wirerev {

// The full turn used wherever an angle is wrapped: one unit in the last place below the double
// nearest 2*pi, kept exactly so that wrapped angles and arc parameters agree to the last digit.
inline constexpr double kFullTurn = 6.283185307179585;
// Degrees to radians, as the post language's angles are written (pi / 180 to 16 digits).
inline constexpr double kDegreesToRadians = 0.01745329251994329;

struct Vec2 {
  double x;
  double y;
};

struct Vec3 {
  double x;
  double y;
  double z;
};

// Row by row: element (r, c) is m[3 * r + c], the order in which a post passes nine variables.
struct Mat3 {
  double m[9];
};

// The two parts of a vector against an axis.
struct AxisSplit3 {
  Vec3 parallel;
  Vec3 perpendicular;
};

// 2D.

[[nodiscard]] constexpr Vec2 Add2(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
[[nodiscard]] constexpr Vec2 Sub2(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
[[nodiscard]] constexpr Vec2 Scale2(double s, Vec2 v) {
  return {s * v.x, s * v.y};
}
[[nodiscard]] constexpr double Dot2(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
// The z component of the 3D cross product: positive when b lies to the left of a.
[[nodiscard]] constexpr double Cross2(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}
// Computed without underflow or overflow of the squares, so that a tiny nonzero vector still has
// a nonzero length and a direction (Unit2).
[[nodiscard]] double Len2(Vec2 v);
// v of length 1; (0, 0) only when the length is exactly 0, so a very short vector still has a
// direction.
[[nodiscard]] Vec2 Unit2(Vec2 v);
// v turned by +90 degrees.
[[nodiscard]] constexpr Vec2 PerpLeft2(Vec2 v) {
  return {-v.y, v.x};
}
// v turned by -90 degrees.
[[nodiscard]] constexpr Vec2 PerpRight2(Vec2 v) {
  return {v.y, -v.x};
}
// a*u + b*w.
[[nodiscard]] constexpr Vec2 Combine2(double a, Vec2 u, double b, Vec2 w) {
  return {a * u.x + b * w.x, a * u.y + b * w.y};
}
[[nodiscard]] double Dist2(Vec2 p, Vec2 q);
[[nodiscard]] constexpr double DistSq2(Vec2 p, Vec2 q) {
  return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
}
// Direction of v in [0, kFullTurn]; 0 when v is shorter than 0.00005. Exactly kFullTurn is
// possible for a direction a hair below the positive x axis.
[[nodiscard]] double Angle2(Vec2 v);
// p turned counter-clockwise about c by the angle whose cosine and sine are given.
[[nodiscard]] constexpr Vec2 Rotate2(Vec2 p, Vec2 c, double cosAngle, double sinAngle) {
  const Vec2 d = Sub2(p, c);
  return {c.x + (d.x * cosAngle - d.y * sinAngle), c.y + (d.x * sinAngle + d.y * cosAngle)};
}
[[nodiscard]] constexpr Vec2 Copy2(Vec2 v) {
  return v;
}

// 3D.

[[nodiscard]] constexpr Vec3 Add3(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
[[nodiscard]] constexpr Vec3 Sub3(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
[[nodiscard]] constexpr Vec3 Scale3(double s, Vec3 v) {
  return {s * v.x, s * v.y, s * v.z};
}
[[nodiscard]] constexpr double Dot3(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
[[nodiscard]] constexpr Vec3 Cross3(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[nodiscard]] double Len3(Vec3 v);
// v of length 1 when its length is above 1e-10; otherwise (0, 0, 0).
[[nodiscard]] Vec3 Unit3(Vec3 v);
// a*u + b*w.
[[nodiscard]] constexpr Vec3 Combine3(double a, Vec3 u, double b, Vec3 w) {
  return {a * u.x + b * w.x, a * u.y + b * w.y, a * u.z + b * w.z};
}
// p as (n.p) n along n plus the rest, perpendicular to n; n must be a unit vector (or zero, which
// leaves everything in the perpendicular part).
[[nodiscard]] constexpr AxisSplit3 SplitAlongAxis3(Vec3 p, Vec3 n) {
  const Vec3 parallel = Scale3(Dot3(n, p), n);
  return {parallel, Sub3(p, parallel)};
}
// p turned by `angle` about the axis through the origin, right-handed: a positive angle turns
// counter-clockwise seen from the axis tip. The axis length does not matter; an axis of length
// 1e-10 or less gives cos(angle) * p.
[[nodiscard]] Vec3 RotateAboutAxis3(Vec3 p, Vec3 axis, double angle);
[[nodiscard]] constexpr Vec3 Copy3(Vec3 v) {
  return v;
}

// 3x3 matrices.

// M * v.
[[nodiscard]] constexpr Vec3 MatVec3(const Mat3& M, Vec3 v) {
  return {M.m[0] * v.x + M.m[1] * v.y + M.m[2] * v.z, M.m[3] * v.x + M.m[4] * v.y + M.m[5] * v.z,
          M.m[6] * v.x + M.m[7] * v.y + M.m[8] * v.z};
}
// The product B * A: the first operand is the right-hand factor, so mapping a vector with the
// result maps it with A first and with B after.
[[nodiscard]] constexpr Mat3 MatMul3(const Mat3& A, const Mat3& B) {
  Mat3 product{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += B.m[3 * i + k] * A.m[3 * k + j];
      product.m[3 * i + j] = sum;
    }
  }
  return product;
}
[[nodiscard]] constexpr Mat3 Transpose3(const Mat3& M) {
  return {{M.m[0], M.m[3], M.m[6], M.m[1], M.m[4], M.m[7], M.m[2], M.m[5], M.m[8]}};
}
[[nodiscard]] constexpr Mat3 CopyMat3(const Mat3& M) {
  return M;
}

}  // namespace wirerev
