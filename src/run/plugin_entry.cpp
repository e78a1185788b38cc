// The module's only export: the entry that a CAD/CAM host calls.
#include <cstdio>

#include "base/host_services.h"
#include "run/entry_arguments.h"
#include "run/run_driver.h"

// Runs one whole job for the host. Returns the run's ExitCode (0 normal, -1 fatal error, -2 user
// break), or -1 when the host could not be linked; a host that ignores the result loses nothing.
extern "C" __attribute__((visibility("default"))) int m_main(wirerev::HostBlock* block) {
  using namespace wirerev;
  int result = kExitFatal;
  if (LinkHost(block)) {
    EntryArguments args;
    BuildEntryArguments(args);
    result = RunProtected(kEntryArgumentCount, args.argv);
  }
  std::fflush(nullptr);
  return result;
}
