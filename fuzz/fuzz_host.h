// The fuzz host: the host services bound to memory for the fuzz targets, a work folder of each
// target's own, and the check after every input that a run held nothing (memory, descriptors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wirerev::fuzz {

// Once per process: binds the host services to the fuzz host, makes the work folder (removed at
// exit) and reads the shipped files the target needs. Later calls do nothing.
void SetUpFuzzHost();

// Adds -artifact_prefix (the folder the target started in) unless given, so that findings land
// there and not in the work folder, which each input empties. For LLVMFuzzerInitialize.
void KeepArtifactsHere(int* argc, char*** argv);

// A file of the source tree, whole ("examples/posts/fanuc_wire2x.pst").
std::string ReadSourceFile(const char* relativeName);

// The work folder's name, and a file in it written whole.
const std::string& WorkFolder();
std::string WriteWorkFile(const char* name, std::string_view text);

// What one input does, bracketed: Begin counts the open descriptors and goes to the work folder;
// End goes back, aborts when a tracked block is still live or a descriptor more is open, and
// empties the work folder.
void BeginInput();
void EndInput(const char* target);

// RunProtected on the NC program, NCI output and post named in the work folder, without banner
// and summary (-q), with the shipped messages. Returns the exit code.
int RunJob(const std::string& nc, const std::string& nci, const std::string& post);

// The shipped messages' module path (the texts are looked up beside it).
const char* ModulePath();

}  // namespace wirerev::fuzz
