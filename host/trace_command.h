// wirerev trace NC POST: a run with the account of what it made of every NC line.
#pragma once

#include <string>
#include <vector>

namespace wirerev {

// args[0] is "trace"; returns the command's exit status.
int TraceCommand(const std::vector<std::string>& args);

}  // namespace wirerev
