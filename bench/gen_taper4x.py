#!/usr/bin/env python3
"""Writes a four-axis taper program in the dialect of examples/posts/taper_4axis.pst: about LINES
lines (default 20000) of punches on a grid, each a 30 x 20 rectangle cut with its lower contour
rounded R2 and its upper contour rounded R5 with one chamfered corner, lower and upper parts of a
block separated by the colon, lead-in and lead-out as two-axis blocks, stops and wire cuts
between the punches."""
import sys


def f(v):
    return f"{v:.3f}".rstrip("0")


def punch(x, y, n, out):
    """One punch about (x, y), from a start hole 10 to the left of its left side."""
    def p(dx, dy):
        return f"X{f(x + dx)} Y{f(y + dy)}"

    lines = [
        f"G00 {p(-25, 0)}",
        "M60",
        f"G01 G41 D2 {p(-15, 0)} F1.2",
        f"{p(-15, 8)} : {p(-15, 5)}",
        f"G02 {p(-13, 10)} I2. J0 : G01 {p(-10, 10)}",
        f"G01 {p(13, 10)} : {p(10, 10)}",
        f"G02 {p(15, 8)} I0 J-2. : G02 {p(15, 5)} I0 J-5.",
        f"G01 {p(15, -8)} : G01 {p(15, -5)}",
        f"G02 {p(13, -10)} I-2. J0 : G02 {p(10, -10)} I-5. J0",
        f"G01 {p(-13, -10)} : G01 {p(-10, -10)}",
        f"G02 {p(-15, -8)} I0 J2. : G02 {p(-15, -5)} I0 J5.",
        f"G01 {p(-15, 0)} : G01 {p(-15, 0)}",
        "M01 (SECURE THE PUNCH)",
        f"G40 {p(-25, 0)}",
        "M50",
    ]
    for line in lines:
        n += 10
        out.append(f"N{n} {line}")
    return n


def main():
    target = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    out = ["%", "O3200", "(PUNCHES ON A GRID, FOUR-AXIS, R2 BELOW AND R5 ABOVE, ONE CHAMFER)",
           "N10 G90 G92 X0 Y0 Z0 : X0 Y0 Z25."]
    n = 10
    k = 0
    while len(out) < target - 2:
        n = punch(50.0 * (k % 40), -40.0 * (k // 40), n, out)
        k += 1
    out += [f"N{n + 10} M30", "%"]
    sys.stdout.write("\r\n".join(out) + "\r\n")


main()
