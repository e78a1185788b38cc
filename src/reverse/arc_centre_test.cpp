// Arc centres: every centre kind in every plane and for every guide, read from and written to the
// post variables as the main loop leaves them; the radius arcs near half a turn; the warnings
// that let the run go on and the stop for an unknown arctype.
#include "reverse/arc_centre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "base/console.h"
#include "base/messages.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

constexpr double kUntouched = -777.0;
// sqrt(10^2 - 5^2): how far the centre of a radius-10 arc over a chord of 10 lies off the chord.
const double kH10 = std::sqrt(75.0);

// The variables of one guide, as the arc blocks of the NC program fill them.
struct GuideNames {
  NumericVariable code;
  NumericVariable point[3];
  NumericVariable words[3];
  NumericVariable radius;
  NumericVariable plane;
  NumericVariable centre[3];
};

const GuideNames& NamesOf(ArcGuide guide) {
  static const GuideNames kMainNames{kGcode,  {kX, kY, kZ}, {kI, kJ, kK},
                                     kArcrad, kPlane,       {kXc, kYc, kZc}};
  static const GuideNames kLowerNames{kGcodeL, {kX, kY, kZ}, {kI, kJ, kK},
                                      kArcrad, kPlane,       {kXc, kYc, kZc}};
  static const GuideNames kUpperNames{kGcodeU,  {kWx, kWy, kWz}, {kWi, kWj, kWk},
                                      kWarcrad, kWplane,         {kWxc, kWyc, kWzc}};
  if (guide == ArcGuide::kLower) return kLowerNames;
  if (guide == ArcGuide::kUpper) return kUpperNames;
  return kMainNames;
}

struct ArcCase {
  const char* name;
  ArcGuide guide;
  double code;  // gcode, gcode_l or gcode_u
  double plane;
  double arctype;
  Vec3 start;  // x, y, z of the start (previous values)
  Vec3 end;    // x, y, z of the end (current values)
  Vec3 words;  // i, j, k
  double radius;
  Vec3 centre;  // xc, yc, zc expected
};

class ArcCentreTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

  // Messages whose texts are their numbers and a fresh set of tables; again after a stop.
  static void Fresh() {
    test::FreshRunWithTables();
    SetErrorContext("pcir");
    gTestHost.keyWaits = 0;
  }

  static void Set(const NumericVariable (&names)[3], const Vec3& values) {
    gPost.VR[names[0]] = values.x;
    gPost.VR[names[1]] = values.y;
    gPost.VR[names[2]] = values.z;
  }

  // Sets the case's guide up. Everything the other guides read holds values that would give a
  // different centre if read by mistake, and every centre variable starts as kUntouched.
  static void Arrange(const ArcCase& c) {
    const bool counterClockwise = std::fmod(std::trunc(c.code), 10.0) == 3.0;
    for (NumericVariable n : {kX, kY, kZ, kI, kJ, kK, kWx, kWy, kWz, kWi, kWj, kWk}) {
      gPost.VR[n] = 50.0 + static_cast<int>(n);
      gPost.VP[n] = 20.0 + static_cast<int>(n);
    }
    for (NumericVariable n : {kXc, kYc, kZc, kWxc, kWyc, kWzc}) gPost.VR[n] = kUntouched;
    gPost.VR[kArcrad] = 7.5;
    gPost.VR[kWarcrad] = 7.5;
    gPost.VR[kGcode] = counterClockwise ? 2.0 : 3.0;
    gPost.VR[kGcodeL] = counterClockwise ? 22.0 : 23.0;
    gPost.VR[kGcodeU] = counterClockwise ? 32.0 : 33.0;
    gPost.VR[kPlane] = c.plane == 1.0 ? 2.0 : 1.0;
    gPost.VR[kWplane] = gPost.VR[kPlane];

    const GuideNames& own = NamesOf(c.guide);
    gPost.VR[own.code] = c.code;
    gPost.VR[own.plane] = c.plane;
    gPost.VR[kArctype] = c.arctype;
    gPost.VP[own.point[0]] = c.start.x;
    gPost.VP[own.point[1]] = c.start.y;
    gPost.VP[own.point[2]] = c.start.z;
    Set(own.point, c.end);
    Set(own.words, c.words);
    gPost.VR[own.radius] = c.radius;
  }

  static void ExpectCentre(const NumericVariable (&names)[3], const Vec3& expected) {
    EXPECT_NEAR(gPost.VR[names[0]], expected.x, 1e-9);
    EXPECT_NEAR(gPost.VR[names[1]], expected.y, 1e-9);
    EXPECT_NEAR(gPost.VR[names[2]], expected.z, 1e-9);
  }

  static void RunCases(const ArcCase* cases, size_t count) {
    for (size_t n = 0; n < count; ++n) {
      const ArcCase& c = cases[n];
      SCOPED_TRACE(c.name);
      Arrange(c);
      gTestHost.screen.clear();
      ASSERT_FALSE(test::Aborts([&] { ReconstructArcCentre(c.guide, 12.0); }));
      ExpectCentre(NamesOf(c.guide).centre, c.centre);
      // The other guide's centre stays as it was.
      const ArcGuide other = c.guide == ArcGuide::kUpper ? ArcGuide::kMain : ArcGuide::kUpper;
      ExpectCentre(NamesOf(other).centre, {kUntouched, kUntouched, kUntouched});
      EXPECT_EQ(gTestHost.screen, "");
    }
  }
};

TEST_F(ArcCentreTest, CentreWordsInEveryPlane) {
  // Start (1, 2, 3), words i 10, j 20, k 30 unless stated. Plane 1 takes y, z, x and j, k, i;
  // plane 2 takes x, z, y and i, k, j; the centre goes to xc, yc, zc in that order.
  const Vec3 s{1, 2, 3};
  const Vec3 e{7, 8, 9};
  const Vec3 w{10, 20, 30};
  const ArcCase cases[] = {
      // arctype 1: the words themselves, reordered by the plane.
      {"absolute, plane 0", ArcGuide::kMain, 3, 0, 1, s, e, {4, 5, 6}, 0, {4, 5, 6}},
      {"absolute, plane 1", ArcGuide::kMain, 3, 1, 1, s, e, {4, 5, 6}, 0, {5, 6, 4}},
      {"absolute, plane 2", ArcGuide::kMain, 3, 2, 1, s, e, {4, 5, 6}, 0, {4, 6, 5}},
      // arctype 2: start + words: (1+1, 2+1, 3+0).
      {"from start, plane 0", ArcGuide::kMain, 2, 0, 2, s, e, {1, 1, 0}, 0, {2, 3, 3}},
      // arctype 3: start - words: (1-1, 2-1, 3-0).
      {"start from centre, plane 0", ArcGuide::kMain, 2, 0, 3, s, e, {1, 1, 0}, 0, {0, 1, 3}},
      // (y, z, x) + (j, k, i) = (2+20, 3+30, 1+10).
      {"from start, plane 1", ArcGuide::kMain, 2, 1, 2, s, e, w, 0, {22, 33, 11}},
      // (x, z, y) - (i, k, j) = (1-10, 3-30, 2-20).
      {"start from centre, plane 2", ArcGuide::kMain, 2, 2, 3, s, e, w, 0, {-9, -27, -18}},
      // Full circles: start = end; the centre words still fix the centre. (10-10, 5+0, 0+0).
      {"full circle, relative",
       ArcGuide::kMain,
       2,
       0,
       2,
       {10, 5, 0},
       {10, 5, 0},
       {-10, 0, 0},
       0,
       {0, 5, 0}},
      {"full circle, absolute",
       ArcGuide::kMain,
       3,
       0,
       1,
       {10, 5, 0},
       {10, 5, 0},
       {0, 5, 0},
       0,
       {0, 5, 0}},
      // Integer parts, toward zero: arctype 2.5 is 2 (not 3), plane -0.5 is plane 0.
      {"arctype 2.5", ArcGuide::kMain, 2, 0, 2.5, s, e, {1, 1, 0}, 0, {2, 3, 3}},
      {"plane -0.5", ArcGuide::kMain, 3, -0.5, 1, s, e, {4, 5, 6}, 0, {4, 5, 6}},
      // The lower guide reads the same x, y, z and i, j, k as the main arc: (1+1, 2+1, 3+0).
      {"lower guide, from start", ArcGuide::kLower, 22, 0, 2, s, e, {1, 1, 0}, 0, {2, 3, 3}},
      // The upper guide reads wx, wy, wz and wi, wj, wk in wplane's order: as plane 1 above.
      {"upper guide, from start, plane 1", ArcGuide::kUpper, 33, 1, 2, s, e, w, 0, {22, 33, 11}},
  };
  RunCases(cases, std::size(cases));
}

TEST_F(ArcCentreTest, RadiusArcsPickTheirSideByDirectionAndSign) {
  // Chord (0, 0) to (10, 0) unless stated: the centres of radius 10 lie at x 5, kH10 above or
  // below the chord. Counter-clockwise with a positive radius (at most half a turn) puts the
  // centre left of the chord, clockwise right of it; a negative radius (more than half a turn)
  // swaps the sides. The depth component of a radius arc's centre is 0.
  const Vec3 s{0, 0, -2};
  const Vec3 e{10, 0, -2};
  const ArcCase cases[] = {
      // The chord is the diameter: the centre is its midpoint.
      {"radius 5, tangent", ArcGuide::kMain, 3, 0, 5, s, e, {}, 5, {5, 0, 0}},
      {"ccw, below half a turn", ArcGuide::kMain, 3, 0, 5, s, e, {}, 10, {5, kH10, 0}},
      {"cw, below half a turn", ArcGuide::kMain, 2, 0, 5, s, e, {}, 10, {5, -kH10, 0}},
      {"ccw, above half a turn", ArcGuide::kMain, 3, 0, 5, s, e, {}, -10, {5, -kH10, 0}},
      {"cw, above half a turn", ArcGuide::kMain, 2, 0, 5, s, e, {}, -10, {5, kH10, 0}},
      // gcode 2.7 is 2, clockwise.
      {"gcode 2.7", ArcGuide::kMain, 2.7, 0, 5, s, e, {}, 10, {5, -kH10, 0}},
      // Chord (2, 1) to (8, 9): length 10, midpoint (5, 5), unit (0.6, 0.8), left normal
      // (-0.8, 0.6), offset sqrt(13^2 - 5^2) = 12: left (-4.6, 12.2), right (14.6, -2.2).
      {"oblique, ccw", ArcGuide::kMain, 3, 0, 5, {2, 1, 0}, {8, 9, 0}, {}, 13, {-4.6, 12.2, 0}},
      {"oblique, cw", ArcGuide::kMain, 2, 0, 5, {2, 1, 0}, {8, 9, 0}, {}, 13, {14.6, -2.2, 0}},
      {"oblique, cw long",
       ArcGuide::kMain,
       2,
       0,
       5,
       {2, 1, 0},
       {8, 9, 0},
       {},
       -13,
       {-4.6, 12.2, 0}},
      // Plane 1: start (y, z) = (0, 0), end (10, 0), whatever x is; the direction as is.
      {"plane 1, ccw", ArcGuide::kMain, 3, 1, 5, {-3, 0, 0}, {-3, 10, 0}, {}, 10, {5, kH10, 0}},
      {"plane 1, cw", ArcGuide::kMain, 2, 1, 5, {-3, 0, 0}, {-3, 10, 0}, {}, 10, {5, -kH10, 0}},
      // Plane 2: (x, z) from (0, 0) to (10, 0). Seen along +y the plane turns the other way,
      // so code 2 puts the centre left of the chord in (x, z), code 3 right of it.
      {"plane 2, code 2", ArcGuide::kMain, 2, 2, 5, {0, 4, 0}, {10, 4, 0}, {}, 10, {5, kH10, 0}},
      {"plane 2, code 3", ArcGuide::kMain, 3, 2, 5, {0, 4, 0}, {10, 4, 0}, {}, 10, {5, -kH10, 0}},
      // arctype 4: radius sqrt(3^2 + 4^2) = 5 from the words, not the radius word -7; chord
      // (0, 0) to (8, 0): half 4, offset 3, left for ccw.
      {"radius from words",
       ArcGuide::kMain,
       3,
       0,
       4,
       {0, 0, 0},
       {8, 0, 0},
       {3, 4, 0},
       -7,
       {4, 3, 0}},
      // All words 0: the radius word -5 instead, the longer arc: right of the chord.
      {"radius word when words are 0",
       ArcGuide::kMain,
       3,
       0,
       4,
       {0, 0, 0},
       {8, 0, 0},
       {},
       -5,
       {4, -3, 0}},
      // The lower guide's direction comes from gcode_l (gcode says the opposite).
      {"lower guide, 23", ArcGuide::kLower, 23, 0, 5, s, e, {}, 10, {5, kH10, 0}},
      {"lower guide, 22", ArcGuide::kLower, 22, 0, 5, s, e, {}, 10, {5, -kH10, 0}},
      // The upper guide: gcode_u, wx, wy, wz, warcrad and wplane (arcrad is 7.5, plane 1).
      {"upper guide, 33", ArcGuide::kUpper, 33, 0, 5, s, e, {}, 10, {5, kH10, 0}},
      {"upper guide, 32, wplane 2",
       ArcGuide::kUpper,
       32,
       2,
       5,
       {0, 4, 0},
       {10, 4, 0},
       {},
       10,
       {5, kH10, 0}},
  };
  RunCases(cases, std::size(cases));
}

TEST_F(ArcCentreTest, RadiusArcsNearHalfATurnKeepTheCentreOnTheArc) {
  struct RadiusCase {
    const char* name;
    Vec2 end;  // from (0, 0)
    double radius;
    bool clockwise;
    Vec2 centre;
  };
  // The circles around start and end only touch within the tolerance. The centre must still be
  // equally far from start and end, at the radius, when the chord allows it; a chord longer than
  // the diameter takes the tangent point, at the radius from the start.
  const RadiusCase cases[] = {
      // Chord 9.99992, 0.00008 short of the diameter: half 4.99996, offset
      // sqrt((5 - 4.99996)(5 + 4.99996)) = sqrt(0.0003999984) = 0.02 sqrt(0.999996)
      // = 0.01999995999996, not the tangent point (5, 0).
      {"chord a little short, ccw", {9.99992, 0}, 5, false, {4.99996, 0.01999995999996}},
      {"chord a little short, cw", {9.99992, 0}, 5, true, {4.99996, -0.01999995999996}},
      {"chord a little short, cw long", {9.99992, 0}, -5, true, {4.99996, 0.01999995999996}},
      // Chords a little longer than the diameter, within the first and within the second
      // tolerance: the tangent point (5, 0), not the chord's midpoint.
      {"chord 10.00004", {10.00004, 0}, 5, false, {5, 0}},
      {"chord 10.0004", {10.0004, 0}, 5, true, {5, 0}},
      {"chord 10.0004, long arc", {10.0004, 0}, -5, false, {5, 0}},
      {"chord 10.0004 upwards", {0, 10.0004}, 5, false, {0, 5}},
  };
  for (const RadiusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RadiusArcCentre found = CentreFromRadius({0, 0}, c.end, c.radius, c.clockwise);
    ASSERT_EQ(found.outcome, RadiusArcOutcome::kFound);
    EXPECT_NEAR(found.centre.x, c.centre.x, 1e-10);
    EXPECT_NEAR(found.centre.y, c.centre.y, 1e-10);
    const double chord = Dist2({0, 0}, c.end);
    EXPECT_NEAR(Dist2(found.centre, {0, 0}), std::fabs(c.radius), 1e-4);
    if (chord <= 2.0 * std::fabs(c.radius)) {
      EXPECT_NEAR(Dist2(found.centre, {0, 0}), Dist2(found.centre, c.end), 1e-9);
    }
  }
}

TEST_F(ArcCentreTest, RadiusArcsWithoutACentre) {
  struct RadiusCase {
    const char* name;
    Vec2 end;  // from (0, 0)
    double radius;
    RadiusArcOutcome outcome;
  };
  const RadiusCase cases[] = {
      {"start is end", {0, 0}, 5, RadiusArcOutcome::kSamePoint},
      {"start and end 0.00001 apart", {0.00001, 0}, 5, RadiusArcOutcome::kSamePoint},
      // 10.0009 is 0.0009 longer than the diameter, beyond the second tolerance 0.0005.
      {"chord 10.0009, radius 5", {10.0009, 0}, 5, RadiusArcOutcome::kNoCentre},
      {"chord 10, radius 4", {10, 0}, 4, RadiusArcOutcome::kNoCentre},
      {"radius 0", {10, 0}, 0, RadiusArcOutcome::kNoCentre},
      {"radius not a number",
       {10, 0},
       std::numeric_limits<double>::quiet_NaN(),
       RadiusArcOutcome::kNoCentre},
  };
  for (const RadiusCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CentreFromRadius({0, 0}, c.end, c.radius, false).outcome, c.outcome);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(ArcCentreTest, RadiusArcWithoutACentreWarnsAndTheRunGoesOn) {
  struct WarningCase {
    const char* name;
    double plane;
    double arctype;
    Vec3 start;
    Vec3 end;
    Vec3 words;
    double radius;
    int message;
  };
  const WarningCase cases[] = {
      {"full circle by radius", 0, 5, {10, 0, 0}, {10, 0, 0}, {}, 5, 10383},
      // No plane: start and end are both taken as (0, 0, 0).
      {"plane 3", 3, 5, {0, 0, 0}, {10, 0, 0}, {}, 10, 10383},
      {"start and end 0.00001 apart", 0, 5, {0, 0, 0}, {0.00001, 0, 0}, {}, 5, 10383},
      // Words all 0, radius word 4, chord 10.
      {"radius too short", 0, 4, {0, 0, 0}, {10, 0, 0}, {}, 4, 10440},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(
        {c.name, ArcGuide::kMain, 3, c.plane, c.arctype, c.start, c.end, c.words, c.radius, {}});
    gTestHost.screen.clear();
    gTestHost.keyWaits = 0;
    // The line count is shown truncated, in six places.
    ASSERT_FALSE(test::Aborts([] { ReconstructArcCentre(ArcGuide::kMain, 42.9); }));
    EXPECT_EQ(gTestHost.screen, "<clear><prompt>" + std::to_string(c.message) +
                                    "\n10384    42\n<key><clear><prompt>");
    EXPECT_EQ(gTestHost.keyWaits, 1);
    ExpectCentre({kXc, kYc, kZc}, {0, 0, 0});
  }
  // The tables are still there and the next arc is found.
  Arrange({"next", ArcGuide::kMain, 3, 0, 5, {0, 0, 0}, {10, 0, 0}, {}, 10, {}});
  ReconstructArcCentre(ArcGuide::kMain, 43);
  ExpectCentre({kXc, kYc, kZc}, {5, kH10, 0});
}

TEST_F(ArcCentreTest, ArctypeSixLeavesThePostsCentre) {
  for (ArcGuide guide : {ArcGuide::kMain, ArcGuide::kLower, ArcGuide::kUpper}) {
    const double code = guide == ArcGuide::kMain ? 2 : (guide == ArcGuide::kLower ? 22 : 32);
    // 6.7 is arctype 6; words and radius would give centres of their own.
    Arrange({"", guide, code, 0, 6.7, {0, 0, 0}, {10, 0, 0}, {1, 2, 3}, 10, {}});
    Set(NamesOf(guide).centre, {1.25, -2.5, 3.75});
    ReconstructArcCentre(guide, 1);
    EXPECT_EQ(gPost.VR[NamesOf(guide).centre[0]], 1.25);
    EXPECT_EQ(gPost.VR[NamesOf(guide).centre[1]], -2.5);
    EXPECT_EQ(gPost.VR[NamesOf(guide).centre[2]], 3.75);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(ArcCentreTest, UnknownArctypeStopsTheRun) {
  // 0.99 and -0.5 are 0 by their integer part.
  for (double arctype : {0.0, 0.99, -0.5, 7.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(arctype);
    Fresh();
    Arrange({"", ArcGuide::kMain, 3, 0, arctype, {0, 0, 0}, {10, 0, 0}, {1, 2, 3}, 10, {}});
    EXPECT_TRUE(test::Aborts([] { ReconstructArcCentre(ArcGuide::kMain, 1); }));
    // The message, then the running postblock.
    EXPECT_EQ(gTestHost.screen.rfind("<clear><prompt>10328\n10164pcir\n", 0), 0u)
        << gTestHost.screen;
  }
}

}  // namespace
}  // namespace wirerev
