// The toolpath of an NCI file as an ASCII DXF drawing of release 12 (AC1009), for CAD programs:
// feed moves as lines, arcs and circles at their height, rapids, the upper guide and the start
// holes each on a layer of their own.
#pragma once

#include <string>

#include "nci/toolpath.h"

namespace wirerev {

// The layers, in the order of the drawing's layer table.
enum class DxfLayer : uint8_t {
  kPath,         // main path and lower guide, feed moves
  kRapids,       // main path and lower guide, rapids
  kUpperGuide,   // upper guide, feed moves
  kUpperRapids,  // upper guide, rapids
  kStartHoles,   // where the wire is threaded: POINT entities
  kSuspectArcs,  // arcs whose radius to start and end differ, point by point
  kCount
};

struct DxfLayerInfo {
  const char* name;
  int colour;            // AutoCAD colour index
  const char* lineType;  // CONTINUOUS or DASHED
};

inline constexpr DxfLayerInfo kDxfLayers[] = {
    {"WIRE_PATH", 5, "CONTINUOUS"},    {"RAPIDS", 4, "DASHED"},
    {"UPPER_GUIDE", 30, "CONTINUOUS"}, {"UPPER_RAPIDS", 40, "DASHED"},
    {"START_HOLES", 3, "CONTINUOUS"},  {"SUSPECT_ARCS", 6, "CONTINUOUS"},
};
static_assert(std::size(kDxfLayers) == static_cast<size_t>(DxfLayer::kCount));

struct DxfOptions {
  bool flat = false;  // everything at Z 0, a 2D drawing seen from above
  int units = 0;      // $INSUNITS: 4 millimetres, 1 inches; 0 leaves it out
};

// The drawing. Every move at its own height (unless flat): lines as LINE; arcs as ARC, whole
// circles as CIRCLE, arcs of the YZ and XZ planes in their own plane through the extrusion
// direction, their centres and angles in the object coordinate system DXF's arbitrary-axis
// algorithm gives that plane. Arcs that are no circle arc (radius to start and end differ, or
// the depth changes along them) and, when flat, arcs of the YZ and XZ planes go point by point
// as lines. A start-hole POINT at each tool change's thread point, or at the start when there
// is none.
std::string ToolpathDxf(const Toolpath& path, const DxfOptions& options);

// Reads the NCI file `nciPath` and writes its drawing to `dxfPath` as PlotNciFile writes the
// picture: whole or not at all, an existing file left as it was after an error; `warning` as
// for PlotNciFile.
bool WriteNciDxf(const std::string& nciPath, const std::string& dxfPath, const DxfOptions& options,
                 std::string& error, std::string* warning = nullptr);

}  // namespace wirerev
