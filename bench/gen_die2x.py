#!/usr/bin/env python3
"""Writes a two-axis die program in the dialect of examples/posts/fanuc_wire2x.pst: LINES lines
of die openings with R5 corners (I J arcs from the start point), R arcs, G91 slots through a
subprogram, comments and stops, every opening at a place of its own."""
import sys


def opening(x, y, n, out):
    """A 40 x 30 opening with R5 corners centred at (x, y), cut from a start hole at its centre."""
    def f(v):
        return f"{v:.3f}".rstrip("0")

    lines = [
        f"G90 G00 X{f(x)} Y{f(y)}",
        "M60 (THREAD)",
        f"G01 G41 D1 Y{f(y - 15)} F3.",
        f"X{f(x + 15)}",
        f"G03 X{f(x + 20)} Y{f(y - 10)} J5.",
        f"G01 Y{f(y - 4)}",
        f"G03 Y{f(y + 4)} I-3. J4.",
        f"G01 Y{f(y + 10)}",
        f"G03 X{f(x + 15)} Y{f(y + 15)} R5.",
        f"G01 X{f(x - 15)}",
        f"G03 X{f(x - 20)} Y{f(y + 10)} J-5.",
        f"G01 Y{f(y - 10)}",
        f"G03 X{f(x - 15)} Y{f(y - 15)} I5.",
        f"G01 X{f(x)}",
        f"G40 Y{f(y)}",
        "M00 (TAKE OUT THE SLUG)",
        "M50",
        f"G00 X{f(x + 35)}",
        "M60",
        "M98 P2000",
        "M50",
    ]
    for text in lines:
        out.append(f"N{n} {text}")
        n += 10
    return n


def main():
    wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    out = ["%", "O1000", "(GENERATED DIE PLATE, OPENINGS 40 X 30 WITH R5 CORNERS)"]
    n, k = 10, 0
    out.append("N5 G90 G92 X0 Y0")
    while len(out) < wanted - 14:
        n = opening((k % 50) * 100.0, (k // 50) * 60.0 - 3000.0, n, out)
        k += 1
        if n > 99990:
            n = 10
    out.append(f"N{n} G00 X0 Y0")
    out.append(f"N{n + 10} M30")
    out += ["O2000", "(SLOT)", "G91 G01 G41 D1 Y-2.", "X2.", "G03 Y4. J2.", "G01 X-4.",
            "G03 Y-4. J-2.", "G01 X2.", "G40 Y2.", "G90", "M99", "%"]
    sys.stdout.write("\n".join(out) + "\n")


main()
