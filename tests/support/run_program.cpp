// Running a program in a child process and collecting what it wrote.
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace wirerev::test {

namespace {

// A child process runs with its three standard streams on temporary files, and the parent reads
// the two output files once the child has ended. Parent and child share each file's position after
// the fork, so the input is rewound before the child starts and the outputs before they are read.
// Reading also closes the file.
std::string ReadAll(FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& dir, const std::string& input) {
  ProgramResult result;
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (in == nullptr || out == nullptr || err == nullptr || args.empty()) {
    for (FILE* file : {in, out, err}) {
      if (file != nullptr) std::fclose(file);
    }
    // The status is still -1 here, and whichever of the three files did open have been closed.
    return result;
  }
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  std::fflush(nullptr);  // nothing buffered here is written twice by the child
  const pid_t child = fork();
  if (child == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    // putenv keeps the pointer and makes no copy; the strings in env stay alive until execvp
    // replaces the process.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers inherited from the parent, such as one that deletes the tests'
    // temporary folders.
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::fclose(in);
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  return result;
}

ProgramResult RunCommand(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> command = {kCommand};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram(command, {"WIREREV_MEMCHECK=1"}, dir);
}

}  // namespace wirerev::test
