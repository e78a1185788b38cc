// Arc centres for the arc records. An NC arc block gives its centre as absolute coordinates, as
// offsets from the start point, as the start point seen from the centre, or only by a radius;
// the arc records always carry the centre itself, so before the main loop writes a main,
// lower-guide or upper-guide arc it has the centre rebuilt here into that guide's centre
// variables, where the arc writer and the parse postblocks find it.
#pragma once

#include "geom/vectors.h"

namespace wirerev {

// Which arc of the block: the main arc (codes 2 and 3), the lower guide (22 and 23) or the
// upper guide (32 and 33).
enum class ArcGuide {
  kMain,
  kLower,
  kUpper,
};

// The circles around start and end are intersected with the first tolerance; when they do not
// meet, once more with the second, so a radius rounded a little short in the NC program still
// gives its half circle.
inline constexpr double kRadiusArcTolerance = 0.00005;
inline constexpr double kRadiusArcRetryTolerance = 0.0005;

enum class RadiusArcOutcome {
  kFound,
  kSamePoint,  // start and end coincide (within kRadiusArcTolerance): the radius fixes no centre
  kNoCentre,   // the radius is too short for the chord, even with the second tolerance
};

struct RadiusArcCentre {
  RadiusArcOutcome outcome;
  Vec2 centre;  // set only for kFound
};

// Centre of the arc from `start` to `end` (in-plane components) with the signed `radius`. A
// positive radius gives the arc of at most half a turn: the centre left of the chord for a
// counter-clockwise arc, right of it for a clockwise one; a negative radius gives the arc of
// more than half a turn, the centre on the other side. The centre is always equally far from
// start and end: where the chord is as long as the diameter within the tolerances it is the
// exact centre of that radius, or the chord's midpoint when the chord is a little too long.
// Prints nothing.
[[nodiscard]] RadiusArcCentre CentreFromRadius(Vec2 start, Vec2 end, double radius, bool clockwise);

// Rebuilds the centre of the guide's arc from the variables the parse postblocks left:
// the start point (previous values of x, y, z, or wx, wy, wz), the end point (current values),
// the centre words (i, j, k, or wi, wj, wk), the radius word (arcrad, or warcrad), the plane
// (plane, or wplane), the arc code (gcode, gcode_l or gcode_u) and arctype, and writes it in
// plane order to xc, yc, zc (wxc, wyc, wzc for the upper guide).
//
// arctype 1: absolute centre; 2: offsets from the start; 3: the start measured from the centre;
// 4: a radius given by the length of the centre words (the radius word when they are all 0);
// 5: the signed radius word; 6: the post has set the centre, which is left as it is. Any other
// arctype stops the run (kMsgArctypeRange). A radius arc whose centre cannot be found gets
// (0, 0, 0) after a warning that names the NC line and waits for a key: kMsgRadiusArcClosed when
// start and end coincide, kMsgRadiusTooShort when the radius is too short for the chord; the run
// goes on.
//
// `ncLineCount` is the main loop's count of NC lines read so far; only the warnings show it,
// truncated to a whole number.
void ReconstructArcCentre(ArcGuide guide, double ncLineCount);

}  // namespace wirerev
