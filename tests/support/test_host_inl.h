// Template part of the test host.
#pragma once

#include "shell/fatal.h"

namespace wirerev::test {

template <typename Body>
bool Aborts(Body&& body) {
  try {
    body();
  } catch (const RunAborted&) {
    return true;
  }
  return false;
}

}  // namespace wirerev::test
