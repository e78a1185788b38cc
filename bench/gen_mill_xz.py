#!/usr/bin/env python3
"""Writes a three-axis mill program in the XZ plane (G18), inch, in the dialect of
bench/mill_xz.pst, as a CAM system writes a finishing pass over a ridged surface: LINES lines
(default 169220) of passes along X, one per Y step, each a plunge, a row of G02/G03 arcs with
their centres as I K offsets from the start point and short G01 flats between them, and a
retract. The arcs are consistent to the fourth decimal, so any reader finds the same centres."""
import math
import sys

RADIUS = 0.25  # of every ridge, inch
SWEEP = math.radians(60.0)  # each ridge turns through 60 degrees: convex, then concave
FLAT = 0.05  # the G01 between two ridges


def f(v):
    text = f"{v:.4f}".rstrip("0")
    return "0." if text in ("-0.", "0.") else text


def one_pass(y, out, budget):
    """One pass along X at `y`: at most `budget` lines; returns the lines written."""
    lines = [f"G00 X0. Y{f(y)}", "Z0.1", "G01 Z0. F40."]
    x, z = 0.0, 0.0
    convex = True
    half = SWEEP / 2.0
    while len(lines) < budget - 2:
        # Centre below (convex, G02 in the XZ plane's own turning) or above (concave, G03).
        cz = z - RADIUS * math.cos(half) if convex else z + RADIUS * math.cos(half)
        cx = x + RADIUS * math.sin(half)
        ex = cx + RADIUS * math.sin(half)
        ez = z
        code = "G02" if convex else "G03"
        # The start point and the centre as written, so that I K fit the written end point.
        sx, sz = round(x, 4), round(z, 4)
        lines.append(f"{code} X{f(ex)} Z{f(ez)} I{f(round(cx, 4) - sx)} K{f(round(cz, 4) - sz)}")
        x, z = ex, ez
        if len(lines) < budget - 2 and convex:
            x += FLAT
            lines.append(f"G01 X{f(x)}")
        convex = not convex
    lines += ["G00 Z0.1", "Z1."]
    out += lines
    return len(lines)


def main():
    wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 169220
    out = ["%", "O0001", "(XZ FINISH, RIDGED SURFACE, BALL END MILL 1/4)",
           "G20 G90 G18 G40 G80", "S8000 M03", "G00 X0. Y0. Z1."]
    per_pass = 400
    y = 0.0
    while len(out) < wanted - 3:
        one_pass(y, out, min(per_pass, wanted - 3 - len(out)))
        y += 0.01
    out += ["M05", "M30", "%"]
    sys.stdout.write("\n".join(out) + "\n")


main()
