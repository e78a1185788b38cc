// The vector, intersection and matrix functions: which values each reads from its operands, where
// its results go, and the geometry library routine that computes them.
#include "interp/vector_functions.h"

#include <cmath>

#include "base/console.h"
#include "base/fatal.h"
#include "geom/intersections.h"
#include "geom/vectors.h"
#include "interp/function_table.h"
#include "post/post_tables.h"

namespace wirerev {

namespace {

using Outcome = FunctionOutcome;
// The functions below all finish with this outcome, handed back by one of the Set helpers. The
// other way out is StopNamingFunction, which does not return.
constexpr Outcome kGoOn = FunctionOutcome::kContinue;

// Values an operand's run holds for each kind of argument.
constexpr int kVector2Values = 2;
constexpr int kVector3Values = 3;
constexpr int kMatrixValues = 9;
// The end point begins at offset 3, so a line has the same spacing as two 3-value points in a row.
constexpr int kLineValues = 5;  // start x, y, (unused), end x, y
constexpr int kArcValues = 5;   // centre x, y, radius, start angle, sweep

// ---- Operands ----

[[noreturn]] void StopNamingFunction(int message, const FunctionCall& call) {
  // The message and the function's word go out before FatalWithContext, since nothing after that
  // call runs.
  ConClear();
  ConMessage(message);
  ConText(FunctionWord(call.function));
  ConNewline();
  FatalWithContext();
}

// The first `count` values of an operand's run. The evaluator has checked the operand's own place;
// the values after it must still be variables of the table (or slots of the store), never memory
// beyond it.
const double* RunOf(const FunctionCall& call, const Operand& o, int count) {
  // A real result lives in the slot store and other operands in the numeric variables, so the
  // index is measured against the size of the table it belongs to.
  const int limit = o.token.idtyp == kIdRealResult ? kNumericSlots : gPost.vn;
  // The sum may equal the limit, because the last value read is at index + count - 1. With 340
  // variables, a 3-value vector at 337 passes and one at 338 stops the run.
  if (o.token.index + count > limit) StopNamingFunction(kMsgArgumentPastVariables, call);
  return o.number;
}

Vec2 Vector2Of(const FunctionCall& call, const Operand& o) {
  const double* v = RunOf(call, o, kVector2Values);
  return {v[0], v[1]};
}

Vec3 Vector3Of(const FunctionCall& call, const Operand& o) {
  const double* v = RunOf(call, o, kVector3Values);
  return {v[0], v[1], v[2]};
}

// The nine values keep their stored order here and in SetMatrix, so the row and column layout is
// left to the geometry routines.
Mat3 MatrixOf(const FunctionCall& call, const Operand& o) {
  const double* v = RunOf(call, o, kMatrixValues);
  Mat3 m{};
  for (int i = 0; i < kMatrixValues; ++i) m.m[i] = v[i];
  return m;
}

// v[2] is skipped. Reading the end point from v[2] and v[3] would mix the unused value into it.
Seg2 LineOf(const FunctionCall& call, const Operand& o) {
  const double* v = RunOf(call, o, kLineValues);
  return {{v[0], v[1]}, {v[3], v[4]}};
}

// Operands hold angles in degrees while Arc2 takes radians, so a sweep of 90 becomes about 1.5708.
// The radius passes through unchanged.
Arc2 ArcOf(const FunctionCall& call, const Operand& o) {
  const double* v = RunOf(call, o, kArcValues);
  return {{v[0], v[1]}, v[2], v[3] * kDegreesToRadians, v[4] * kDegreesToRadians};
}

// A single value needs no RunOf check, since the operand's own place is already checked and
// nothing after it is read.
double NumberOf(const Operand& o) {
  return *o.number;
}

double Variable(int16_t index) {
  return gPost.VR[index];
}

// Relies on the three components being neighbours in the variable table, in x, y, z order from the
// index given.
Vec3 VariableVector3(int16_t first) {
  return {gPost.VR[first], gPost.VR[first + 1], gPost.VR[first + 2]};
}

// ---- Results ----

Outcome SetNumber(const FunctionCall& call, double value) {
  *call.number = value;
  return kGoOn;
}

// The kind tells the receiver of the shape which group entries hold results; the others are not
// written here.
Outcome SetVector2(ResultShape& shape, Vec2 v) {
  shape.kind = ShapeKind::kVector2;
  shape.group[0] = v.x;
  shape.group[1] = v.y;
  return kGoOn;
}

Outcome SetVector3(ResultShape& shape, Vec3 v) {
  shape.kind = ShapeKind::kVector3;
  shape.group[0] = v.x;
  shape.group[1] = v.y;
  shape.group[2] = v.z;
  return kGoOn;
}

Outcome SetMatrix(ResultShape& shape, const Mat3& m) {
  shape.kind = ShapeKind::kMatrix;
  for (int i = 0; i < kMatrixValues; ++i) shape.group[i] = m.m[i];
  return kGoOn;
}

// The second point goes to entries 3 and 4, matching the offsets LineOf reads. Entries 2 and 5 are
// left as they were.
Outcome SetPointPair(ResultShape& shape, Vec2 first, Vec2 second) {
  shape.kind = ShapeKind::kPointPair;
  shape.group[0] = first.x;
  shape.group[1] = first.y;
  shape.group[3] = second.x;
  shape.group[4] = second.y;
  return kGoOn;
}

// t1 and t2 for the first point, their previous values for the second, and xresult.
void SetIntersectionReport(double t1First, double t2First, double t1Second, double t2Second,
                           double result) {
  gPost.VR[kT1] = t1First;
  gPost.VR[kT2] = t2First;
  gPost.VP[kT1] = t1Second;
  gPost.VP[kT2] = t2Second;
  gPost.VR[kXresult] = result;
}

// Both points and all four parameters get the kNoIntersection marker, so no values from an earlier
// intersection remain. The result code tells the cases apart.
Outcome NoIntersection(ResultShape& shape, double result) {
  SetIntersectionReport(kNoIntersection, kNoIntersection, kNoIntersection, kNoIntersection, result);
  const Vec2 none{kNoIntersection, kNoIntersection};
  return SetPointPair(shape, none, none);
}

// The parameter of a point on a line operand or on an arc operand.
double ParamOn(Vec2 p, const Seg2& line) {
  // Overloading on the operand type lets OrderedIntersection serve both line with arc and arc with
  // arc.
  return SegmentParam(p, line);
}
double ParamOn(Vec2 p, const Arc2& arc) {
  return ArcParam(p, arc);
}

// The points of an xla or xaa with at least one point: the one nearer to ptnear first, each with
// its parameters on the first and the second operand.
template <typename First, typename Second>
Outcome OrderedIntersection(ResultShape& shape, int count, Vec2 p1, Vec2 p2, const First& a,
                            const Second& b) {
  // Ordering must come before the parameters are taken. Otherwise t1 and t2 could describe the
  // farther point while the shape lists the nearer one first.
  NearerFirst(p1, p2, {Variable(kPtnearx), Variable(kPtneary)});
  SetIntersectionReport(ParamOn(p1, a), ParamOn(p1, b), ParamOn(p2, a), ParamOn(p2, b), count);
  return SetPointPair(shape, p1, p2);
}

}  // namespace

// ---- 2D vectors ----

Outcome FnDot(const FunctionCall& call, ResultShape&) {
  // A scalar goes out through call.number, so the shape is not touched and its parameter has no
  // name.
  return SetNumber(call, Dot2(Vector2Of(call, call.a), Vector2Of(call, call.b)));
}

Outcome FnLng(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Len2(Vector2Of(call, call.a)));
}

// The 2D cross product is a single signed number; swapping the operands flips its sign.
Outcome FnAxb(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Cross2(Vector2Of(call, call.a), Vector2Of(call, call.b)));
}

Outcome FnVad(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Add2(Vector2Of(call, call.a), Vector2Of(call, call.b)));
}

Outcome FnVsb(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Sub2(Vector2Of(call, call.a), Vector2Of(call, call.b)));
}

Outcome FnVsc(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Scale2(NumberOf(call.a), Vector2Of(call, call.b)));
}

// The vector is brought to unit length before scaling, so the number becomes the length of the
// result. For 10 and (3, 4) this gives (6, 8), where FnVsc gives (30, 40).
Outcome FnVsa(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Scale2(NumberOf(call.a), Unit2(Vector2Of(call, call.b))));
}

Outcome FnVnr(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Unit2(Vector2Of(call, call.a)));
}

Outcome FnVlh(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, PerpLeft2(Vector2Of(call, call.a)));
}

Outcome FnVrh(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, PerpRight2(Vector2Of(call, call.a)));
}

Outcome FnVeq(const FunctionCall& call, ResultShape& shape) {
  return SetVector2(shape, Copy2(Vector2Of(call, call.a)));
}

Outcome FnRot(const FunctionCall& call, ResultShape& shape) {
  // Operand angles are in degrees, but std::cos and std::sin take radians. The turn is about the
  // origin.
  const double angle = NumberOf(call.a) * kDegreesToRadians;
  return SetVector2(shape,
                    Rotate2(Vector2Of(call, call.b), {0.0, 0.0}, std::cos(angle), std::sin(angle)));
}

// ---- Intersections ----

Outcome FnXll(const FunctionCall& call, ResultShape& shape) {
  const Seg2 a = LineOf(call, call.a);
  const Seg2 b = LineOf(call, call.b);
  LineCrossing crossing{};
  switch (IntersectLines(a, b, Variable(kXtol), crossing)) {
    case LineIntersection::kCrossing:
      // Two lines cross at one point, so it is reported twice: the previous values of t1 and t2
      // equal the current ones, and both points of the pair are the same.
      SetIntersectionReport(crossing.t1, crossing.t2, crossing.t1, crossing.t2, 1.0);
      return SetPointPair(shape, crossing.point, crossing.point);
    case LineIntersection::kCollinear:
      // Collinear lines report -1 in xresult, which keeps them distinct from the parallel and
      // degenerate cases, which report 0.
      return NoIntersection(shape, -1.0);
    case LineIntersection::kDegenerate:
    case LineIntersection::kParallel:
      break;
  }
  return NoIntersection(shape, 0.0);
}

Outcome FnXla(const FunctionCall& call, ResultShape& shape) {
  const Seg2 a = LineOf(call, call.a);
  const Arc2 b = ArcOf(call, call.b);
  Vec2 p1{}, p2{};
  const int count = IntersectLineCircle(a, b, Variable(kXtol), p1, p2);
  // A count of zero or less goes into xresult unchanged, so a negative code from the geometry
  // routine stays visible to the program. p1 and p2 are not used in that case.
  if (count <= 0) return NoIntersection(shape, count);
  return OrderedIntersection(shape, count, p1, p2, a, b);
}

Outcome FnXaa(const FunctionCall& call, ResultShape& shape) {
  const Arc2 a = ArcOf(call, call.a);
  const Arc2 b = ArcOf(call, call.b);
  Vec2 p1{}, p2{};
  const int count = IntersectCircles(a, b, Variable(kXtol), p1, p2);
  if (count <= 0) return NoIntersection(shape, count);
  // t1 is measured on the first arc and t2 on the second, so swapping the operands swaps the two
  // parameters.
  return OrderedIntersection(shape, count, p1, p2, a, b);
}

// ---- 3D vectors ----

Outcome FnDot3(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Dot3(Vector3Of(call, call.a), Vector3Of(call, call.b)));
}

Outcome FnLng3(const FunctionCall& call, ResultShape&) {
  return SetNumber(call, Len3(Vector3Of(call, call.a)));
}

// Operand order matters: swapping the two vectors reverses the direction of the result.
Outcome FnVaxb(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Cross3(Vector3Of(call, call.a), Vector3Of(call, call.b)));
}

Outcome FnVadd(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Add3(Vector3Of(call, call.a), Vector3Of(call, call.b)));
}

Outcome FnVsub(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Sub3(Vector3Of(call, call.a), Vector3Of(call, call.b)));
}

Outcome FnVscl(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Scale3(NumberOf(call.a), Vector3Of(call, call.b)));
}

// As in FnVsa, the vector is normalised first, so its own length does not affect the result.
Outcome FnVsca(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Scale3(NumberOf(call.a), Unit3(Vector3Of(call, call.b))));
}

Outcome FnVnrm(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Unit3(Vector3Of(call, call.a)));
}

Outcome FnRotv(const FunctionCall& call, ResultShape& shape) {
  // Only the angle and the vector are operands. The axis comes from the variables starting at
  // kAxisx, so it must be set before the call.
  const double angle = NumberOf(call.a) * kDegreesToRadians;
  return SetVector3(shape,
                    RotateAboutAxis3(Vector3Of(call, call.b), VariableVector3(kAxisx), angle));
}

Outcome FnRotp(const FunctionCall& call, ResultShape& shape) {
  const double angle = NumberOf(call.a) * kDegreesToRadians;
  // The rotation works about an axis through the origin, so the point is taken relative to the
  // fixed point, turned, and moved back. With the fixed point (1, 0, 0), the point (3, 0, 0) and
  // 180 degrees about z, the difference (2, 0, 0) turns to (-2, 0, 0) and the result is (-1, 0,
  // 0).
  const Vec3 fixed = VariableVector3(kPtfixx);
  const Vec3 turned =
      RotateAboutAxis3(Sub3(Vector3Of(call, call.b), fixed), VariableVector3(kAxisx), angle);
  return SetVector3(shape, Add3(fixed, turned));
}

Outcome FnVequ(const FunctionCall& call, ResultShape& shape) {
  return SetVector3(shape, Copy3(Vector3Of(call, call.a)));
}

// ---- Matrices ----

Outcome FnVmap(const FunctionCall& call, ResultShape& shape) {
  // The operands cross over here: the call gives the vector first and the matrix second, while
  // MatVec3 takes the matrix first.
  return SetVector3(shape, MatVec3(MatrixOf(call, call.b), Vector3Of(call, call.a)));
}

Outcome FnMatt(const FunctionCall& call, ResultShape& shape) {
  // For a pure rotation matrix the transpose is also the inverse, so mapping with the result
  // undoes the original mapping.
  return SetMatrix(shape, Transpose3(MatrixOf(call, call.a)));
}

Outcome FnMmul(const FunctionCall& call, ResultShape& shape) {
  // Matrix products do not commute, so the operands must stay in the order of the call.
  return SetMatrix(shape, MatMul3(MatrixOf(call, call.a), MatrixOf(call, call.b)));
}

Outcome FnMteq(const FunctionCall& call, ResultShape& shape) {
  // All nine values are read into a local matrix before the shape is filled, and the operand
  // itself is not changed.
  return SetMatrix(shape, CopyMat3(MatrixOf(call, call.a)));
}

}  // namespace wirerev
