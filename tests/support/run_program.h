// Running a program as a user does, from a test: the built wirerev command, or any other.
#pragma once

#include <string>
#include <vector>

namespace wirerev::test {

// The wirerev command and its module, as built beside the tests.
inline const std::string kCommand = WIREREV_BIN_DIR "/wirerev";
inline const std::string kModule = WIREREV_BIN_DIR "/wirerev.so";

// How a program ended: its exit status (128 and the signal's number when a signal ended it; 126
// when the folder could not be entered, 127 when the program could not be run; -1 when no process
// could be made) and what it wrote to standard output and standard error.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs args[0] (looked up on PATH when it names no folder) with the rest as its arguments, in
// `dir` (the current folder when empty), `input` as its standard input (a file, not a terminal).
// `env` entries ("NAME=value") are added to the environment, replacing one of the same name.
// Standard output and error go through unnamed temporary files, so that neither fills up while the
// other is read, and nothing is left in `dir`.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& dir = "",
                         const std::string& input = "");

// RunProgram on the wirerev command with `args`, with its memory check on (WIREREV_MEMCHECK=1).
ProgramResult RunCommand(const std::vector<std::string>& args, const std::string& dir = "");

}  // namespace wirerev::test
