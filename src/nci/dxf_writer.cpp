// The DXF drawing: group codes and values two lines each, written section by section; one
// function per entity kind. Coordinates in the shortest form that reads back to the same double.
#include "nci/dxf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/whole_file.h"
#include "nci/backplot.h"

namespace wirerev {

namespace {

using Vector = std::array<double, 3>;

constexpr double kArcStep = std::numbers::pi / 60.0;  // arcs written point by point: 3 degrees

std::string Num(double value) {
  if (!std::isfinite(value) || value == 0.0) return "0";
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

double Dot(const Vector& a, const Vector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector Unit(const Vector& v) {
  const double length = std::hypot(v[0], v[1], v[2]);
  return {v[0] / length, v[1] / length, v[2] / length};
}

// The object coordinate system of a plane with the unit normal `normal`, by DXF's arbitrary-axis
// algorithm: its X axis is world Y (near the Z axis) or world Z crossed with the normal.
struct Ocs {
  Vector x, y, z;

  explicit Ocs(const Vector& normal) : z(normal) {
    constexpr double kNearZ = 1.0 / 64.0;
    const bool nearZ = std::fabs(normal[0]) < kNearZ && std::fabs(normal[1]) < kNearZ;
    x = Unit(Cross(nearZ ? Vector{0.0, 1.0, 0.0} : Vector{0.0, 0.0, 1.0}, normal));
    y = Unit(Cross(normal, x));
  }

  Vector From(const Vector& world) const { return {Dot(world, x), Dot(world, y), Dot(world, z)}; }
};

// Degrees in [0, 360).
double Degrees(double radians) {
  double degrees = std::fmod(radians * 180.0 / std::numbers::pi, 360.0);
  if (degrees < 0.0) degrees += 360.0;
  return degrees >= 360.0 ? 0.0 : degrees;
}

// The group codes and values, handed on to `sink` a buffer at a time.
struct DxfText {
  TextSink& sink;
  std::string out;

  explicit DxfText(TextSink& into) : sink(into) {}
  ~DxfText() { Flush(); }
  DxfText(const DxfText&) = delete;
  DxfText& operator=(const DxfText&) = delete;

  void Flush() {
    if (!out.empty()) sink.Put(out);
    out.clear();
  }

  void Group(int code, std::string_view value) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
    if (out.size() >= 65536) Flush();
  }
  void Group(int code, double value) { Group(code, Num(value)); }
  void Group(int code, int value) { Group(code, std::to_string(value)); }

  // A point of group codes `code`, `code` + 10, `code` + 20.
  void Point(int code, const Vector& p) {
    for (int i = 0; i < 3; ++i) Group(code + 10 * i, p[static_cast<size_t>(i)]);
  }

  void Entity(const char* kind, DxfLayer layer) {
    Group(0, kind);
    Group(8, kDxfLayers[static_cast<size_t>(layer)].name);
  }

  // The extrusion direction, left out where it is the default, world Z.
  void Extrusion(const Vector& normal) {
    if (normal[0] != 0.0 || normal[1] != 0.0 || normal[2] != 1.0) Point(210, normal);
  }

  void Line(DxfLayer layer, const Vector& from, const Vector& to) {
    Entity("LINE", layer);
    Point(10, from);
    Point(11, to);
  }

  void PointEntity(DxfLayer layer, const Vector& at) {
    Entity("POINT", layer);
    Point(10, at);
  }

  // `centre` in the OCS of `normal`; angles in degrees, counter-clockwise from start to end.
  void Arc(DxfLayer layer, const Vector& centre, double radius, double start, double end,
           const Vector& normal) {
    Entity("ARC", layer);
    Point(10, centre);
    Group(40, radius);
    Group(50, start);
    Group(51, end);
    Extrusion(normal);
  }

  void Circle(DxfLayer layer, const Vector& centre, double radius, const Vector& normal) {
    Entity("CIRCLE", layer);
    Point(10, centre);
    Group(40, radius);
    Extrusion(normal);
  }

  void Variable(const char* name) { Group(9, name); }
};

DxfLayer LayerOf(const PathSegment& s) {
  if (s.suspect) return DxfLayer::kSuspectArcs;
  if (s.guide == PathGuide::kUpper) return s.rapid ? DxfLayer::kUpperRapids : DxfLayer::kUpperGuide;
  return s.rapid ? DxfLayer::kRapids : DxfLayer::kPath;
}

struct Drawing {
  const DxfOptions& options;
  DxfText dxf;

  Drawing(const DxfOptions& given, TextSink& out) : options(given), dxf(out) {}

  Vector Placed(const PathPoint& p) const { return {p[0], p[1], options.flat ? 0.0 : p[2]}; }

  // An arc that a DXF ARC or CIRCLE can hold: one radius, a constant depth, and (when flat) seen
  // from above as a circle.
  bool IsCircleArc(const PathSegment& s) const {
    if (s.suspect || (options.flat && s.plane != 0)) return false;
    const auto depth = static_cast<size_t>(kNciPlaneAxes[s.plane][2]);
    return std::fabs(s.to[depth] - s.from[depth]) <= 1e-9 * std::max(1.0, s.startRadius);
  }

  void CircleArc(const PathSegment& s) {
    const auto& axes = kNciPlaneAxes[s.plane];
    const auto first = static_cast<size_t>(axes[0]), second = static_cast<size_t>(axes[1]),
               depth = static_cast<size_t>(axes[2]);
    Vector along1{}, along2{};
    along1[first] = 1.0;
    along2[second] = 1.0;
    // The arc's direction is seen in its plane's first and second axis: counter-clockwise about
    // their cross product.
    const Vector normal = Cross(along1, along2);
    const Ocs ocs(normal);
    PathPoint centre{};
    centre[first] = s.centre[0];
    centre[second] = s.centre[1];
    centre[depth] = s.from[depth];
    const Vector c = ocs.From(Placed(centre));
    const DxfLayer layer = LayerOf(s);
    if (s.fullCircle) {
      dxf.Circle(layer, c, s.startRadius, normal);
      return;
    }
    const auto angle = [&](const PathPoint& p) {
      const Vector q = ocs.From(Placed(p));
      return std::atan2(q[1] - c[1], q[0] - c[0]);
    };
    const double from = Degrees(angle(s.from)), to = Degrees(angle(s.to));
    if (s.counterClockwise) {
      dxf.Arc(layer, c, s.startRadius, from, to, normal);
    } else {
      dxf.Arc(layer, c, s.startRadius, to, from, normal);
    }
  }

  void PointByPoint(const PathSegment& s) {
    const auto steps = static_cast<int>(std::max(4.0, std::ceil(s.sweep / kArcStep)));
    Vector from = Placed(s.from);
    for (int i = 1; i <= steps; ++i) {
      const Vector to = Placed(PointAlong(s, double(i) / steps));
      dxf.Line(LayerOf(s), from, to);
      from = to;
    }
  }

  void Segment(const PathSegment& s) {
    if (!s.arc) {
      dxf.Line(LayerOf(s), Placed(s.from), Placed(s.to));
    } else if (IsCircleArc(s)) {
      CircleArc(s);
    } else {
      PointByPoint(s);
    }
  }

  void Header(const ToolpathTotals& path) {
    dxf.Group(0, "SECTION");
    dxf.Group(2, "HEADER");
    dxf.Variable("$ACADVER");
    dxf.Group(1, "AC1009");
    if (options.units != 0) {
      dxf.Variable("$INSUNITS");
      dxf.Group(70, options.units);
    }
    PathExtents all = path.main.extents;
    all.Add(path.upper.extents);
    if (!all.empty) {
      dxf.Variable("$EXTMIN");
      dxf.Point(10, Placed(all.min));
      dxf.Variable("$EXTMAX");
      dxf.Point(10, Placed(all.max));
    }
    dxf.Group(0, "ENDSEC");
  }

  // The line types and the layers. The dashes of the rapids, and the gaps between them, are
  // about a hundredth of the drawing's larger side (1, 2 or 5 times a power of ten), so that
  // they show at any size of part.
  void Tables(const ToolpathTotals& path) {
    PathExtents all = path.main.extents;
    all.Add(path.upper.extents);
    double dash = 1.0;
    if (!all.empty) {
      const double span = std::max(all.max[0] - all.min[0], all.max[1] - all.min[1]);
      if (span > 0.0) {
        const double most = span / 100.0;
        dash = std::pow(10.0, std::floor(std::log10(most)));
        if (5.0 * dash <= most) {
          dash *= 5.0;
        } else if (2.0 * dash <= most) {
          dash *= 2.0;
        }
      }
    }
    dxf.Group(0, "SECTION");
    dxf.Group(2, "TABLES");
    dxf.Group(0, "TABLE");
    dxf.Group(2, "LTYPE");
    dxf.Group(70, 2);
    dxf.Group(0, "LTYPE");
    dxf.Group(2, "CONTINUOUS");
    dxf.Group(70, 0);
    dxf.Group(3, "Solid line");
    dxf.Group(72, 65);
    dxf.Group(73, 0);
    dxf.Group(40, 0.0);
    dxf.Group(0, "LTYPE");
    dxf.Group(2, "DASHED");
    dxf.Group(70, 0);
    dxf.Group(3, "Dashed __ __ __");
    dxf.Group(72, 65);
    dxf.Group(73, 2);
    dxf.Group(40, 2.0 * dash);
    dxf.Group(49, dash);
    dxf.Group(49, -dash);
    dxf.Group(0, "ENDTAB");
    dxf.Group(0, "TABLE");
    dxf.Group(2, "LAYER");
    dxf.Group(70, static_cast<int>(std::size(kDxfLayers)) + 1);
    const auto layer = [&](const char* name, int colour, const char* lineType) {
      dxf.Group(0, "LAYER");
      dxf.Group(2, name);
      dxf.Group(70, 0);
      dxf.Group(62, colour);
      dxf.Group(6, lineType);
    };
    layer("0", 7, "CONTINUOUS");  // every drawing has layer 0
    for (const DxfLayerInfo& info : kDxfLayers) layer(info.name, info.colour, info.lineType);
    dxf.Group(0, "ENDTAB");
    dxf.Group(0, "ENDSEC");
  }
};

// The entities as the toolpath comes: every move at once, the start holes (kept in a spool)
// after them: every move whose flags thread the wire, as the backplot numbers them, or the start
// when none does.
struct EntityPainter : ToolpathSink {
  Drawing& drawing;
  MarkerKind threaded;
  Spool points;
  DxfText pointText;

  EntityPainter(Drawing& into, bool threads)
      : drawing(into),
        threaded(threads ? MarkerKind::kThread : MarkerKind::kStart),
        pointText(points) {}

  void Segment(PathSegment&& s) override { drawing.Segment(s); }
  void Marker(PathMarker&& m) override {
    if (m.kind == threaded) pointText.PointEntity(DxfLayer::kStartHoles, drawing.Placed(m.at));
  }
  void Link(const std::array<PathPoint, 2>&) override {}
};

bool DrawDxf(const ToolpathSource& source, const DxfOptions& options, TextSink& out,
             std::string& error) {
  ToolpathTotals path;
  if (!source(nullptr, path, error)) return false;
  Drawing drawing(options, out);
  drawing.Header(path);
  drawing.Tables(path);
  drawing.dxf.Group(0, "SECTION");
  drawing.dxf.Group(2, "BLOCKS");
  drawing.dxf.Group(0, "ENDSEC");
  drawing.dxf.Group(0, "SECTION");
  drawing.dxf.Group(2, "ENTITIES");
  EntityPainter entities(drawing, path.threads > 0);
  if (!source(&entities, path, error)) return false;
  entities.pointText.Flush();
  drawing.dxf.Flush();
  if (!entities.points.CopyTo(out, error)) return false;
  drawing.dxf.Group(0, "ENDSEC");
  drawing.dxf.Group(0, "EOF");
  return true;
}

}  // namespace

std::string ToolpathDxf(const Toolpath& path, const DxfOptions& options) {
  StringSink out;
  std::string error;
  if (!DrawDxf(MemorySource(path), options, out, error)) return {};
  return std::move(out.text());
}

bool WriteNciDxf(const std::string& nciPath, const std::string& dxfPath, const DxfOptions& options,
                 std::string& error, std::string* warning) {
  return WriteNciDrawing(
      nciPath, dxfPath,
      [&options](const ToolpathSource& source, TextSink& out, std::string& failure) {
        return DrawDxf(source, options, out, failure);
      },
      error, warning);
}

}  // namespace wirerev
