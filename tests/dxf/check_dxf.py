#!/usr/bin/env python3
"""Checks a DXF drawing of `wirerev plot` against the NCI file it was made from, with ezdxf.

    check_dxf.py WIREREV NCI [--flat]

Runs `WIREREV plot NCI -o <temporary>.dxf [--flat]`, reads the drawing with ezdxf, runs its
audit (no errors allowed), and compares every entity, in order, with the moves the NCI records
give when replayed here on their own: kind, layer, end points, centres, radii and the direction
of each arc, within 1e-6; and a start hole (POINT) where each main move whose flag digits thread
the wire ends, or at the start when none does.
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.math import OCS, Vec3

TOL = 1e-6
# The first and second in-plane axis and the depth axis of planes 0 (XY), 1 (YZ), 2 (XZ).
PLANE_AXES = [(0, 1, 2), (1, 2, 0), (0, 2, 1)]
MAIN_LINES = {0, 1, 11, 20, 21}
MAIN_ARCS = {2, 3, 22, 23}
UPPER_LINES = {30, 31}
UPPER_ARCS = {32, 33}
CANNED = {81, 100}
TOOL_CHANGES = {1000, 1001, 1002}
TEXT_RECORDS = {1006, 1007}
# Where each main move record holds its flag digits: lines and lower lines, arcs and lower arcs,
# the taper move.
FLAG_FIELD = {**{c: 7 for c in (0, 1, 20, 21)}, **{c: 10 for c in (2, 3, 22, 23)}, 11: 8}


def threads_wire(code, f):
    """Whether a main move's flag digits thread the wire: thrd_cut, their ten-thousands digit, 1."""
    return int(abs(float(f[FLAG_FIELD[code]])) / 10000) % 10 == 1


class Failure(Exception):
    pass


def read_nci(path):
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    while lines and not lines[-1].strip():
        lines.pop()
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines), 2)]


def layer_of(code, upper):
    rapid = code % 10 == 0
    if upper:
        return "UPPER_RAPIDS" if rapid else "UPPER_GUIDE"
    return "RAPIDS" if rapid else "WIRE_PATH"


def expected_entities(records, flat):
    """The entities the drawing must hold, from the NCI records alone."""
    at = {"main": None, "upper": None}
    entities, points, started, start = [], [], False, None

    def place(p):
        return (p[0], p[1], 0.0) if flat else tuple(p)

    def reached(p):
        nonlocal started, start
        if not started:
            started, start = True, p

    for code, params in records:
        if code in TEXT_RECORDS:
            continue
        f = params.split()
        if code in TOOL_CHANGES:
            if at["main"] is None:  # the thread point: where the wire stands at the start
                at["main"] = tuple(float(v) for v in f[10:13])
                reached(at["main"])
            continue
        if code in CANNED:
            at["main"] = tuple(float(v) for v in f[1:4])
            reached(at["main"])
            continue
        upper = code in UPPER_LINES or code in UPPER_ARCS
        guide = "upper" if upper else "main"
        if code in MAIN_LINES or code in UPPER_LINES:
            to = tuple(float(v) for v in f[1:4])
            if at[guide] is not None and to != at[guide]:
                entities.append({"kind": "LINE", "layer": layer_of(code, upper),
                                 "from": place(at[guide]), "to": place(to)})
        elif code in MAIN_ARCS or code in UPPER_ARCS:
            plane = int(f[0])
            a1, a2, ad = PLANE_AXES[plane]
            to = [0.0, 0.0, 0.0]
            to[a1], to[a2] = float(f[2]), float(f[3])
            depth = float(f[6])
            to[ad] = -depth if code in (2, 3) and plane == 2 else depth
            to = tuple(to)
            if at[guide] is not None:
                entities.extend(arc_entities(code, plane, at[guide], to,
                                             (float(f[4]), float(f[5])), upper, flat, place))
        else:
            continue
        at[guide] = to
        reached(to)
        # A start hole where the move that threads the wire ends.
        if not upper and threads_wire(code, f):
            points.append({"kind": "POINT", "layer": "START_HOLES", "at": place(to)})
    if not points and start is not None:
        points = [{"kind": "POINT", "layer": "START_HOLES", "at": place(start)}]
    return entities + points


def arc_entities(code, plane, frm, to, centre, upper, flat, place):
    a1, a2, ad = PLANE_AXES[plane]
    s = (frm[a1] - centre[0], frm[a2] - centre[1])
    e = (to[a1] - centre[0], to[a2] - centre[1])
    r0, r1 = math.hypot(*s), math.hypot(*e)
    larger = max(r0, r1)
    if larger == 0.0:
        return []
    # Codes 3, 23, 33 turn counter-clockwise as the machine sees the plane: in XZ that is
    # clockwise in x and z.
    ccw = (code % 10 == 3) != (plane == 2)
    full = math.hypot(e[0] - s[0], e[1] - s[1]) <= 1e-9 * max(1.0, larger)
    t0, t1 = math.atan2(s[1], s[0]), math.atan2(e[1], e[0])
    turn = ((t1 - t0) if ccw else (t0 - t1)) % (2 * math.pi)
    sweep = 2 * math.pi if full or turn == 0.0 else turn
    c3 = [0.0, 0.0, 0.0]
    c3[a1], c3[a2], c3[ad] = centre[0], centre[1], frm[ad]
    suspect = abs(r0 - r1) > 0.001 * larger
    layer = "SUSPECT_ARCS" if suspect else layer_of(code, upper)
    base = {"layer": layer, "from": place(frm), "to": place(to), "centre": place(c3),
            "plane": plane, "radii": (r0, r1)}
    helical = abs(to[ad] - frm[ad]) > 1e-9 * max(1.0, r0)
    if suspect or helical or (flat and plane != 0):
        return [dict(base, kind="PIECES")]
    half = t0 + (sweep / 2 if ccw else -sweep / 2)
    mid = list(c3)
    mid[a1], mid[a2] = centre[0] + r0 * math.cos(half), centre[1] + r0 * math.sin(half)
    return [dict(base, kind="CIRCLE" if full else "ARC", ccw=ccw, mid=place(mid), full=full)]


def close(a, b, tol=TOL):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def check_entity(want, got, index):
    def fail(what):
        raise Failure(f"entity {index} ({got.dxftype()} on {got.dxf.layer}): {what}; "
                      f"expected {want}")

    if got.dxftype() != want["kind"]:
        fail("wrong kind")
    if got.dxf.layer != want["layer"]:
        fail("wrong layer")
    kind = want["kind"]
    if kind == "POINT":
        if not close(got.dxf.location, want["at"]):
            fail(f"at {tuple(got.dxf.location)}")
    elif kind == "LINE":
        if not close(got.dxf.start, want["from"]) or not close(got.dxf.end, want["to"]):
            fail(f"from {tuple(got.dxf.start)} to {tuple(got.dxf.end)}")
    else:
        normal = Vec3(got.dxf.extrusion)
        ocs = OCS(normal)
        a1, a2, _ = PLANE_AXES[want["plane"]]
        along1, along2 = [0.0] * 3, [0.0] * 3
        along1[a1], along2[a2] = 1.0, 1.0
        if abs(normal.magnitude - 1.0) > TOL or abs(normal.dot(Vec3(along1))) > TOL or \
                abs(normal.dot(Vec3(along2))) > TOL:
            fail(f"extrusion {tuple(normal)} is not the normal of plane {want['plane']}")
        centre = ocs.to_wcs(got.dxf.center)
        if not close(centre, want["centre"]):
            fail(f"centre {tuple(centre)} in world coordinates")
        r0, r1 = want["radii"]
        if abs(got.dxf.radius - r0) > TOL:
            fail(f"radius {got.dxf.radius}")
        if kind == "ARC":
            # DXF arcs turn counter-clockwise about the extrusion from start to end angle.
            ends_tol = TOL + abs(r0 - r1)
            first, last = (want["from"], want["to"]) if want["ccw"] else (want["to"], want["from"])
            start, end = Vec3(got.start_point), Vec3(got.end_point)
            if not close(start, first, ends_tol) or not close(end, last, ends_tol):
                fail(f"from {tuple(start)} to {tuple(end)} in world coordinates")
            span = (got.dxf.end_angle - got.dxf.start_angle) % 360.0
            mid = next(iter(got.vertices([got.dxf.start_angle + span / 2])))
            if not close(mid, want["mid"]):
                fail(f"midpoint {tuple(mid)}: the arc turns the wrong way")


def check_pieces(want, entities, i):
    """An arc written point by point: lines chained from its start to its end, near its circle."""
    at = want["from"]
    r_low, r_high = sorted(want["radii"])
    a1, a2, _ = PLANE_AXES[want["plane"]]
    while i < len(entities):
        e = entities[i]
        if e.dxftype() != "LINE" or e.dxf.layer != want["layer"] or not close(e.dxf.start, at):
            raise Failure(f"entity {i}: not the next piece of the arc {want}")
        at = tuple(e.dxf.end)
        # Seen from above, an arc of the YZ or XZ plane has lost one of its axes.
        if want["plane"] == 0 or not want["flat"]:
            c = want["centre"]
            r = math.hypot(at[a1] - c[a1], at[a2] - c[a2])
            if not r_low - TOL <= r <= r_high + TOL:
                raise Failure(f"entity {i}: piece off the arc (radius {r}) {want}")
        i += 1
        if close(at, want["to"]):
            return i
    raise Failure(f"the pieces of arc {want} do not reach its end")


def main():
    args = sys.argv[1:]
    flat = "--flat" in args
    args = [a for a in args if a != "--flat"]
    if len(args) != 2:
        sys.exit(__doc__)
    wirerev, nci = args
    with tempfile.TemporaryDirectory() as folder:
        dxf = os.path.join(folder, "part.dxf")
        command = [wirerev, "plot", nci, "-o", dxf] + (["--flat"] if flat else [])
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{' '.join(command)}: exit {run.returncode}: {run.stderr}")
        doc = ezdxf.readfile(dxf)
    auditor = doc.audit()
    if auditor.has_errors:
        auditor.print_error_report()
        sys.exit("the audit found errors")
    if doc.dxfversion != "AC1009":
        sys.exit(f"release {doc.dxfversion}, not AC1009")
    entities = list(doc.modelspace())
    want = expected_entities(read_nci(nci), flat)
    for w in want:
        w["flat"] = flat
    try:
        i = 0
        for w in want:
            if i >= len(entities):
                raise Failure(f"{len(entities)} entities; missing {w}")
            if w["kind"] == "PIECES":
                i = check_pieces(w, entities, i)
            else:
                check_entity(w, entities[i], i)
                i += 1
        if i != len(entities):
            raise Failure(f"{len(entities) - i} entities more than the NCI has moves")
        for e in entities if flat else []:
            points = {"LINE": ("start", "end"), "POINT": ("location",),
                      "ARC": ("center",), "CIRCLE": ("center",)}[e.dxftype()]
            if any(e.dxf.get(k).z != 0.0 for k in points) or \
                    Vec3(e.dxf.extrusion) != Vec3(0, 0, 1):
                raise Failure(f"{e.dxftype()} off Z 0 in a flat drawing")
        layers = {layer.dxf.name for layer in doc.layers}
        missing = {e.dxf.layer for e in entities} - layers
        if missing:
            raise Failure(f"layers not in the layer table: {missing}")
    except Failure as failure:
        sys.exit(f"{nci}: {failure}")
    kinds = {}
    for e in entities:
        kinds[e.dxftype()] = kinds.get(e.dxftype(), 0) + 1
    print(f"{nci}: {len(entities)} entities match {len(want)} expected ({kinds})")


if __name__ == "__main__":
    main()
