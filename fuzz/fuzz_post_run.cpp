// Fuzz target: a whole run of a post made of the input on the shipped two-axis NC program, so
// that the postblocks the compiler lets through are run as well.
#include <string>
#include <string_view>

#include "fuzz_host.h"

namespace {
std::string gNc;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  wirerev::fuzz::KeepArtifactsHere(argc, argv);
  wirerev::fuzz::SetUpFuzzHost();
  gNc = wirerev::fuzz::ReadSourceFile("examples/nc/punch_die_2x.nc");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wirerev::fuzz;
  BeginInput();
  const std::string post =
      WriteWorkFile("wire.pst", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string nc = WriteWorkFile("part.nc", gNc);
  RunJob(nc, WorkFolder() + "/part.nci", post);
  EndInput("fuzz_post_run");
  return 0;
}
