// The DXF writer: the drawing read back group by group, the object coordinate system of arcs
// out of the XY plane, whole circles, the flat drawing, the layers and the file handling.
#include "nci/dxf_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace wirerev {
namespace {

struct Group {
  int code;
  std::string value;
};

struct Entity {
  std::string kind;
  std::vector<Group> groups;

  std::optional<std::string> Text(int code) const {
    for (const Group& g : groups) {
      if (g.code == code) return g.value;
    }
    return std::nullopt;
  }
  double Real(int code) const {
    const std::optional<std::string> text = Text(code);
    double value = std::nan("");
    if (text) std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
  }
  bool Has(int code) const { return Text(code).has_value(); }
};

// The drawing as group pairs; every code line an integer, the text ending in EOF.
std::vector<Group> Groups(const std::string& dxf) {
  std::vector<Group> groups;
  size_t at = 0;
  const auto line = [&] {
    const size_t end = dxf.find('\n', at);
    EXPECT_NE(end, std::string::npos);
    std::string text = dxf.substr(at, end - at);
    at = end + 1;
    return text;
  };
  while (at < dxf.size()) {
    const std::string code = line();
    int number = -1;
    EXPECT_EQ(std::from_chars(code.data(), code.data() + code.size(), number).ptr,
              code.data() + code.size())
        << code;
    groups.push_back({number, line()});
  }
  EXPECT_FALSE(groups.empty());
  if (!groups.empty()) {
    EXPECT_EQ(groups.back().value, "EOF");
  }
  return groups;
}

// The entities of the ENTITIES section, or the entries of the table `table`.
std::vector<Entity> Section(const std::string& dxf, const std::string& name) {
  std::vector<Entity> entities;
  bool inside = false;
  for (const Group& g : Groups(dxf)) {
    if (g.code == 2 && (g.value == "ENTITIES" || g.value == name) && name != "") inside = true;
    if (!inside) continue;
    if (g.code == 0) {
      if (g.value == "ENDSEC" || g.value == "ENDTAB") break;
      entities.push_back({g.value, {}});
    } else if (!entities.empty()) {
      entities.back().groups.push_back(g);
    }
  }
  return entities;
}

std::vector<Entity> EntitiesOf(const std::string& dxf) {
  return Section(dxf, "ENTITIES");
}

const std::string kFirstTool = "1001\n1000 10 10 0 0 1 0 0. 2. 0 0. 0. 0. 0. 0. 0. 0. 0.\n";

std::string Line(int code, double x, double y, double z) {
  char text[128];
  std::snprintf(text, sizeof text, "%d\n0 %.7f %.7f %.7f 2. 0. 0 0 0.\n", code, x, y, z);
  return text;
}

// A main-path arc record: its plane, the end point and the centre in the plane's first and
// second axis, and the depth as the record holds it (negated in XZ).
std::string Arc(int code, int plane, double first, double second, double c1, double c2,
                double depth) {
  char text[160];
  std::snprintf(text, sizeof text, "%d\n%d 0 %.7f %.7f %.7f %.7f %.7f 2. 0. 0 0 0. 0 0.\n", code,
                plane, first, second, c1, c2, depth);
  return text;
}

Toolpath PathOf(const std::string& nci) {
  const NciReadResult read = ReadNciText(nci);
  EXPECT_TRUE(read.ok()) << read.error;
  return BuildToolpath(read.records);
}

struct ArcCase {
  const char* name;
  std::string nci;                       // a placing rapid, then one arc
  std::array<double, 3> normal, centre;  // centre in the OCS
  double radius, start, end;
};

TEST(DxfWriter, ArcsLieInTheirOwnPlaneThroughTheArbitraryAxisOcs) {
  const ArcCase cases[] = {
      // XY: the world itself; clockwise arcs written from their end, counter-clockwise.
      {"XY counter-clockwise",
       Line(0, 15, 0, 2) + Arc(3, 0, 20, 5, 15, 5, 2),
       {0, 0, 1},
       {15, 5, 2},
       5,
       270,
       0},
      {"XY clockwise",
       Line(0, 20, 20, 0) + Arc(2, 0, 15, 25, 20, 25, 0),
       {0, 0, 1},
       {20, 25, 0},
       5,
       180,
       270},
      // XZ: the normal is x crossed with z, -Y; the OCS X axis is world Z crossed with it,
      // world X, and its Y axis world Z: the centre (x, z, -y). Code 2 turns clockwise as the
      // machine sees the plane, counter-clockwise in x and z.
      {"XZ", Line(0, 0, 3, 0) + Arc(2, 2, 10, 0, 5, 0, -3), {0, -1, 0}, {5, 0, -3}, 5, 180, 0},
      {"XZ, code 3",
       Line(0, 10, 3, 2) + Arc(3, 2, 12, 4, 12, 2, -3),
       {0, -1, 0},
       {12, 2, -3},
       2,
       90,
       180},
      // YZ: normal +X; the OCS axes are world Y and Z, the centre (y, z, x).
      {"YZ", Line(0, 10, 3, 0) + Arc(3, 1, -3, 0, 0, 0, 10), {1, 0, 0}, {0, 0, 10}, 3, 0, 180},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Entity> entities = EntitiesOf(ToolpathDxf(PathOf(c.nci), {}));
    ASSERT_EQ(entities.size(), 2u);  // the arc and the start hole
    const Entity& arc = entities[0];
    ASSERT_EQ(arc.kind, "ARC");
    EXPECT_EQ(arc.Text(8), "WIRE_PATH");
    const bool world = c.normal == std::array<double, 3>{0, 0, 1};
    EXPECT_EQ(arc.Has(210), !world);  // the default extrusion is left out
    if (!world) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(arc.Real(210 + 10 * i), c.normal[size_t(i)]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(arc.Real(10 + 10 * i), c.centre[size_t(i)], 1e-12);
    EXPECT_EQ(arc.Real(40), c.radius);
    EXPECT_NEAR(arc.Real(50), c.start, 1e-9);
    EXPECT_NEAR(arc.Real(51), c.end, 1e-9);
  }
}

TEST(DxfWriter, AWholeCircleIsACircleAtItsHeight) {
  const std::string nci = Line(0, 30, 0, 5) + Line(1, 40, 0, 5) + Arc(3, 0, 40, 0, 35, 0, 5) +
                          Arc(2, 2, 40, 5, 40, 1, -0);
  const std::vector<Entity> entities = EntitiesOf(ToolpathDxf(PathOf(nci), {}));
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[0].kind, "LINE");
  const Entity& xy = entities[1];
  ASSERT_EQ(xy.kind, "CIRCLE");
  EXPECT_FALSE(xy.Has(50) || xy.Has(51) || xy.Has(210));
  EXPECT_EQ(xy.Real(10), 35);
  EXPECT_EQ(xy.Real(20), 0);
  EXPECT_EQ(xy.Real(30), 5);
  EXPECT_EQ(xy.Real(40), 5);
  // From (40, 0, 5) about x 40, z 1 in the XZ plane at y 0: the OCS centre (x, z, -y).
  const Entity& xz = entities[2];
  ASSERT_EQ(xz.kind, "CIRCLE");
  EXPECT_EQ(xz.Real(220), -1);
  EXPECT_EQ(xz.Real(10), 40);
  EXPECT_EQ(xz.Real(20), 1);
  EXPECT_EQ(xz.Text(30), "0");
  EXPECT_EQ(xz.Real(40), 4);
  EXPECT_EQ(entities[3].kind, "POINT");
}

TEST(DxfWriter, FlatPutsEverythingAtZeroAndArcsOfOtherPlanesGoPointByPoint) {
  // The wire threaded where the first rapid goes: that rapid has no length.
  const std::string threadedAt037 = "1001\n1000 10 10 0 0 1 0 0. 2. 0 0. 3. 7. 0. 0. 0. 0. 0.\n";
  const std::string nci = threadedAt037 + Line(0, 0, 3, 7) + Arc(2, 2, 10, 7, 5, 7, -3) +
                          Line(1, 10, 8, 7) + Arc(3, 0, 10, 12, 10, 10, 7);
  const Toolpath path = PathOf(nci);
  const std::vector<Entity> solid = EntitiesOf(ToolpathDxf(path, {}));
  ASSERT_EQ(solid.size(), 4u);
  EXPECT_EQ(solid[0].kind, "ARC");
  EXPECT_EQ(solid[2].Real(30), 7);  // the XY arc at its height

  const std::vector<Entity> flat = EntitiesOf(ToolpathDxf(path, {.flat = true}));
  // The XZ half circle in 3-degree steps, the line, the XY arc, the start hole.
  ASSERT_EQ(flat.size(), 60u + 3u);
  for (size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(flat[i].kind, "LINE");
    EXPECT_EQ(flat[i].Real(21), 3);  // seen from above, the XZ arc runs along y 3
  }
  EXPECT_NEAR(flat[29].Real(11), 5, 1e-12);  // its top, halfway
  EXPECT_EQ(flat[59].Real(11), 10);
  EXPECT_EQ(flat[61].kind, "ARC");
  EXPECT_FALSE(flat[61].Has(210));
  for (const Entity& e : flat) {
    for (const int code : {30, 31}) {
      if (e.Has(code)) {
        EXPECT_EQ(e.Text(code), "0") << e.kind;
      }
    }
  }
  // The extents at Z 0: the XY half circle bulges to x 12.
  const std::string header = ToolpathDxf(path, {.flat = true});
  EXPECT_NE(header.find("$EXTMAX\n10\n12\n20\n12\n30\n0\n"), std::string::npos) << header;
}

TEST(DxfWriter, LayersSayWhatTheyHold) {
  const std::string nci =
      kFirstTool + "20\n0 0. 0. 0. 2. 0. 0 0 0.\n30\n0 0. 0. 30. 2. 0. 0 0 0.\n" +
      "21\n41 10. 0. 0. 2. 0. 0 0 0.\n31\n41 12. 0. 30. 2. 0. 0 0 0.\n" +
      "20\n40 0. 0. 0. 2. 0. 0 0 0.\n30\n40 0. 0. 30. 2. 0. 0 0 0.\n" + kFirstTool +
      Line(0, 5, 5, 0) + Arc(3, 0, 5, 11, 5, 7, 0) + "1003\n0. 0. 0.\n";
  const std::string dxf = ToolpathDxf(PathOf(nci), {});
  std::vector<std::string> layers;
  for (const Entity& e : EntitiesOf(dxf)) layers.push_back(e.kind + " " + *e.Text(8));
  const std::vector<std::string> moves = {"LINE WIRE_PATH", "LINE UPPER_GUIDE", "LINE RAPIDS",
                                          "LINE UPPER_RAPIDS", "LINE RAPIDS"};
  ASSERT_GT(layers.size(), moves.size() + 2);
  EXPECT_EQ(std::vector<std::string>(layers.begin(), layers.begin() + 5), moves);
  // The arc of radius 2 to its start and 4 to its end is suspect: point by point.
  for (size_t i = moves.size(); i < layers.size() - 2; ++i) {
    EXPECT_EQ(layers[i], "LINE SUSPECT_ARCS") << i;
  }
  // No move threads the wire, so one start hole at the start, where the first tool change put
  // the wire; the second tool change is no start hole of its own.
  EXPECT_EQ(layers[layers.size() - 2], "LINE SUSPECT_ARCS");
  EXPECT_EQ(layers.back(), "POINT START_HOLES");
  const std::vector<Entity> points = EntitiesOf(dxf);
  EXPECT_EQ(points.back().Real(10), 0);
  EXPECT_EQ(points.back().Real(20), 0);

  // Every layer an entity can name is in the layer table, once, beside layer 0.
  std::set<std::string> table;
  for (const Entity& layer : Section(dxf, "LAYER")) {
    EXPECT_TRUE(table.insert(*layer.Text(2)).second) << *layer.Text(2);
  }
  EXPECT_TRUE(table.count("0"));
  for (const DxfLayerInfo& info : kDxfLayers) EXPECT_TRUE(table.count(info.name)) << info.name;
}

// A line or lower-guide line record with the flag digits `flags`.
std::string FlaggedLine(int code, double x, double y, int flags) {
  char text[128];
  std::snprintf(text, sizeof text, "%d\n0 %.7f %.7f 0. 2. 0. 0 %d 0.\n", code, x, y, flags);
  return text;
}

TEST(DxfWriter, StartHolesStandWhereMovesThreadTheWireOrAtTheStart) {
  struct Case {
    const char* name;
    std::string nci;
    std::vector<std::array<double, 3>> holes;  // the START_HOLES points, in order
  };
  const Case cases[] = {
      {"no thread: the start, the first tool change's thread point",
       kFirstTool + Line(0, 5, 5, 0) + Line(1, 9, 5, 0) + kFirstTool + Line(0, 1, 1, 0),
       {{0, 0, 0}}},
      {"no tool change and no thread: the first point",
       Line(0, 3, 4, 0) + Line(1, 9, 4, 0),
       {{3, 4, 0}}},
      {"a thread on a rapid and one on a feed move, not at the tool changes",
       kFirstTool + FlaggedLine(0, 5, 5, 10000) + Line(1, 9, 5, 0) + kFirstTool +
           FlaggedLine(1, 2, 3, 10000) + Line(1, 4, 3, 0),
       {{5, 5, 0}, {2, 3, 0}}},
      {"only the ten-thousands digit counts, and only a 1",
       kFirstTool + FlaggedLine(0, 5, 5, 1000) + FlaggedLine(1, 6, 5, 100000) +
           FlaggedLine(1, 7, 5, 20000) + FlaggedLine(1, 8, 5, 111111),
       {{8, 5, 0}}},
      {"a wire cut alone is no start hole: the start then",
       kFirstTool + FlaggedLine(1, 6, 5, 20000),
       {{0, 0, 0}}},
      {"an arc that threads, at its end",
       kFirstTool + Line(0, 5, 0, 0) +
           "3\n0 0 0.0000000 5.0000000 0.0000000 0.0000000 0.0000000 2. 0. 0 10000 0. 0 0.\n",
       {{0, 5, 0}}},
      {"a lower guide move threads; the upper guide's record of the pair adds nothing",
       kFirstTool + FlaggedLine(20, 4, 4, 10000) + "30\n0 4. 4. 30. 2. 0. 0 10000 0.\n",
       {{4, 4, 0}}},
      {"a taper move threads", kFirstTool + "11\n0 7. 8. 0. 1. 2. 30. 2. 10000\n", {{7, 8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<double, 3>> holes;
    for (const Entity& e : EntitiesOf(ToolpathDxf(PathOf(c.nci), {}))) {
      if (e.kind != "POINT") continue;
      EXPECT_EQ(e.Text(8), "START_HOLES");
      holes.push_back({e.Real(10), e.Real(20), e.Real(30)});
    }
    EXPECT_EQ(holes, c.holes);
  }
}

TEST(DxfWriter, NumbersReadBackToTheSameValueAndUnitsOnlyWhenKnown) {
  const std::string nci = Line(0, -25.0000001, 1.2345679, 0) + Line(1, 1e-7, -1234567.1234567, 0);
  const Toolpath path = PathOf(nci);
  const std::vector<Entity> entities = EntitiesOf(ToolpathDxf(path, {}));
  ASSERT_EQ(entities.size(), 2u);
  const Entity& line = entities[0];
  EXPECT_EQ(line.Real(10), path.segments[0].from[0]);
  EXPECT_EQ(line.Real(20), path.segments[0].from[1]);
  EXPECT_EQ(line.Real(11), path.segments[0].to[0]);
  EXPECT_EQ(line.Real(21), path.segments[0].to[1]);
  EXPECT_EQ(line.Text(10), "-25.0000001");
  EXPECT_EQ(line.Text(31), "0");

  EXPECT_EQ(ToolpathDxf(path, {}).find("$INSUNITS"), std::string::npos);
  for (const int units : {1, 4}) {
    const std::string header = ToolpathDxf(path, {.units = units});
    EXPECT_NE(header.find("$INSUNITS\n70\n" + std::to_string(units) + "\n"), std::string::npos);
  }
  EXPECT_NE(ToolpathDxf(path, {}).find("$ACADVER\n1\nAC1009\n"), std::string::npos);
}

TEST(DxfFile, ADrawingIsWrittenWholeOrNotAtAll) {
  const std::string dir = test::TempDir();
  const std::string dxf = test::WriteFile(dir, "part.dxf", "the drawing before");
  const std::string bad = test::WriteFile(dir, "bad.nci", "1003\n0. 0. 0.\n1\n0 1. 2.\n");
  std::string error;
  EXPECT_FALSE(WriteNciDxf(bad, dxf, {}, error));
  EXPECT_EQ(error, bad + ":4: record 1 has 3 fields where its layout has 9");
  EXPECT_EQ(test::ReadFile(dxf), "the drawing before");
  const std::string good = test::WriteFile(dir, "good.nci", Line(0, 0, 0, 0) + Line(1, 5, 0, 0));
  ASSERT_TRUE(WriteNciDxf(good, dxf, {.flat = true}, error)) << error;
  EXPECT_EQ(test::ReadFile(dxf),
            ToolpathDxf(PathOf(Line(0, 0, 0, 0) + Line(1, 5, 0, 0)), {.flat = true}));
  const std::vector<std::string> files = {"bad.nci", "good.nci", "part.dxf"};
  EXPECT_EQ(test::FileNames(dir), files);
}

// A drawing written as the file is read, its start holes kept aside until the moves are written,
// is the drawing of the toolpath held whole, entity for entity and byte for byte.
TEST(DxfFile, AFileReadAsItGoesGivesTheDrawingOfTheWholeToolpath) {
  std::string nci = "1001\r\n0 10 2 1 0 0 0 0. 100. 0 5. 5. 0. 0. 0. 0. 0. 0.\r\n";
  for (int i = 0; i < 12000; ++i) {
    // Lines and rapids, every one threading the wire, so that the start holes alone are larger
    // than a spool holds in memory.
    nci += std::to_string(i % 2) + "\r\n0 " + std::to_string((i * 37) % 100) + ". " +
           std::to_string((i * 53) % 100) + ". " + std::to_string(i % 5) + ". 100. 0. 0 " +
           "10000 0.\r\n";
  }
  nci += "1003\r\n0. 0. 0.\r\n";
  const std::string dir = test::TempDir();
  const std::string file = test::WriteFile(dir, "big.nci", nci);
  const NciReadResult read = ReadNciText(nci);
  ASSERT_TRUE(read.ok()) << read.error;
  const Toolpath path = BuildToolpath(read.records);
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    DxfOptions options;
    options.flat = flat;
    std::string error;
    ASSERT_TRUE(WriteNciDxf(file, dir + "/big.dxf", options, error)) << error;
    const std::string dxf = test::ReadFile(dir + "/big.dxf");
    EXPECT_EQ(dxf, ToolpathDxf(path, options));
    size_t points = 0;
    for (size_t at = dxf.find("\nPOINT\n"); at != std::string::npos;
         at = dxf.find("\nPOINT\n", at + 1)) {
      ++points;
    }
    EXPECT_EQ(points, 12000u);
    EXPECT_TRUE(dxf.ends_with("0\nENDSEC\n0\nEOF\n"));
  }
}

}  // namespace
}  // namespace wirerev
