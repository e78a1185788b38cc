// The run's option state.
#include "base/run_options.h"

namespace wirerev {

RunState gRun;

}  // namespace wirerev
