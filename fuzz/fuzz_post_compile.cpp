// Fuzz target: the post compiler alone, as --check and --dump run it, on a post made of the input.
#include <cstdio>
#include <string_view>

#include "fuzz_host.h"
#include "run/run_driver.h"

namespace {
std::FILE* gListing = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  wirerev::fuzz::KeepArtifactsHere(argc, argv);
  wirerev::fuzz::SetUpFuzzHost();
  gListing = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wirerev::fuzz;
  BeginInput();
  const std::string post =
      WriteWorkFile("wire.pst", std::string_view(reinterpret_cast<const char*>(data), size));
  // The listing of an odd-sized input, the one-line summary of an even-sized one.
  wirerev::CheckPost(ModulePath(), post.c_str(), size % 2 == 1, gListing);
  std::fflush(gListing);
  EndInput("fuzz_post_compile");
  return 0;
}
