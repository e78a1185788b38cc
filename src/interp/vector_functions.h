// The vector, intersection and matrix functions of the post language. Vectors, points, lines,
// arcs and matrices are runs of consecutive numeric values starting at an operand's place (the
// following variables, their previous values for a prv_ operand, or the following result slots):
//   2D vector x, y; 3D vector x, y, z; matrix nine values row by row;
//   line five values, the start at 0 and 1 and the end at 3 and 4;
//   arc five values: centre x, centre y, radius, start angle and sweep in degrees.
// A number result goes to the operation's slot. A vector, point pair or matrix result is handed to
// the evaluator through the result shape and lands in the formula's target and the variables after
// it, so such a function must be the formula's last operation; its slot is left as it was.
// An operand whose run would reach past the last numeric variable (or the last result slot) stops
// the run with kMsgArgumentPastVariables and the function's name; none of the functions stops for
// its geometry.
#pragma once

#include "interp/formula_evaluator.h"

namespace wirerev {

// The value the intersections give for points and parameters that do not exist.
inline constexpr double kNoIntersection = -99999.0;

// 2D. dot, lng and axb (a.x * b.y - a.y * b.x) give numbers; the others 2-vectors: vad a + b,
// vsb a - b, vsc number a times b, vsa b made unit length times number a ((0, 0) for a zero b),
// vnr a made unit length, vlh and vrh a turned a quarter turn left and right, veq a, rot b turned
// counter-clockwise by a degrees about the origin.
FunctionOutcome FnDot(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLng(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnAxb(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVad(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVsb(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVsc(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVsa(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVnr(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVlh(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVrh(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVeq(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRot(const FunctionCall& call, ResultShape& shape);

// Intersections in the plane with the tolerance xtol, as a point pair: the target and the next
// variable get the first point, target + 3 and target + 4 the second.
// xll (lines a and b): the crossing point twice, t1 and t2 (and their previous values) its
// parameters along a and b, xresult 1; parallel or too short lines xresult 0, collinear ones -1,
// with the points and parameters kNoIntersection.
// xla (line a, arc b) and xaa (arcs a and b): xresult the count of points (-1 for the same circle);
// with 1 or 2 the point nearer to (ptnearx, ptneary) comes first, t1 and t2 are its parameters on
// a and on b and their previous values those of the other point; with none the points and
// parameters are kNoIntersection.
FunctionOutcome FnXll(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnXla(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnXaa(const FunctionCall& call, ResultShape& shape);

// 3D. dot3 and lng3 give numbers; the others 3-vectors: vaxb a x b, vadd, vsub, vscl number a
// times b, vsca b made unit length times number a, vnrm a made unit length (both (0, 0, 0) for a
// length not above 1e-10), vequ a; rotv b turned by a degrees about the axis (axisx, axisy, axisz)
// through the origin, right-handed, rotp the same about the axis through (ptfixx, ptfixy, ptfixz).
FunctionOutcome FnDot3(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnLng3(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVaxb(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVadd(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVsub(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVscl(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVsca(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVnrm(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRotv(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnRotp(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnVequ(const FunctionCall& call, ResultShape& shape);

// Matrices. vmap: vector a mapped by matrix b (a 3-vector). matt: a transposed. mmul: the product
// b * a, which maps a vector with a first and with b after. mteq: a.
FunctionOutcome FnVmap(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnMatt(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnMmul(const FunctionCall& call, ResultShape& shape);
FunctionOutcome FnMteq(const FunctionCall& call, ResultShape& shape);

}  // namespace wirerev
