// The argument vector of a run started by the host.
#include "run/entry_arguments.h"

#include <cstring>

#include "base/string_utils.h"

namespace wirerev {

// Turns the host's settings into an argument vector whose entries point into args itself, so args
// must stay in place for the whole run.
void BuildEntryArguments(EntryArguments& args) {
  PathParts plugin;
  SplitPath(gHost.HostPluginName, plugin);
  CopyText(args.text[0], gHost.HostPluginDir);
  AppendText(args.text[0], plugin.name);
  AppendText(args.text[0], kModuleExtension);
  for (int i = 1; i <= 3; ++i) {
    const char* hostText = gHost.HostPostArgs + (i - 1) * kHostPathSize;
    // strnlen stops at the slot's end when no terminator is there.
    CopyText(args.text[i], std::string_view(hostText, strnlen(hostText, kHostPathSize)));
  }
  args.text[kEntryArgumentCount][0] = '\0';
  for (int i = 0; i <= kEntryArgumentCount; ++i) args.argv[i] = args.text[i];
}

}  // namespace wirerev
