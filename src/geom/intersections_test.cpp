/*
 * Pins down the boundary behaviour of the plane intersections and of the parameters along segments
 * and arcs. The table-driven tests loop over literal cases and tag a failure with the case's name
 * or input through SCOPED_TRACE. The line-line, line-circle and circle-circle tests preset the
 * outputs to a sentinel and compare them after the call whatever the result, so a routine that
 * writes a point while reporting none fails too. Several cases sit in pairs on either side of a
 * threshold, so changing a tolerance in the routines means moving the matching pair.
 */
#include "geom/intersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace wirerev {
namespace {

constexpr double kPi = std::numbers::pi;
// What the caller had in an output before the call; routines must leave it when they set nothing.
constexpr Vec2 kUnset{-99999, -99999};

void ExpectNear(Vec2 actual, Vec2 expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

// The zero start angle and sweep are fillers for the intersection routines. ArcParam would return
// 0 for such an arc whatever the point.
Arc2 Circle(Vec2 centre, double radius) {
  return {centre, radius, 0.0, 0.0};
}

// Turns the kind into text so that a failed comparison prints a word; a scoped enum has no stream
// output of its own.
const char* KindName(LineIntersection kind) {
  switch (kind) {
    case LineIntersection::kCrossing:
      return "crossing";
    case LineIntersection::kDegenerate:
      return "degenerate";
    case LineIntersection::kParallel:
      return "parallel";
    case LineIntersection::kCollinear:
      return "collinear";
  }
  // Reached only by a value outside the enumerators. Having no default label lets a compiler warn
  // when a new enumerator is not handled above.
  return "?";
}

// For p = (1, 5) on (0, 0)-(4, 0) the dot product 4 over the squared length 16 gives 0.25.
// Reversing the segment gives 12 / 16 = 0.75, so t depends on the direction. The cases 1.5 and
// -0.5 show that t is not clamped to the segment.
TEST(SegmentParamTest, MeasuresTheProjectionInSegmentLengths) {
  struct Case {
    Vec2 p;
    Seg2 seg;
    double t;
  };
  const Case cases[] = {
      {{1, 5}, {{0, 0}, {4, 0}}, 0.25},
      {{6, -1}, {{0, 0}, {4, 0}}, 1.5},
      {{-2, 3}, {{0, 0}, {4, 0}}, -0.5},
      {{1, 5}, {{4, 0}, {0, 0}}, 0.75},
      {{3, 1}, {{1, 1}, {1, 3}}, 0.0},
      // Squared length 1.6e-9 has no usable direction; 3.6e-9 does.
      {{2e-5, 0}, {{0, 0}, {4e-5, 0}}, 0.0},
      {{3e-5, 0}, {{0, 0}, {6e-5, 0}}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "p = (" << c.p.x << ", " << c.p.y << ")");
    EXPECT_NEAR(SegmentParam(c.p, c.seg), c.t, 1e-12);
  }
}

// With a clockwise arc from pi/2 by -pi/2, the point (0, -1) has direction 3pi/2 and a raw
// parameter of -2. One full turn is 4 sweeps here, so the wrapped result is 2. The wrap adds a
// positive amount for either sign of the sweep, because the routine divides the turn by |sweep|.
TEST(ArcParamTest, MeasuresTheDirectionInSweepsAndWrapsOnce) {
  struct Case {
    Vec2 p;
    Arc2 arc;
    double t;
  };
  const Case cases[] = {
      {{0, 1}, {{0, 0}, 1, 0, kPi / 2}, 1.0},        {{0, -1}, {{0, 0}, 1, 0, kPi / 2}, 3.0},
      {{1, 0}, {{0, 0}, 1, kPi / 2, -kPi / 2}, 1.0}, {{0, -1}, {{0, 0}, 1, kPi / 2, -kPi / 2}, 2.0},
      {{2, 1}, {{2, 3}, 2, kPi, kPi}, 0.5},          {{0, 1}, {{0, 0}, 1, 0, 9e-7}, 0.0},
      {{0, 1}, {{0, 0}, 1, 0, -9e-7}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "p = (" << c.p.x << ", " << c.p.y << "), start "
                                    << c.arc.startAngle << ", sweep " << c.arc.sweep);
    EXPECT_NEAR(ArcParam(c.p, c.arc), c.t, 1e-12);
  }
  // A sweep of exactly 0.000001 is still used.
  EXPECT_NEAR(ArcParam({0, 1}, {{0, 0}, 1, 0, 1e-6}), kPi / 2 * 1e6, 1e-6);
}

// For ref = (-4, 1) the distances are sqrt(82) to (5, 0) and sqrt(2) to (-5, 0), so the points
// change places. For (0, 7) both are sqrt(74) and nothing moves.
TEST(NearerFirstTest, SwapsOnlyWhenTheSecondPointIsStrictlyNearer) {
  struct Case {
    Vec2 ref;
    Vec2 first;
    Vec2 second;
  };
  const Case cases[] = {
      {{-4, 1}, {-5, 0}, {5, 0}},
      {{4, 1}, {5, 0}, {-5, 0}},
      {{0, 7}, {5, 0}, {-5, 0}},  // a tie keeps the order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ref = (" << c.ref.x << ", " << c.ref.y << ")");
    // Set afresh for each case, since the call swaps its arguments in place.
    Vec2 p1{5, 0};
    Vec2 p2{-5, 0};
    NearerFirst(p1, p2, c.ref);
    ExpectNear(p1, c.first, 0.0);
    ExpectNear(p2, c.second, 0.0);
  }
}

// In the last check both offsets are below the limit, but the distance is about 0.0000566, so the
// test is on the distance and not on each coordinate. The limit itself is measured from the
// origin, where the subtraction adds no rounding, to show that the comparison is strict.
TEST(SamePointTest, AcceptsPointsCloserThanFiveHundredThousandths) {
  EXPECT_TRUE(SamePoint({1, 1}, {1, 1}));
  EXPECT_TRUE(SamePoint({1, 1}, {1.00004, 1}));
  EXPECT_FALSE(SamePoint({0, 0}, {0, 0.00005}));
  EXPECT_FALSE(SamePoint({1, 1}, {1.00004, 1.00004}));
}

// For p = (0, 2) on the line (0, 0)-(2, 2), t = 4 / 8 = 0.5 and the foot is (1, 1). Unlike
// SegmentParam, which gives up at a squared length of 2.5e-09, this routine refuses only a squared
// length of zero.
TEST(FootOnLineTest, DropsThePerpendicularUnlessTheEndsAreEqual) {
  struct Case {
    Vec2 p;
    Seg2 line;
    Vec2 foot;
    double t;
  };
  const Case cases[] = {
      {{2, 3}, {{0, 0}, {4, 0}}, {2, 0}, 0.5},
      {{-1, -1}, {{0, 0}, {4, 0}}, {-1, 0}, -0.25},
      {{0, 2}, {{0, 0}, {2, 2}}, {1, 1}, 0.5},
      // Any nonzero length gives a foot, however short.
      {{1e-10, 5}, {{0, 0}, {1e-10, 0}}, {1e-10, 0}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "p = (" << c.p.x << ", " << c.p.y << ")");
    Vec2 foot = kUnset;
    double t = -99999;
    // ASSERT ends the test here on failure, because foot and t would still hold their presets and
    // the comparisons below would mean nothing.
    ASSERT_TRUE(FootOnLine(c.p, c.line, foot, t));
    ExpectNear(foot, c.foot, 1e-12);
    EXPECT_NEAR(t, c.t, 1e-12);
  }

  Vec2 foot = kUnset;
  double t = -99999;
  EXPECT_FALSE(FootOnLine({1, 2}, {{3, 3}, {3, 3}}, foot, t));
  ExpectNear(foot, kUnset, 0.0);
  EXPECT_EQ(t, -99999);
}

// The two tolerance cases pull cross product and angle apart. The short lines have a cross product
// of only about 6e-8 but a tangent of 1/4096, above 1e-4, so they cross. The long lines have a
// cross product of magnitude 1 but a tangent of 1/16384, below 1e-4, so they are parallel.
TEST(IntersectLinesTest, ClassifiesAndLocatesTheCrossing) {
  // A power of two, so the tiny slope and the far crossing are exact in binary: t1 = -262144, and
  // -262144 / 64 = -4096.
  constexpr double kStep = 1.0 / 64;
  struct Case {
    const char* name;
    Seg2 first;
    Seg2 second;
    double tol;
    LineIntersection kind;
    LineCrossing crossing;
  };
  const LineCrossing unset{kUnset, -99999, -99999};
  const Case cases[] = {
      {"crossing",
       {{0, 0}, {2, 0}},
       {{1, -1}, {1, 1}},
       1e-4,
       LineIntersection::kCrossing,
       {{1, 0}, 0.5, 0.5}},
      {"oblique",
       {{0, 0}, {2, 2}},
       {{0, 2}, {2, 0}},
       1e-4,
       LineIntersection::kCrossing,
       {{1, 1}, 0.5, 0.5}},
      {"beyond both segments",
       {{0, 0}, {1, 0}},
       {{3, 1}, {3, 2}},
       1e-4,
       LineIntersection::kCrossing,
       {{3, 0}, 3, -1}},
      {"perpendicular, zero dot product",
       {{0, 0}, {1, 0}},
       {{5, -1}, {5, 1}},
       1e-4,
       LineIntersection::kCrossing,
       {{5, 0}, 5, 0.5}},
      // The tangent of the angle decides, not the size of the cross product.
      {"short lines at an angle above tolerance",
       {{0, 0}, {kStep, 0}},
       {{0, 1}, {kStep, 1 + kStep / 4096}},
       1e-4,
       LineIntersection::kCrossing,
       {{-4096, 0}, -262144, -262144}},
      {"long lines at an angle below tolerance",
       {{0, 0}, {128, 0}},
       {{0, 1}, {128, 1 + 128.0 / 16384}},
       1e-4,
       LineIntersection::kParallel,
       unset},
      {"parallel", {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 1e-4, LineIntersection::kParallel, unset},
      {"parallel, opposite direction",
       {{0, 0}, {1, 0}},
       {{1, 1}, {0, 1}},
       1e-4,
       LineIntersection::kParallel,
       unset},
      {"collinear", {{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, 1e-4, LineIntersection::kCollinear, unset},
      {"collinear within tolerance",
       {{0, 0}, {1, 0}},
       {{2, 0.00005}, {3, 0.00005}},
       1e-4,
       LineIntersection::kCollinear,
       unset},
      {"parallel just beyond tolerance",
       {{0, 0}, {1, 0}},
       {{2, 0.0002}, {3, 0.0002}},
       1e-4,
       LineIntersection::kParallel,
       unset},
      {"second line too short to be collinear",
       {{0, 0}, {1, 0}},
       {{2, 0}, {2.00005, 0}},
       1e-4,
       LineIntersection::kParallel,
       unset},
      {"first line a point",
       {{1, 1}, {1, 1}},
       {{0, 0}, {0, 1}},
       1e-4,
       LineIntersection::kDegenerate,
       unset},
      {"second line a point",
       {{0, 0}, {1, 0}},
       {{2, 2}, {2, 2}},
       1e-4,
       LineIntersection::kDegenerate,
       unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the sentinel, so for the kinds other than kCrossing the comparisons below prove
    // that crossing was left alone.
    LineCrossing crossing = unset;
    EXPECT_STREQ(KindName(IntersectLines(c.first, c.second, c.tol, crossing)), KindName(c.kind));
    ExpectNear(crossing.point, c.crossing.point);
    EXPECT_NEAR(crossing.t1, c.crossing.t1, 1e-9);
    EXPECT_NEAR(crossing.t2, c.crossing.t2, 1e-9);
  }
}

// Off the centre, the foot is (3, 1) at distance 2, so the half chord is sqrt(25 - 4) = sqrt(21).
// The line y = 4.99999 appears twice: with tol 1e-4 its depth of 1e-5 makes it a tangent with p1
// on the circle and p2 at the foot, while with tol 1e-6 the chord ends are computed and still
// counted as 1.
TEST(IntersectLineCircleTest, CountsAndOrdersThePoints) {
  const Arc2 unit5 = Circle({0, 0}, 5);
  struct Case {
    const char* name;
    Seg2 line;
    Arc2 circle;
    double tol;
    int count;
    Vec2 p1;
    Vec2 p2;
  };
  const Case cases[] = {
      {"through the centre", {{-10, 0}, {10, 0}}, unit5, 1e-4, 2, {5, 0}, {-5, 0}},
      {"first point towards the end", {{10, 0}, {-10, 0}}, unit5, 1e-4, 2, {-5, 0}, {5, 0}},
      {"off the centre",
       {{3, -10}, {3, 10}},
       Circle({1, 1}, 5),
       1e-4,
       2,
       {3, 1 + std::sqrt(21.0)},
       {3, 1 - std::sqrt(21.0)}},
      {"exact tangent", {{-10, 5}, {10, 5}}, unit5, 1e-4, 1, {0, 5}, {0, 5}},
      // Within 1e-9 a line is a tangent whatever the tolerance.
      {"tangent without tolerance",
       {{-10, 4.9999999995}, {10, 4.9999999995}},
       unit5,
       0.0,
       1,
       {0, 4.9999999995},
       {0, 4.9999999995}},
      {"near tangent outside",
       {{-10, 5.00001}, {10, 5.00001}},
       unit5,
       1e-4,
       1,
       {0, 5},
       {0, 5.00001}},
      {"near tangent inside",
       {{-10, 4.99999}, {10, 4.99999}},
       unit5,
       1e-4,
       1,
       {0, 5},
       {0, 4.99999}},
      {"outside by exactly the tolerance",
       {{-10, 5.5}, {10, 5.5}},
       unit5,
       0.5,
       1,
       {0, 5},
       {0, 5.5}},
      // Cuts deeper than the tolerance but less than 0.00005: two points, counted once.
      {"shallow cut",
       {{-10, 4.99999}, {10, 4.99999}},
       unit5,
       1e-6,
       1,
       {std::sqrt(9.99999e-5), 4.99999},
       {-std::sqrt(9.99999e-5), 4.99999}},
      {"cut deeper than 0.00005",
       {{-10, 4.9999}, {10, 4.9999}},
       unit5,
       1e-6,
       2,
       {std::sqrt(9.9999e-4), 4.9999},
       {-std::sqrt(9.9999e-4), 4.9999}},
      {"miss", {{-10, 5.001}, {10, 5.001}}, unit5, 1e-4, 0, kUnset, kUnset},
      {"line without direction", {{1, 1}, {1, 1}}, unit5, 1e-4, 0, kUnset, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec2 p1 = kUnset;
    Vec2 p2 = kUnset;
    EXPECT_EQ(IntersectLineCircle(c.line, c.circle, c.tol, p1, p2), c.count);
    ExpectNear(p1, c.p1);
    ExpectNear(p2, c.p2);
  }
}

// For radii 5 and 5 with centres 8 apart, the chord lies 64 / 16 = 4 from each centre and its half
// length is 3, giving (4, 3) and (4, -3). When the first circle touches the second from inside,
// the chord distance is (9 - 25 + 4) / 4 = -3, and its sign puts the touching point at (-3, 0),
// away from the second centre.
TEST(IntersectCirclesTest, CountsAndPlacesLeftPointFirst) {
  struct Case {
    const char* name;
    Arc2 first;
    Arc2 second;
    double tol;
    // -1 for coinciding circles is kept apart from 0 for no common point; both must leave p1 and
    // p2 at the sentinel.
    int count;
    Vec2 p1;
    Vec2 p2;
  };
  const Case cases[] = {
      {"two points", Circle({0, 0}, 5), Circle({8, 0}, 5), 1e-4, 2, {4, 3}, {4, -3}},
      {"left of the line of centres first",
       Circle({0, 0}, 5),
       Circle({0, 8}, 5),
       1e-4,
       2,
       {-3, 4},
       {3, 4}},
      {"chord through the second centre",
       Circle({0, 0}, 5),
       Circle({4, 0}, 3),
       1e-4,
       2,
       {4, 3},
       {4, -3}},
      {"touching outside", Circle({0, 0}, 5), Circle({10, 0}, 5), 1e-4, 1, {5, 0}, {5, 0}},
      {"touching inside the first", Circle({0, 0}, 5), Circle({2, 0}, 3), 1e-4, 1, {5, 0}, {5, 0}},
      {"touching inside the second",
       Circle({0, 0}, 3),
       Circle({2, 0}, 5),
       1e-4,
       1,
       {-3, 0},
       {-3, 0}},
      // Both points are the first circle's, though the second is 0.0004 off.
      {"nearly touching", Circle({0, 0}, 5), Circle({10.0004, 0}, 5), 5e-4, 1, {5, 0}, {5, 0}},
      {"nearly touching, tolerance too small", Circle({0, 0}, 5), Circle({10.0004, 0}, 5), 5e-5, 0,
       kUnset, kUnset},
      {"apart", Circle({0, 0}, 5), Circle({10.1, 0}, 5), 1e-4, 0, kUnset, kUnset},
      {"one inside the other", Circle({0, 0}, 5), Circle({1, 0}, 2), 1e-4, 0, kUnset, kUnset},
      {"same circle", Circle({3, 4}, 5), Circle({3, 4}, 5), 1e-4, -1, kUnset, kUnset},
      {"same circle within tolerance", Circle({0, 0}, 5), Circle({0.00001, 0}, 5.00001), 1e-4, -1,
       kUnset, kUnset},
      {"concentric", Circle({0, 0}, 5), Circle({0, 0}, 6), 1e-4, 0, kUnset, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec2 p1 = kUnset;
    Vec2 p2 = kUnset;
    EXPECT_EQ(IntersectCircles(c.first, c.second, c.tol, p1, p2), c.count);
    ExpectNear(p1, c.p1);
    ExpectNear(p2, c.p2);
  }
}

}  // namespace
}  // namespace wirerev
