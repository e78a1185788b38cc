#!/usr/bin/env python3
"""Writes a post definition of 10,000 lines: 20 formats, 400 addresses, 300 variables, 200 global
formulas, 100 strings, a code table of 100 entries and postblocks of 27 postlines, the last name
declared after all its uses (the post that src/compiler/passes_test.cpp compiles)."""
import sys

out = ["# a generated post"]
out += [f"fs {f} 4.3lt" for f in range(1, 21)]
out += [f"fmt V{v} 2 var{v}" for v in range(400)]
out += [f"var{v} : {v}" for v in range(300)]
out += [f"glob{g} = var{g} * 2 + x" for g in range(200)]
out += [f'stext{s} "T{s}"' for s in range(100)]
out.append("fstrtbl 100")
out += [f' "G{e}" gcode {e}' for e in range(100)]
b = 0
while len(out) < 10000:
    out.append(f'pblock{b} "N", n, "G1"')
    for l in range(27):
        if len(out) >= 10000:
            break
        v = f"var{(b * 27 + l) % 400}"
        if l == 26:
            out.append(f'  ["M3", {v}], feedrate_override')
        elif l % 3 == 0:
            out.append(f"  {v}, *x, y, stext{l}")
        elif l % 3 == 1:
            out.append(f"  if {v} > 0, glob{l}, z")
        else:
            out.append(f"  {v} = {v} + x * 2")
    b += 1
out.append("feedrate_override : 1")
sys.stdout.write("\n".join(out) + "\n")
