/*
 * Checks the vector and matrix operations on small literal inputs, with the emphasis on
 * conventions that callers depend on: counter-clockwise turns, right-handed cross products,
 * row-by-row matrices and the order of factors in a product. It also fixes the length thresholds
 * below which a direction counts as zero, which differ between the 2D and 3D routines. Results
 * that pass through roots or trigonometry are mostly compared within 1e-12, while integer-valued
 * ones can be compared exactly.
 */
#include "geom/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace wirerev {
namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(Vec2 actual, Vec2 expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

void ExpectNear(Vec3 actual, Vec3 expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(Vec2Test, UnitIsZeroOnlyForAnExactlyZeroLength) {
  struct Case {
    Vec2 v;
    Vec2 unit;
  };
  const Case cases[] = {
      {{3, 4}, {0.6, 0.8}},
      {{-2, 0}, {-1, 0}},
      {{0, 0}, {0, 0}},
      // Squaring these underflows to zero, yet they still have a direction.
      {{1e-300, 0}, {1, 0}},
      {{0, -5e-324}, {0, -1}},
      // Squaring these overflows.
      {{1e300, -1e300}, {std::sqrt(0.5), -std::sqrt(0.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v = (" << c.v.x << ", " << c.v.y << ")");
    ExpectNear(Unit2(c.v), c.unit);
  }
  // Exact comparison: the square root of a sum of squares would give 0 here, and infinity for the
  // next vector.
  EXPECT_EQ(Len2({1e-300, 0}), 1e-300);
  EXPECT_DOUBLE_EQ(Len2({3e300, 4e300}), 5e300);
}

// The vector (0, -0.0000499) gives 0 and not 3pi/2, because the length check comes before the
// arctangent. At 0.00005 the check no longer applies and the direction jumps to 3pi/2.
TEST(Vec2Test, AngleWrapsIntoOneTurnAndIgnoresVeryShortVectors) {
  struct Case {
    Vec2 v;
    double angle;
  };
  const Case cases[] = {
      {{1, 0}, 0},
      {{0, 2}, kPi / 2},
      {{-1, 0}, kPi},
      {{-1, -1}, 1.25 * kPi},
      {{0.00001, 0}, 0},
      {{0, -0.0000499}, 0},
      {{0, -0.00005}, 1.5 * kPi},  // a length of exactly 0.00005 has a direction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v = (" << c.v.x << ", " << c.v.y << ")");
    EXPECT_NEAR(Angle2(c.v), c.angle, 1e-12);
  }
  // Negative directions are wrapped with kFullTurn, not with the double nearest 2*pi.
  EXPECT_EQ(Angle2({0, -1}), 4.712388980384689);
}

TEST(Vec2Test, TurnsAreCounterClockwiseForPositiveAngles) {
  EXPECT_EQ(Cross2({1, 0}, {0, 1}), 1.0);
  EXPECT_EQ(Cross2({0, 1}, {1, 0}), -1.0);
  ExpectNear(PerpLeft2({1, 2}), {-2, 1});
  ExpectNear(PerpRight2({1, 2}), {2, -1});

  // For p = (3, 1) about c = (1, 1) by -90 degrees, the offset (2, 0) becomes (0, -2), and adding
  // the centre back gives (1, -1).
  struct Case {
    Vec2 p;
    Vec2 c;
    double angle;
    Vec2 turned;
  };
  const Case cases[] = {
      {{2, 0}, {1, 0}, kPi / 2, {1, 1}},   {{1, 0}, {0, 0}, kPi / 2, {0, 1}},
      {{3, 1}, {1, 1}, -kPi / 2, {1, -1}}, {{2, 3}, {2, 3}, 1.0, {2, 3}},  // the centre stays put
      {{1, 1}, {0, 0}, kPi, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle);
    ExpectNear(Rotate2(c.p, c.c, std::cos(c.angle), std::sin(c.angle)), c.turned);
  }
}

TEST(Vec2Test, DistancesAndCombinations) {
  EXPECT_EQ(Dist2({1, 1}, {4, 5}), 5.0);
  EXPECT_EQ(DistSq2({1, 1}, {4, 5}), 25.0);
  ExpectNear(Combine2(2, {1, 0}, -3, {0, 1}), {2, -3});
  ExpectNear(Sub2({1, 2}, {4, 6}), {-3, -4});
}

// A length of 1e-10 still gives zero and 2e-10 gives a direction, whereas Unit2 accepts lengths
// down to the smallest double.
TEST(Vec3Test, UnitHasAThresholdOfOneTenBillionth) {
  struct Case {
    Vec3 v;
    Vec3 unit;
  };
  const Case cases[] = {
      {{2, 3, 6}, {2.0 / 7, 3.0 / 7, 6.0 / 7}},
      {{1e-11, 0, 0}, {0, 0, 0}},
      {{0, 0, 1e-10}, {0, 0, 0}},  // exactly at the threshold
      {{0, -2e-10, 0}, {0, -1, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v = (" << c.v.x << ", " << c.v.y << ", " << c.v.z << ")");
    ExpectNear(Unit3(c.v), c.unit);
  }
}

TEST(Vec3Test, CrossProductIsRightHanded) {
  ExpectNear(Cross3({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
  ExpectNear(Cross3({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
  ExpectNear(Cross3({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
  EXPECT_EQ(Dot3({1, 2, 3}, {4, -5, 6}), 12.0);
  EXPECT_DOUBLE_EQ(Len3({2, 3, 6}), 7.0);
}

// Here n.p = 3 / sqrt(2), so the parallel part is 3 / 2 along both x and y, and subtracting it
// from p leaves (-0.5, 0.5, 3).
TEST(Vec3Test, SplitAlongAxisGivesPartsThatAddBack) {
  const Vec3 p{1, 2, 3};
  const Vec3 n = Unit3({1, 1, 0});
  const AxisSplit3 split = SplitAlongAxis3(p, n);
  ExpectNear(split.parallel, {1.5, 1.5, 0});
  ExpectNear(split.perpendicular, {-0.5, 0.5, 3});
  EXPECT_NEAR(Dot3(split.perpendicular, n), 0.0, 1e-12);
}

// A third of a turn about (1, 1, 1) carries x onto y, which exposes a wrong sign in the sine term.
// With an axis of 1e-11, Unit3 yields zero, the whole of p counts as perpendicular and the result
// is cos(pi / 3) p = 0.5 p.
TEST(Vec3Test, RotateAboutAxisFollowsTheRightHandRule) {
  struct Case {
    const char* name;
    Vec3 p;
    Vec3 axis;
    double angle;
    Vec3 turned;
  };
  const Case cases[] = {
      {"axis length ignored", {1, 0, 0}, {0, 0, 5}, kPi / 2, {0, 1, 0}},
      {"about x", {0, 1, 0}, {1, 0, 0}, kPi / 2, {0, 0, 1}},
      {"about y", {0, 0, 1}, {0, 2, 0}, kPi / 2, {1, 0, 0}},
      {"negative angle", {1, 0, 0}, {0, 0, 1}, -kPi / 2, {0, -1, 0}},
      {"reversed axis", {1, 0, 0}, {0, 0, -1}, kPi / 2, {0, -1, 0}},
      {"diagonal axis", {1, 0, 0}, {1, 1, 1}, 2 * kPi / 3, {0, 1, 0}},
      {"point on the axis", {2, 2, 2}, {1, 1, 1}, 1.0, {2, 2, 2}},
      {"off-plane point", {1, 0, 7}, {0, 0, 1}, kPi, {-1, 0, 7}},
      {"no axis: scaled by cos", {1, 2, 3}, {0, 0, 1e-11}, kPi / 3, {0.5, 1, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(RotateAboutAxis3(c.p, c.axis, c.angle), c.turned);
  }
}

// Swaps x and y; and diag(1, 2, 3).
constexpr Mat3 kSwapXY{{0, 1, 0, 1, 0, 0, 0, 0, 1}};
constexpr Mat3 kDiag123{{1, 0, 0, 0, 2, 0, 0, 0, 3}};
// Not symmetric, so mixing up rows and columns changes the results.
constexpr Mat3 kGeneral{{1, 2, 3, 4, 5, 6, 7, 8, 10}};

// Exact equality suits the small integers used here, whose products and sums have no rounding.
void ExpectEq(const Mat3& actual, const Mat3& expected) {
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(testing::Message() << "element (" << i / 3 << ", " << i % 3 << ")");
    EXPECT_EQ(actual.m[i], expected.m[i]);
  }
}

// Row by row: 1 - 2 + 6 = 5, 4 - 5 + 12 = 11 and 7 - 8 + 20 = 19. Reading by columns would give 11
// first.
TEST(Mat3Test, MatVecUsesRowsInOrder) {
  ExpectNear(MatVec3(kGeneral, {1, -1, 2}), {5, 11, 19});
}

TEST(Mat3Test, MatMulTakesTheFirstOperandAsTheRightHandFactor) {
  // B * A with A = swap, B = diag: rows (0, 1, 0), (2, 0, 0), (0, 0, 3).
  ExpectEq(MatMul3(kSwapXY, kDiag123), Mat3{{0, 1, 0, 2, 0, 0, 0, 0, 3}});
  // Mapping with the product maps with the first operand first.
  const Vec3 v{1, -2, 3};
  // kGeneral maps v to (6, 12, 21) and the swap then gives (12, 6, 21). The opposite order would
  // give (9, 15, 24), so this case tells the two apart.
  const Mat3 product = MatMul3(kGeneral, kSwapXY);
  ExpectNear(MatVec3(product, v), MatVec3(kSwapXY, MatVec3(kGeneral, v)));
}

TEST(Mat3Test, TransposeMirrorsAboutTheDiagonal) {
  ExpectEq(Transpose3(kGeneral), Mat3{{1, 4, 7, 2, 5, 8, 3, 6, 10}});
  ExpectEq(Transpose3(Transpose3(kGeneral)), kGeneral);
}

}  // namespace
}  // namespace wirerev
