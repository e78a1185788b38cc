// Template part of the test host.
#pragma once

#include "base/fatal.h"
#include "run/run_state.h"

namespace wirerev::test {

template <typename Body>
bool Aborts(Body&& body) {
  try {
    body();
  } catch (const RunAborted&) {
    ReleaseAbortedRun();
    return true;
  }
  return false;
}

}  // namespace wirerev::test
