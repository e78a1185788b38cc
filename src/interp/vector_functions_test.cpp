// The vector, intersection and matrix functions, driven end to end: formulas compiled from text
// and run as a postline runs them, checked in the target and the variables after it.
#include "interp/vector_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/messages.h"
#include "base/string_utils.h"
#include "compiler/formula_compiler.h"
#include "compiler/lexer.h"
#include "files/run_files.h"
#include "geom/vectors.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::gTestHost;

constexpr double U = -777.0;  // a value no function writes: "untouched"
constexpr double N = kNoIntersection;
constexpr int kRun = 10;  // a0..a9, r0..r9, b0..b9

class VectorFunctionsTest : public test::MessagesAndTablesTest {
 protected:
  void SetUp() override {
    MessagesAndTablesTest::SetUp();
    Fresh();
  }

 public:
  // Messages and tables with the runs a0..a9, r0..r9 and b0..b9, in this order, so that b9 is the
  // last numeric variable; again after a case that ended in a fatal error.
  static void Fresh() {
    test::FreshRunWithTables();
    for (const char* run : {"a", "r", "b"}) {
      for (int i = 0; i < kRun; ++i) FindOrAddNumeric(Name(run, i).c_str());
    }
    SetPostLine(7);
    SetErrorContext("ptest");
  }

  static std::string Name(const char* run, int i) { return run + std::to_string(i); }
  static int16_t Index(const char* run, int i) { return FindNumeric(Name(run, i).c_str()); }

  // Sets run[0], run[1], ... to `values` (current values, or previous ones).
  static void Set(const char* run, const std::vector<double>& values, bool previous = false) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int16_t v = Index(run, static_cast<int>(i));
      (previous ? gPost.VP[v] : gPost.VR[v]) = values[i];
    }
  }

  // r0..r9 (current values, or previous ones).
  static std::vector<double> Results(bool previous = false) {
    const double* values = (previous ? gPost.VP.data : gPost.VR.data) + Index("r", 0);
    return {values, values + kRun};
  }

  static void ClearResults() {
    for (int i = 0; i < kRun; ++i) gPost.VR[Index("r", i)] = gPost.VP[Index("r", i)] = U;
  }

  // Compiles the postline formula `target = formula` and runs it as the executor does.
  static void RunLocal(const char* target, const std::string& formula) {
    Token t{kIdNumeric, FindNumeric(target)};
    if (std::string_view(target).starts_with("prv_")) t = {kIdPrevious, FindNumeric(target + 4)};
    ASSERT_GE(t.index, 0) << target;
    AppendToken(kIdOperator, kOpLocal);
    int32_t cursor = gPost.ptxin;  // on the target token
    AppendToken(t);
    CopyText(gLexer.nameBuffer, target);
    CompileFormula(formula, t.idtyp);
    RunLocalFormula(cursor);
  }

  // Runs `body`, which must stop the run, and returns what the error showed before its context.
  template <typename Body>
  static std::string Stop(Body body) {
    EXPECT_TRUE(test::Aborts(body));
    const std::string screen = gTestHost.screen;
    return screen.substr(0, screen.find("10164ptest\n"));
  }
};

// r0 := formula with the runs a and b set first; `expected` are r0, r1, ... and every result
// after them must be untouched.
struct Case {
  const char* formula;
  std::vector<double> a, b;
  std::vector<double> expected;
};

void ExpectResults(const Case& c, const std::vector<double>& results, double tolerance) {
  for (int i = 0; i < kRun; ++i) {
    SCOPED_TRACE(testing::Message() << "r" << i);
    const double want = i < static_cast<int>(c.expected.size()) ? c.expected[i] : U;
    EXPECT_NEAR(results[static_cast<size_t>(i)], want, tolerance);
  }
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    VectorFunctionsTest::Set("a", c.a);
    VectorFunctionsTest::Set("b", c.b);
    VectorFunctionsTest::ClearResults();
    VectorFunctionsTest::RunLocal("r0", c.formula);
    ExpectResults(c, VectorFunctionsTest::Results(), 1e-12);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

TEST_F(VectorFunctionsTest, TwoDimensionalVectors) {
  const double c30 = std::cos(30 * 0.01745329251994329);
  RunCases({
      // Numbers.
      {"dot(a0, b0)", {1, 2}, {3, 4}, {11}},
      {"lng(a0)", {3, -4}, {}, {5}},
      {"axb(a0, b0)", {1, 2}, {3, 4}, {-2}},
      {"axb(a0, b0)", {1, 0}, {0, 1}, {1}},
      // 2-vectors: r0 and r1, nothing after.
      {"vad(a0, b0)", {1, 2}, {3, 5}, {4, 7}},
      {"vsb(a0, b0)", {1, 2}, {3, 5}, {-2, -3}},
      {"vsc(a0, b0)", {2, 99}, {3, -1}, {6, -2}},
      {"vsa(a0, b0)", {10, 99}, {3, 4}, {6, 8}},
      {"vsa(a0, b0)", {10, 99}, {0, 0}, {0, 0}},
      {"vsa(a0, b0)", {1, 99}, {1e-200, 0}, {1, 0}},  // only an exact zero has no direction
      {"vnr(a0)", {3, 4}, {}, {0.6, 0.8}},
      {"vnr(a0)", {0, 0}, {}, {0, 0}},
      {"vlh(a0)", {1, 0}, {}, {0, 1}},
      {"vlh(a0)", {2, 3}, {}, {-3, 2}},
      {"vrh(a0)", {1, 0}, {}, {0, -1}},
      {"vrh(a0)", {2, 3}, {}, {3, -2}},
      {"veq(a0)", {2, -3}, {}, {2, -3}},
      // rot: b turned counter-clockwise by a degrees about the origin.
      {"rot(a0, b0)", {90, 99}, {1, 0}, {0, 1}},
      {"rot(a0, b0)", {-90, 99}, {2, 3}, {3, -2}},
      {"rot(a0, b0)", {30, 99}, {2, 0}, {2 * c30, 1}},
      {"rot(a0, b0)", {0, 99}, {2, 3}, {2, 3}},
  });
}

TEST_F(VectorFunctionsTest, ThreeDimensionalVectors) {
  RunCases({
      {"dot3(a0, b0)", {1, 2, 3}, {4, -5, 6}, {12}},
      {"lng3(a0)", {2, -3, 6}, {}, {7}},
      {"vaxb(a0, b0)", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"vaxb(a0, b0)", {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
      {"vadd(a0, b0)", {1, 2, 3}, {4, 5, 6}, {5, 7, 9}},
      {"vsub(a0, b0)", {1, 2, 3}, {4, 5, 7}, {-3, -3, -4}},
      {"vscl(a0, b0)", {2, 99, 99}, {1, -2, 3}, {2, -4, 6}},
      {"vsca(a0, b0)", {3, 99, 99}, {0, 0, -2}, {0, 0, -3}},
      {"vsca(a0, b0)", {3, 99, 99}, {1e-11, 0, 0}, {0, 0, 0}},
      {"vnrm(a0)", {0, 3, 4}, {}, {0, 0.6, 0.8}},
      {"vnrm(a0)", {1e-11, 0, 0}, {}, {0, 0, 0}},
      {"vnrm(a0)", {2e-10, 0, 0}, {}, {1, 0, 0}},
      {"vequ(a0)", {1, -2, 3}, {}, {1, -2, 3}},
  });
}

TEST_F(VectorFunctionsTest, RotationsAboutTheAxisVariables) {
  struct Rotation {
    const char* formula;
    double angle;
    Vec3 axis, fixed, point;
    std::vector<double> expected;
  };
  const Rotation cases[] = {
      // Right-handed about the axis through the origin; the axis length does not matter.
      {"rotv(a0, b0)", 90, {0, 0, 5}, {7, 7, 7}, {1, 0, 0}, {0, 1, 0}},
      {"rotv(a0, b0)", 90, {1, 0, 0}, {7, 7, 7}, {0, 1, 0}, {0, 0, 1}},
      {"rotv(a0, b0)", 120, {1, 1, 1}, {7, 7, 7}, {1, 0, 0}, {0, 1, 0}},
      {"rotv(a0, b0)", -90, {0, 0, 1}, {7, 7, 7}, {1, 2, 3}, {2, -1, 3}},
      // An axis too short to have a direction leaves cos(angle) times the point.
      {"rotv(a0, b0)", 60, {0, 0, 1e-11}, {7, 7, 7}, {2, 4, 6}, {1, 2, 3}},
      // rotp: about the axis through ptfix.
      {"rotp(a0, b0)", 90, {0, 0, 1}, {1, 1, 0}, {2, 1, 5}, {1, 2, 5}},
      {"rotp(a0, b0)", 180, {0, 1, 0}, {1, 0, 1}, {2, 3, 1}, {0, 3, 1}},
  };
  for (const Rotation& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formula << " by " << c.angle);
    Set("a", {c.angle});
    Set("b", {c.point.x, c.point.y, c.point.z});
    gPost.VR[kAxisx] = c.axis.x, gPost.VR[kAxisy] = c.axis.y, gPost.VR[kAxisz] = c.axis.z;
    gPost.VR[kPtfixx] = c.fixed.x, gPost.VR[kPtfixy] = c.fixed.y, gPost.VR[kPtfixz] = c.fixed.z;
    ClearResults();
    RunLocal("r0", c.formula);
    ExpectResults({c.formula, {}, {}, c.expected}, Results(), 1e-12);
    EXPECT_EQ(gPost.VR[kAxisz], c.axis.z);
    EXPECT_EQ(gPost.VR[kPtfixx], c.fixed.x);
  }
}

TEST_F(VectorFunctionsTest, Matrices) {
  const std::vector<double> swapXY = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  const std::vector<double> diag123 = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  const std::vector<double> counting = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  RunCases({
      // vmap: vector a by matrix b, a matrix that is not symmetric.
      {"vmap(a0, b0)", {1, 2, 3}, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {2, 3, 1}},
      {"vmap(a0, b0)", {1, 2, 3}, counting, {14, 32, 50}},
      {"matt(a0)", counting, {}, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
      // mmul a, b is b * a (swap first, then scale), not a * b ({0, 2, 0, 1, 0, 0, 0, 0, 3}).
      {"mmul(a0, b0)", swapXY, diag123, {0, 1, 0, 2, 0, 0, 0, 0, 3}},
      {"mmul(a0, b0)", diag123, swapXY, {0, 2, 0, 1, 0, 0, 0, 0, 3}},
      {"mteq(a0)", counting, {}, counting},
  });

  // Mapping with the product equals mapping with a first and with b after.
  Set("a", counting);
  Set("b", {2, 0, 1, -1, 3, 0, 0, 1, 1});
  RunLocal("r0", "mmul(a0, b0)");
  const std::vector<double> product = Results();
  const std::vector<double> v = {1, -2, 0.5};
  std::vector<double> direct(3), twoSteps(3), first(3);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      direct[i] += product[3 * i + k] * v[k];
      first[i] += counting[3 * i + k] * v[k];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) twoSteps[i] += gPost.VR[Index("b", 3 * i + k)] * first[k];
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(direct[i], twoSteps[i], 1e-12) << i;
}

// The point pair of an intersection and what it reports: the first point in r0, r1 and the second
// in r3, r4 (r2 untouched), t1 and t2 for the first point and their previous values for the
// second, and xresult.
struct Intersection {
  const char* name;
  const char* formula;
  std::vector<double> a, b;
  Vec2 near;
  std::vector<double> points;  // r0 .. r4
  double t1, t2, prvT1, prvT2, xresult;
};

void RunIntersections(const std::vector<Intersection>& cases) {
  for (const Intersection& c : cases) {
    SCOPED_TRACE(c.name);
    VectorFunctionsTest::Set("a", c.a);
    VectorFunctionsTest::Set("b", c.b);
    VectorFunctionsTest::ClearResults();
    gPost.VR[kXtol] = 0.0001;
    gPost.VR[kPtnearx] = c.near.x;
    gPost.VR[kPtneary] = c.near.y;
    gPost.VR[kT1] = gPost.VR[kT2] = gPost.VP[kT1] = gPost.VP[kT2] = gPost.VR[kXresult] = U;
    VectorFunctionsTest::RunLocal("r0", c.formula);
    ExpectResults({c.formula, {}, {}, c.points}, VectorFunctionsTest::Results(), 1e-9);
    EXPECT_NEAR(gPost.VR[kT1], c.t1, 1e-9);
    EXPECT_NEAR(gPost.VR[kT2], c.t2, 1e-9);
    EXPECT_NEAR(gPost.VP[kT1], c.prvT1, 1e-9);
    EXPECT_NEAR(gPost.VP[kT2], c.prvT2, 1e-9);
    EXPECT_EQ(gPost.VR[kXresult], c.xresult);
  }
  EXPECT_EQ(gTestHost.screen, "");
}

// Lines are five values with the start at 0, 1 and the end at 3, 4: the middle value (99) is
// never read.
TEST_F(VectorFunctionsTest, LineWithLine) {
  RunIntersections({
      {"crossing",
       "xll(a0, b0)",
       {0, 0, 99, 2, 0},
       {1, -1, 99, 1, 3},
       {},
       {1, 0, U, 1, 0},
       0.5,
       0.25,
       0.5,
       0.25,
       1},
      {"crossing beyond both segments",
       "xll(a0, b0)",
       {0, 0, 99, 1, 1},
       {4, 0, 99, 3, 1},
       {},
       {2, 2, U, 2, 2},
       2,
       2,
       2,
       2,
       1},
      {"parallel",
       "xll(a0, b0)",
       {0, 0, 99, 1, 0},
       {0, 1, 99, 1, 1},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
      {"collinear",
       "xll(a0, b0)",
       {0, 0, 99, 1, 0},
       {2, 0, 99, 3, 0},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       -1},
      {"first line of no length",
       "xll(a0, b0)",
       {1, 1, 99, 1, 1},
       {0, 0, 99, 1, 2},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
  });
}

// The arc b: centre (0, 0), radius 5, from 90 degrees counter-clockwise through 180 degrees, so
// (-5, 0) lies half way (0.5) and (5, 0) at 270 degrees past the start (1.5).
TEST_F(VectorFunctionsTest, LineWithArc) {
  const std::vector<double> arc = {0, 0, 5, 90, 180};
  RunIntersections({
      {"two points, the one towards the line's end first when nearer",
       "xla(a0, b0)",
       {-10, 0, 99, 10, 0},
       arc,
       {6, 0},
       {5, 0, U, -5, 0},
       0.75,
       1.5,
       0.25,
       0.5,
       2},
      {"two points, swapped when the second is nearer",
       "xla(a0, b0)",
       {-10, 0, 99, 10, 0},
       arc,
       {-6, 1},
       {-5, 0, U, 5, 0},
       0.25,
       0.5,
       0.75,
       1.5,
       2},
      {"two points at the same distance keep their order",
       "xla(a0, b0)",
       {-10, 0, 99, 10, 0},
       arc,
       {0, 3},
       {5, 0, U, -5, 0},
       0.75,
       1.5,
       0.25,
       0.5,
       2},
      {"tangent", "xla(a0, b0)", {-10, 5, 99, 10, 5}, arc, {}, {0, 5, U, 0, 5}, 0.5, 0, 0.5, 0, 1},
      {"miss", "xla(a0, b0)", {-10, 6, 99, 10, 6}, arc, {}, {N, N, U, N, N}, N, N, N, N, 0},
      {"line of no length",
       "xla(a0, b0)",
       {1, 1, 99, 1, 1},
       arc,
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
  });
}

// Circles of radius sqrt(2) about (0, 0) and (2, 0) meet at (1, 1) and (1, -1). On the arc a
// (start 0, sweep 90) they lie at 0.5 and 3.5, on the arc b (start 135, sweep 45) at 0 and 2.
TEST_F(VectorFunctionsTest, ArcWithArc) {
  const double r = std::sqrt(2.0);
  RunIntersections({
      {"two points, left of the line of centres first",
       "xaa(a0, b0)",
       {0, 0, r, 0, 90},
       {2, 0, r, 135, 45},
       {0, 5},
       {1, 1, U, 1, -1},
       0.5,
       0,
       3.5,
       2,
       2},
      {"two points, the nearer first",
       "xaa(a0, b0)",
       {0, 0, r, 0, 90},
       {2, 0, r, 135, 45},
       {0, -5},
       {1, -1, U, 1, 1},
       3.5,
       2,
       0.5,
       0,
       2},
      {"touching",
       "xaa(a0, b0)",
       {0, 0, 5, 0, 90},
       {10, 0, 5, 90, 180},
       {},
       {5, 0, U, 5, 0},
       0,
       0.5,
       0,
       0.5,
       1},
      {"the same circle",
       "xaa(a0, b0)",
       {1, 2, 5, 0, 90},
       {1, 2, 5, 45, 90},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       -1},
      {"concentric",
       "xaa(a0, b0)",
       {0, 0, 5, 0, 90},
       {0, 0, 6, 0, 90},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
      {"apart",
       "xaa(a0, b0)",
       {0, 0, 5, 0, 90},
       {11, 0, 5, 0, 90},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
      {"one inside the other",
       "xaa(a0, b0)",
       {0, 0, 5, 0, 90},
       {1, 0, 2, 0, 90},
       {},
       {N, N, U, N, N},
       N,
       N,
       N,
       N,
       0},
  });
}

TEST_F(VectorFunctionsTest, OperandsAndTargetsNamedWithPrv) {
  // prv_ operands read the previous values of the variables after them.
  Set("a", {1, 2}, true);
  Set("a", {50, 60});
  Set("b", {3, 4}, true);
  Set("b", {70, 80});
  ClearResults();
  RunLocal("r0", "vad(prv_a0, prv_b0)");
  EXPECT_EQ(Results(), (std::vector<double>{4, 6, U, U, U, U, U, U, U, U}));

  // A prv_ target receives the group into its previous values.
  ClearResults();
  RunLocal("prv_r0", "vsb(a0, prv_b0)");
  EXPECT_EQ(Results(true), (std::vector<double>{47, 56, U, U, U, U, U, U, U, U}));
  EXPECT_EQ(Results(), std::vector<double>(kRun, U));

  // A group result that is not the last operation is lost, and its slot keeps what it held.
  ClearResults();
  gEvaluator.slots.number[0] = 41;
  RunLocal("r0", "vad(a0, b0) + 1");
  EXPECT_EQ(Results(), (std::vector<double>{42, U, U, U, U, U, U, U, U, U}));
}

TEST_F(VectorFunctionsTest, GroupsPastTheTableStop) {
  // b9 is the last numeric variable; no formula below adds a constant.
  struct Bound {
    const char* target;
    const char* formula;
    const char* stop;  // "" when it runs
  };
  const Bound cases[] = {
      // Operands: the run of values must lie inside the table.
      {"r0", "lng(b8)", ""},
      {"r0", "lng(b9)", "10455lng\n"},
      {"r0", "lng3(b7)", ""},
      {"r0", "dot3(a0, b8)", "10455dot3\n"},
      {"r0", "mteq(b1)", ""},
      {"r0", "mteq(b2)", "10455mteq\n"},
      {"r0", "vmap(b7, a0)", ""},
      {"r0", "vmap(a0, b2)", "10455vmap\n"},
      {"r0", "xla(a0, b5)", ""},
      {"r0", "xla(a0, b6)", "10455xla\n"},
      {"r0", "xll(b6, a0)", "10455xll\n"},
      {"r0", "xaa(b6, a0)", "10455xaa\n"},
      {"r0", "vsc(b9, a0)", ""},  // the number operand is one value
      {"r0", "rotp(a0, b8)", "10455rotp\n"},
      // Targets: the whole group must lie inside the table.
      {"b8", "vad(a0, a2)", ""},
      {"b9", "vad(a0, a2)", "10398b9\n"},
      {"b7", "vadd(a0, a3)", ""},
      {"b8", "vnrm(a0)", "10398b8\n"},
      {"b5", "xll(a0, a0)", ""},
      {"b6", "xaa(a0, a0)", "10398b6\n"},
      {"b1", "matt(a0)", ""},
      {"b2", "mmul(a0, a0)", "10398b2\n"},
      {"b9", "dot(a0, a0)", ""},  // a number needs only the target
  };
  for (const Bound& c : cases) {
    SCOPED_TRACE(c.formula);
    SCOPED_TRACE(c.target);
    Fresh();
    ASSERT_EQ(Index("b", 9), gPost.vn - 1);
    if (*c.stop == '\0') {
      RunLocal(c.target, c.formula);
      EXPECT_EQ(gTestHost.screen, "");
    } else {
      EXPECT_EQ(Stop([&] { RunLocal(c.target, c.formula); }),
                std::string("<clear><prompt>") + c.stop);
    }
  }
}

TEST_F(VectorFunctionsTest, SlotOperandPastTheStoreStops) {
  // 28 additions fill slots 0 to 27; the matrix read from slot 27 would need slots up to 35.
  std::string sum = "a0";
  for (int i = 0; i < 28; ++i) sum += " + a0";
  EXPECT_EQ(Stop([&] { RunLocal("r0", "mteq(" + sum + ")"); }), "<clear><prompt>10455mteq\n");

  // The two values of a 2D vector from slot 27 (slots 27 and 28) are inside it.
  Fresh();
  Set("a", {1});
  RunLocal("r0", "vnr(" + sum + ")");
  EXPECT_EQ(gTestHost.screen, "");
}

}  // namespace
}  // namespace wirerev
