// The argument vector that the plug-in entry builds from the host's settings for one run.
#pragma once

#include "base/host_services.h"

namespace wirerev {

inline constexpr int kEntryArgumentCount = 4;
inline constexpr const char* kModuleExtension = ".so";

// 0: HostPluginDir + base name of HostPluginName + ".so"; 1-3: the three HostPostArgs strings
// (NC input, NCI output, post); 4: empty, present but not counted.
struct EntryArguments {
  char text[kEntryArgumentCount + 1][kHostPathSize];
  char* argv[kEntryArgumentCount + 1];
};

void BuildEntryArguments(EntryArguments& args);

}  // namespace wirerev
