// wirerev trace: one run of an NC program through a post, in-process as the plain command runs
// it, with the account of every NC line written beside it (src/run/trace.h). The NCI goes to a
// temporary folder that is removed afterwards, unless --nci names the file.
#include "trace_command.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/console.h"
#include "base/host_services.h"
#include "base/run_options.h"
#include "command_support.h"
#include "console_host.h"
#include "files/run_files.h"
#include "run/run_driver.h"
#include "run/trace.h"

namespace wirerev {
namespace {

constexpr const char* kTraceUsage =
    "usage: wirerev trace [-q] [--lines A-B] [-o FILE] [--json] [--nci NCI] [--] NC POST\n";

constexpr const char* kTraceHelp =
    "\n"
    "Runs the NC program NC through the post definition POST as a plain run does (the same NCI\n"
    "bytes, the same messages on standard error) and tells for every NC line what the run made\n"
    "of it: the line as read, each word a pattern address read into its variable (with the value\n"
    "before), each string table text taken or left inside a longer text ('not own'), the user\n"
    "postblocks queued, the comment cut off, the look-ahead, the postblocks that ran and the NCI\n"
    "records written, field by field. A line of code of which nothing was read starts with '!',\n"
    "one with code left unread with '?'.\n"
    "\n"
    "  --lines A-B  show only NC lines A to B (A-, -B and A alone too); the start goes with line "
    "1\n"
    "  -o FILE      write the account to FILE instead of standard output ('-': standard output)\n"
    "  --json       one JSON object per NC line instead of the aligned text\n"
    "  --nci NCI    keep the NCI file under this name; otherwise it is written to a temporary\n"
    "               folder and removed, with any side file the post writes beside it\n"
    "  -q           no banner\n"
    "  -h, --help   this text\n"
    "\n"
    "Exit status: that of the run (0 normal, 1 error, 130 user break), 2 bad command line, 1 when\n"
    "the account cannot be written.\n";

int BadTraceCommandLine(const std::string& what) {
  return command::BadFormLine("trace", what, kTraceUsage);
}

struct TraceLine {
  bool quiet = false, json = false;
  int32_t first = 1, last = INT32_MAX;
  std::string out, nci;
  std::vector<std::string> names;
};

// Whether `name` is a file that the run reads or writes: the NC program, the post (as given or
// with the extension the run adds) or the named NCI file (as given, or with .nci when it has no
// extension). The NCI file need not exist yet: a name that comes to the same path is that file.
bool NamesAnInput(const std::string& name, const TraceLine& line) {
  std::vector<std::string> files = {line.names[0], line.names[0] + ".nc", line.names[1],
                                    line.names[1] + ".pst"};
  if (!line.nci.empty()) {
    files.push_back(line.nci);
    files.push_back(line.nci + ".nci");
  }
  struct stat target = {};
  const bool exists = stat(name.c_str(), &target) == 0;
  // Absolute first: a relative name whose first part does not exist stays relative otherwise.
  // Empty when the name cannot be resolved.
  const auto resolved = [](const std::string& file) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (!ec) path = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::path() : path;
  };
  const std::filesystem::path path = exists ? std::filesystem::path() : resolved(name);
  for (const std::string& file : files) {
    struct stat other = {};
    if (exists ? stat(file.c_str(), &other) == 0 && other.st_dev == target.st_dev &&
                     other.st_ino == target.st_ino
               : !file.empty() && !path.empty() && resolved(file) == path) {
      return true;
    }
  }
  return false;
}

// Reads the options; returns the exit status when the command ends here.
std::optional<int> ParseTraceLine(const std::vector<std::string>& args, TraceLine& line) {
  bool optionsEnd = false;
  bool linesGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string* {
      if (i + 1 == args.size() || args[i + 1].empty()) return nullptr;
      return &args[++i];
    };
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (line.names.size() == 2) return BadTraceCommandLine("too many arguments: '" + a + "'");
      line.names.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s%s", kTraceUsage, kTraceHelp);
      return 0;
    } else if (a == "-q" || a == "-Q") {
      line.quiet = true;
    } else if (a == "--json") {
      line.json = true;
    } else if (a == "--lines") {
      const std::string* range = value();
      if (range == nullptr) return BadTraceCommandLine("option '--lines' needs a range A-B");
      if (linesGiven) return BadTraceCommandLine("option '--lines' given twice");
      linesGiven = true;
      if (!ParseLineRange(*range, line.first, line.last)) {
        return BadTraceCommandLine("'" + *range + "' is no range of NC lines (A-B)");
      }
    } else if (a == "-o") {
      const std::string* name = value();
      if (name == nullptr) return BadTraceCommandLine("option '-o' needs the account's name");
      if (!line.out.empty()) return BadTraceCommandLine("option '-o' given twice");
      line.out = *name;
    } else if (a == "--nci") {
      const std::string* name = value();
      if (name == nullptr) return BadTraceCommandLine("option '--nci' needs the NCI file's name");
      if (!line.nci.empty()) return BadTraceCommandLine("option '--nci' given twice");
      line.nci = *name;
    } else {
      return BadTraceCommandLine("unknown option '" + a + "'");
    }
  }
  if (line.names.size() < 2) return BadTraceCommandLine("trace needs the NC and POST names");
  return std::nullopt;
}

// The run with the trace connected; the exit status of the run.
int TracedRun(const TraceLine& line, const std::string& nci, FILE* out) {
  if (!BindHostServices(RTLD_DEFAULT)) return 1;
  // "-e" and "-q" would be taken by the run as its options: such names go as ./-e.
  const auto asName = [](const std::string& name) {
    return name.size() == 2 && name[0] == '-' ? "./" + name : name;
  };
  std::vector<std::string> args = {command::ModulePath()};
  if (line.quiet) args.emplace_back("-q");
  args.push_back(asName(line.names[0]));
  args.push_back(asName(nci));
  args.push_back(asName(line.names[1]));
  std::vector<std::vector<char>> buffers;
  for (const std::string& a : args) {
    if (a.size() >= kHostPathSize) {
      std::fprintf(stderr, "wirerev: file name too long: %s\n", a.c_str());
      return command::kExitUsage;
    }
    std::vector<char>& b = buffers.emplace_back(kHostPathSize);
    std::memcpy(b.data(), a.c_str(), a.size() + 1);
  }
  std::vector<char*> argv;
  for (auto& b : buffers) argv.push_back(b.data());
  argv.push_back(nullptr);

  gRun.CommandLineNames = true;
  // On the terminal of the run's progress line, each account starts on a line of its own.
  const bool sharesTerminal = isatty(fileno(out)) != 0 && isatty(STDERR_FILENO) != 0;
  StartTrace({.out = out,
              .json = line.json,
              .firstLine = line.first,
              .lastLine = line.last,
              .beforeWrite = sharesTerminal ? +[] { console_host::EndLine(); } : nullptr});
  const int16_t exitCode = RunProtected(static_cast<int>(buffers.size()), argv.data());
  const int writeError = FinishTrace(exitCode);
  WirerevEndProgress();
  const int status = command::ExitStatusOf(exitCode);
  if (status == 1) command::ReportFailure();
  if (writeError != 0) {
    // A reader that stopped early wanted no more; anything else is told.
    if (writeError != EPIPE) {
      std::fprintf(stderr, "wirerev: trace: the account could not be written: %s\n",
                   std::strerror(writeError));
    }
    return 1;
  }
  return status;
}

}  // namespace

int TraceCommand(const std::vector<std::string>& args) {
  TraceLine line;
  if (const std::optional<int> ended = ParseTraceLine(args, line)) return *ended;

  FILE* out = stdout;
  const bool toStandardOutput = line.out.empty() || line.out == "-";
  if (toStandardOutput) {
    // The account has standard output to itself: what the run lists there (a post that lists its
    // NCI file, bug1 1) goes to standard error, beside the run's messages.
    const int account = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE* stream = account >= 0 ? fdopen(account, "w") : nullptr;
    if (stream != nullptr && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
      out = stream;
    } else if (stream != nullptr) {
      std::fclose(stream);
    } else if (account >= 0) {
      close(account);
    }
  } else {
    if (NamesAnInput(line.out, line)) {
      return BadTraceCommandLine("the account '" + line.out + "' would replace an input file");
    }
    out = std::fopen(line.out.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "wirerev: %s: %s\n", line.out.c_str(), std::strerror(errno));
      return 1;
    }
  }

  // Without --nci, a folder of its own: the NCI and whatever the post writes beside it.
  std::string nci = line.nci;
  std::string folder;
  if (nci.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wirerev-trace.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "wirerev: trace: no temporary folder: %s\n", std::strerror(errno));
      if (out != stdout) std::fclose(out);
      return 1;
    }
    folder = pattern;
    command::RemoveWhenEnded(folder);
    std::string base = std::filesystem::path(line.names[0]).stem().string();
    nci = folder + "/" + (base.empty() ? "trace" : base) + ".nci";
  }

  console_host::Start();
  // A reader that stops early (trace ... | head) must not end the command before it has removed
  // its temporary folder: the writes fail instead, and the run goes on to its end.
  std::signal(SIGPIPE, SIG_IGN);
  int status = TracedRun(line, nci, out);
  if (status == 130) console_host::EndLine();
  if (out != stdout && std::fclose(out) != 0 && status == 0) {
    std::fprintf(stderr, "wirerev: %s: %s\n",
                 toStandardOutput ? "standard output" : line.out.c_str(), std::strerror(errno));
    status = 1;
  }
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return console_host::CheckHeldMemory(status);
}

}  // namespace wirerev
