// The hooks a traced run calls; null while nobody traces.
#include "base/trace_hooks.h"

namespace wirerev {

const TraceHooks* gTraceHooks = nullptr;

}  // namespace wirerev
