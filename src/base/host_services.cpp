// Binding of the host services by their exported names.
#include "base/host_services.h"

#include <dlfcn.h>

namespace wirerev {

HostServices gHost;

namespace {

// What a host variable that is not exported reads as: empty text, three strings long.
constexpr char kNoText[3 * kHostPathSize] = {};

template <typename Fn>
bool BindFunction(void* handle, const char* name, Fn& slot, void* fallback) {
  void* found = dlsym(handle, name);
  slot = reinterpret_cast<Fn>(found != nullptr ? found : fallback);
  return slot != nullptr;
}

void BindVariable(void* handle, const char* name, const char*& slot) {
  void* found = dlsym(handle, name);
  slot = found != nullptr ? static_cast<const char*>(found) : kNoText;
}

}  // namespace

bool BindHostServices(void* handle) {
  void* fallback = dlsym(handle, "HostFallback");
  bool bound = true;
  bound &= BindFunction(handle, "HostPrintf", gHost.HostPrintf, fallback);
  bound &= BindFunction(handle, "HostWaitKey", gHost.HostWaitKey, fallback);
  bound &= BindFunction(handle, "HostClearText", gHost.HostClearText, fallback);
  bound &= BindFunction(handle, "HostClearPrompt", gHost.HostClearPrompt, fallback);
  bound &= BindFunction(handle, "HostAskReal", gHost.HostAskReal, fallback);
  bound &= BindFunction(handle, "HostAskString", gHost.HostAskString, fallback);
  bound &= BindFunction(handle, "HostBreakPressed", gHost.HostBreakPressed, fallback);
  bound &= BindFunction(handle, "HostCalloc", gHost.HostCalloc, fallback);
  bound &= BindFunction(handle, "HostRealloc", gHost.HostRealloc, fallback);
  bound &= BindFunction(handle, "HostFree", gHost.HostFree, fallback);
  bound &= BindFunction(handle, "HostRunCommand", gHost.HostRunCommand, fallback);
  bound &= BindFunction(handle, "HostListFile", gHost.HostListFile, fallback);
  bound &= BindFunction(handle, "HostParentWindow", gHost.HostParentWindow, fallback);
  // Optional: a missing one does not make the binding fail.
  BindFunction(handle, "HostProgress", gHost.HostProgress, fallback);
  BindVariable(handle, "HostEditorName", gHost.HostEditorName);
  BindVariable(handle, "HostPostArgs", gHost.HostPostArgs);
  BindVariable(handle, "HostPluginDir", gHost.HostPluginDir);
  BindVariable(handle, "HostPluginName", gHost.HostPluginName);
  return bound;
}

bool LinkHost(HostBlock* block) {
  if (block->version != kHostInterfaceVersion) {
    block->version = kHostInterfaceVersion;
    return false;
  }
  const char* moduleName = block->hostModule;
  if (moduleName == nullptr) return false;
  // The host module stays loaded for the life of the process, as the host itself does.
  void* handle = dlopen(moduleName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  return BindHostServices(handle);
}

}  // namespace wirerev
