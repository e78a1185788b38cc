// Fuzz target: the NCI reader with the summary, the SVG backplot and the DXF drawing, on an NCI
// file made of the input.
#include <string>
#include <string_view>

#include "fuzz_host.h"
#include "nci/backplot.h"
#include "nci/dxf_writer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  wirerev::fuzz::KeepArtifactsHere(argc, argv);
  wirerev::fuzz::SetUpFuzzHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wirerev::fuzz;
  BeginInput();
  const std::string nci =
      WriteWorkFile("part.nci", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string summary;
  std::string error;
  std::string warning;
  wirerev::SummarizeNciFile(nci, summary, error, &warning);
  wirerev::Toolpath path;
  if (wirerev::ReadNciToolpath(nci, path, error, &warning)) {
    // The picture as text, and as a file through the whole-file writer.
    const std::string svg = wirerev::BackplotSvg(path, "part.nci");
    if (svg.empty()) __builtin_trap();
    wirerev::PlotNciFile(nci, WorkFolder() + "/part.svg", error);
    wirerev::DxfOptions options;
    options.flat = size % 2 == 1;
    wirerev::ToolpathDxf(path, options);
    // The drawing written as the file is read, as the command writes it.
    wirerev::WriteNciDxf(nci, WorkFolder() + "/part.dxf", options, error);
  }
  EndInput("fuzz_nci_plot");
  return 0;
}
