// Template part of the test host.
#pragma once

#include "base/fatal.h"
#include "run/run_state.h"

namespace wirerev::test {

template <typename Body>
bool Aborts(Body&& body) {
  // Only RunAborted is caught here; an exception of another type passes through to the caller
  // without the release.
  try {
    body();
  } catch (const RunAborted&) {
    ReleaseAbortedRun();
    return true;
  }
  return false;
}

template <typename Body>
std::string Stop(Body&& body, const std::string& context) {
  EXPECT_TRUE(Aborts(body));
  const std::string& screen = gTestHost.screen;
  const size_t at = screen.find("10164" + context + "\n");
  EXPECT_NE(at, std::string::npos) << screen;
  // EXPECT_NE does not end the function: without the context line `at` is npos, and the whole
  // screen is returned.
  return screen.substr(0, at);
}

}  // namespace wirerev::test
