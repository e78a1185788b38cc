// The services of the CAD/CAM host that the module uses, bound by name when the module starts.
// Everything the run shows, asks, allocates or launches goes through gHost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirerev {

// The block whose address the host passes to m_main (an outside format: only these fields count).
// The host module's name is a pointer at byte offset 12 on every platform, so the block is packed
// to 4-byte alignment.
#pragma pack(push, 4)
struct HostBlock {
  int32_t version;  // must be kHostInterfaceVersion; written back when it is not
  uint32_t unused1;
  uint32_t unused2;
  const char* hostModule;  // file name of the host module that exports the services
};
#pragma pack(pop)
static_assert(offsetof(HostBlock, hostModule) == 12, "the host module name is at byte offset 12");

inline constexpr int32_t kHostInterfaceVersion = 690;
inline constexpr int kHostPathSize = 260;  // each HostPostArgs string and every run file name

// The status byte of HostAskReal, both ways. Before the call the module sets kAskShowsValue when
// the prompt has just shown the value that the double holds, which an empty answer may then keep,
// and 0 otherwise. A host that could get no number (nobody there to ask again) sets
// kAnswerNoNumber, and the run stops; a host that leaves the byte alone loses nothing.
inline constexpr char kAskShowsValue = 'v';
inline constexpr char kAnswerNoNumber = 'n';

struct HostServices {
  int (*HostPrintf)(const char* format, ...);
  void (*HostWaitKey)();
  void (*HostClearText)();
  void (*HostClearPrompt)();
  void (*HostAskReal)(const char* tag, int zero, double* value, char* status);
  void (*HostAskString)(const char* tag, int zero, char* text81, char* status);
  int (*HostBreakPressed)();
  void* (*HostCalloc)(const char* tag, int line, size_t count, size_t size);
  void* (*HostRealloc)(const char* tag, int line, void* block, size_t size);
  void (*HostFree)(const char* tag, int line, void* block);
  void (*HostRunCommand)(const char* commandLine, int zero1, int zero2, int zero3);
  void (*HostListFile)(const char* fileName, void* window);
  void* (*HostParentWindow)(const char* tag, int zero1, int zero2);
  // Optional. A host that draws the run's progress itself (a line on a terminal) returns nonzero,
  // and the module then leaves out its progress marks; the NC input's full name, the NC lines read,
  // the bytes read and the file's size (-1 when not known). Null when neither it nor HostFallback
  // is exported, which a host's other services do not depend on.
  int (*HostProgress)(const char* ncName, long lines, long long bytesRead, long long bytesTotal);
  // Variables of the host; a variable the host does not export reads as empty text.
  const char* HostEditorName;
  const char* HostPostArgs;  // three consecutive kHostPathSize strings: NC input, NCI output, post
  const char* HostPluginDir;
  const char* HostPluginName;
};

extern HostServices gHost;

// Binds every service by its exported name, looked up in the loaded module `handle` (a dlopen
// handle, or RTLD_DEFAULT for services linked into the process). A function the module lacks is
// bound to its HostFallback; a variable it lacks to empty text. Returns false only when the module
// exports no HostFallback to bind the missing ones to and some are missing.
bool BindHostServices(void* handle);

// Checks the interface version (writing it back when wrong), loads the host module named in the
// block and binds its services. Returns false when the module cannot run.
bool LinkHost(HostBlock* block);

}  // namespace wirerev
