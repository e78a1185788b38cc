// A host module that offers only some services, to show how the module binds the ones missing.
#include <cstdio>

extern "C" {
__attribute__((visibility("default"))) long HostFallback() {
  return 0;
}
__attribute__((visibility("default"))) int HostPrintf(const char* format, ...) {
  return std::fputs(format, stderr);
}
__attribute__((visibility("default"))) char HostPluginDir[260] = "/opt/host/plugins/";
}
