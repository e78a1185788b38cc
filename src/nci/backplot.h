// The backplot and the run summary of an NCI file: the toolpath drawn as one self-contained SVG
// picture (no scripts, no external resources), and a short text of what the file holds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "nci/toolpath.h"
#include "nci/toolpath_stream.h"

namespace wirerev {

// The picture, top view (X to the right, Y up), fitted to the toolpath's extents with a margin.
// Main path and lower guide: feed moves solid, rapids dashed and lighter; upper guide in a second
// colour; thin lines join the lower and upper end points of each guide pair; arcs are SVG arcs
// where the view shows them as arcs (the XY plane), arcs in the other planes and arcs whose
// radius to start and end differ are drawn point by point about their recorded centre, the
// latter in a warning colour. Markers for the start, tool changes, wire threads (numbered start
// holes) and cuts, canned cycles and the end, nested where they share a point; a cross at the
// origin when it lies in or near the drawing; comments and the NCI line of every move as
// tooltips; a scale bar in drawing units; a legend of what the picture shows. A toolpath without
// motion gives a picture that says so. `name` names the file in the picture.
// Moves that fall within one pixel of the picture, one after the other, are drawn as one line
// (a move alone is drawn as it is, an arc as an arc); guide pairs within a pixel of the last one
// drawn are left out; in a toolpath of many moves, a move over pixels drawn already by moves of
// its kind is left out; in a toolpath of many markers, markers of one kind that would cover each
// other are drawn once and start hole numbers only where there is room. A line under the
// legend then says what was simplified.
std::string BackplotSvg(const Toolpath& path, std::string_view name);

// The summary: records by code, feed and rapid length and extents of each guide, tool changes,
// wire threads and cuts, comments, suspect arcs and the cutting time at the programmed feed, in the
// units of the file; a line that says so when the file may be incomplete.
std::string RunSummary(const ToolpathTotals& path, std::string_view name);

// True when the toolpath has no end-of-program record (1003): the run that wrote it failed or was
// stopped, or the file was cut short.
bool MayBeIncomplete(const ToolpathTotals& path);

// `text` as XML character data or attribute value: markup characters as entities, control
// characters XML cannot hold and bytes that are not UTF-8 as U+FFFD.
std::string XmlEscape(std::string_view text);

// Draws a toolpath from `source` into `out`; false with `error` when the source fails.
using NciDrawer =
    std::function<bool(const ToolpathSource& source, TextSink& out, std::string& error)>;

// Reads the NCI file `nciPath` once to check and measure it, then draws it with `draw` to
// `outPath` through a WholeFileWriter (a regular file is replaced only once complete). Memory
// stays bounded whatever the size of the file. False with `error`, and `warning`, as for
// PlotNciFile; a pipe is refused, as the drawing reads the file again.
bool WriteNciDrawing(const std::string& nciPath, const std::string& outPath, const NciDrawer& draw,
                     std::string& error, std::string* warning = nullptr);

// Reads the NCI file `nciPath` and writes its backplot to `svgPath` by WriteWholeFile (a regular
// file is replaced only once the picture is complete; a device, FIFO or "-" is written to). False
// with `error` ("part.nci:12: what is wrong") when the file cannot be read, is not an NCI file, or
// the picture cannot be written; an existing picture is then left as it was. When `warning` is
// given it is set to a warning for a file that may be incomplete (MayBeIncomplete), else emptied.
bool PlotNciFile(const std::string& nciPath, const std::string& svgPath, std::string& error,
                 std::string* warning = nullptr);

// Reads the NCI file `nciPath` record by record (in bounded memory) and makes its summary; false
// with `error`, and `warning`, as for PlotNciFile.
bool SummarizeNciFile(const std::string& nciPath, std::string& summary, std::string& error,
                      std::string* warning = nullptr);

// The whole toolpath of an NCI file in memory, for small files and tests (false with `error`,
// and `warning`, as for PlotNciFile).
bool ReadNciToolpath(const std::string& nciPath, Toolpath& path, std::string& error,
                     std::string* warning = nullptr);

}  // namespace wirerev
