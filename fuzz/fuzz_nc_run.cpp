// Fuzz target: a whole run of the shipped two-axis Fanuc-style post on an NC program made of the
// input, through RunProtected as the command runs it.
#include <string>
#include <string_view>

#include "fuzz_host.h"

namespace {
std::string gPost;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  wirerev::fuzz::KeepArtifactsHere(argc, argv);
  wirerev::fuzz::SetUpFuzzHost();
  gPost = wirerev::fuzz::ReadSourceFile("examples/posts/fanuc_wire2x.pst");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wirerev::fuzz;
  BeginInput();
  const std::string post = WriteWorkFile("wire.pst", gPost);
  const std::string nc =
      WriteWorkFile("part.nc", std::string_view(reinterpret_cast<const char*>(data), size));
  RunJob(nc, WorkFolder() + "/part.nci", post);
  EndInput("fuzz_nc_run");
  return 0;
}
