// The wirerev command: runs the module on the console host, in-process or, with --plugin, through
// the module's entry exactly as a CAD/CAM host would, and then sums up the NCI file it wrote;
// "plot" draws the toolpath of an NCI file as a picture or sums it up.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_services.h"
#include "base/run_options.h"
#include "base/whole_file.h"
#include "batch_command.h"
#include "command_support.h"
#include "console_host.h"
#include "files/run_files.h"
#include "nci/backplot.h"
#include "nci/dxf_writer.h"
#include "run/run_driver.h"
#include "trace_command.h"

static_assert(wirerev::console_host::kAskShowsValue == wirerev::kAskShowsValue &&
                  wirerev::console_host::kAnswerNoNumber == wirerev::kAnswerNoNumber,
              "the console host reads the status byte of HostAskReal as the module writes it");

namespace {

constexpr const char* kUsage =
    "usage: wirerev [-e] [-q] [--pause] [--] NC [NCI [POST [SUB [AUX [EXT]]]]]\n"
    "       wirerev --plugin MODULE [-q] [--pause] [--] NC NCI POST\n"
    "       wirerev --check POST | --dump POST\n"
    "       wirerev plot [--summary] [-o SVG|DXF] [--format svg|dxf] [--flat] [--] NCI\n"
    "       wirerev batch --post POST [-j N] [-o OUTDIR] [--svg] [--dxf] [--ext LIST]\n"
    "                     [--answers FILE] [--] NC-OR-FOLDER...\n"
    "       wirerev trace [-q] [--lines A-B] [-o FILE] [--json] [--nci NCI] [--] NC POST\n"
    "       wirerev --help | --version\n"
    "\n"
    "Reads the NC program NC for the machine that the post definition POST describes and writes\n"
    "its toolpath as the NCI file NCI. A name without an extension gets .nc, .nci or .pst, unless\n"
    "it is an NC program or a post that exists under that very name; a missing NCI name is made\n"
    "from the NC name; a missing NC or POST name is asked for. After a normal run a summary of\n"
    "the NCI file goes to standard output.\n"
    "\n"
    "  -e               write messages to the error log (qx.err, kept beside the post on error)\n"
    "  -q               no banner and no summary (with --plugin: no summary)\n"
    "  --pause          stop for Enter after an error or a warning, on a terminal\n"
    "  --               what follows is a file name, even when it starts with -\n"
    "  --plugin MODULE  run through the plug-in module's entry, as a CAD/CAM host does\n"
    "  --check POST     compile the post definition alone and print a summary\n"
    "  --dump POST      compile it and list its tables and compiled postblocks\n"
    "  plot NCI         draw the toolpath of the NCI file as an SVG picture or a DXF drawing\n"
    "                   (wirerev plot --help)\n"
    "  batch ...        reverse-post a whole archive of programs with one post, with a report\n"
    "                   (wirerev batch --help)\n"
    "  trace NC POST    run NC through POST and tell what became of every word of every line\n"
    "                   (wirerev trace --help)\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "An error in the post or the NC program ends with a line 'wirerev: FILE:LINE: TEXT' that\n"
    "editors jump to.\n"
    "Environment: VISUAL, then EDITOR, the editor a post opens the NCI file in (bug1 2);\n"
    "WIREREV_MEMCHECK=1 lists the memory a run left behind.\n"
    "\n"
    "Exit status: 0 normal end, 1 error, 130 user break (Ctrl-C), 2 bad command line,\n"
    "3 memory still held at the end (with WIREREV_MEMCHECK=1).\n";

constexpr const char* kPlotUsage =
    "usage: wirerev plot [--summary] [-o SVG|DXF] [--format svg|dxf] [--flat] [--] NCI\n";

constexpr const char* kPlotHelp =
    "\n"
    "Draws the toolpath of the NCI file NCI as one SVG picture, or as a DXF drawing (release 12)\n"
    "when the output name ends in .dxf or --format dxf is given: NCI with .svg or .dxf in place "
    "of\n"
    "its extension, or the name given with -o. A name without an extension is NCI with .nci,\n"
    "unless a file of that very name exists.\n"
    "\n"
    "  --summary  print the summary of the NCI file instead: records by code, feed and rapid\n"
    "             length, extents, tool changes, comments, suspect arcs, cutting time; with -o\n"
    "             it draws as well\n"
    "  -o NAME    the picture's name\n"
    "  --format F svg or dxf, where the name does not say\n"
    "  --flat     a DXF drawing with everything at Z 0\n"
    "  -h, --help this text\n"
    "\n"
    "The file is read record by record, in bounded memory (twice for a drawing, so not from a\n"
    "pipe). A picture merges moves that follow each other within one pixel into one line; with\n"
    "many moves, leaves out those over pixels drawn already; with many markers, draws those of a\n"
    "kind that cover each other once; a line below the legend says so. The DXF drawing keeps\n"
    "every move.\n"
    "\n"
    "Exit status: 0 drawn or summed up, 1 not an NCI file or not readable, 2 bad command line.\n";

using wirerev::command::kExitUsage;
constexpr size_t kMaxRunNames = 6;  // NC NCI POST SUB AUX EXT

bool CopyPath(char* dst, const std::string& src) {
  if (src.size() >= wirerev::kHostPathSize) {
    std::fprintf(stderr, "wirerev: file name too long: %s\n", src.c_str());
    return false;
  }
  std::memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

bool HasExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

// A bad command line: what is wrong, a hint, exit status 2.
int BadCommandLine(const std::string& what) {
  std::fprintf(stderr, "wirerev: %s\nTry 'wirerev --help' for more information.\n", what.c_str());
  return kExitUsage;
}

int BadPlotCommandLine(const std::string& what) {
  return wirerev::command::BadFormLine("plot", what, kPlotUsage);
}

// "-e" and "-q" in any case, as the run takes them.
bool IsRunOption(const std::string& argument, char letter) {
  return argument.size() == 2 && argument[0] == '-' &&
         (argument[1] == letter || argument[1] == letter - ('a' - 'A'));
}

// A name that the run would take for its option "-e" or "-q" is given as ./-e, the same file.
std::string AsFileName(const std::string& name) {
  return IsRunOption(name, 'e') || IsRunOption(name, 'q') ? "./" + name : name;
}

// The summary of the NCI file a normal run wrote. A file the summary cannot read (a post may
// write lines of its own to it) gets a note; the run itself went well, so its status stands.
void SummarizeRun(const std::string& nciName) {
  std::string summary, error;
  if (wirerev::SummarizeNciFile(nciName, summary, error)) {
    std::fputs(summary.c_str(), stdout);
  } else {
    std::fprintf(stderr, "wirerev: no summary: %s\n", error.c_str());
  }
}

// The picture's default name: the NCI name with `extension` in place of its own.
std::string PictureName(const std::string& nci, const std::string& extension) {
  std::string svg = HasExtension(nci) ? nci.substr(0, nci.rfind('.')) : nci;
  svg += extension;
  return svg == nci ? nci + extension : svg;
}

// Whether `name` ends in ".dxf", in any case.
bool IsDxfName(const std::string& name) {
  if (!HasExtension(name)) return false;
  std::string extension = name.substr(name.rfind('.'));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".dxf";
}

// wirerev plot [--summary] [-o SVG] [--] NCI
int Plot(const std::vector<std::string>& args) {
  bool summary = false;
  bool optionsEnd = false;
  std::string nci, svg, format;
  wirerev::DxfOptions dxf;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (!nci.empty()) return BadPlotCommandLine("too many arguments: '" + a + "'");
      if (a.empty()) return BadPlotCommandLine("an empty NCI name");
      nci = a;
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s%s", kPlotUsage, kPlotHelp);
      return 0;
    } else if (a == "--summary") {
      summary = true;
    } else if (a == "-o") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        return BadPlotCommandLine("option '-o' needs the picture's name");
      }
      if (!svg.empty()) return BadPlotCommandLine("option '-o' given twice");
      svg = args[++i];
    } else if (a == "--format") {
      if (i + 1 == args.size()) return BadPlotCommandLine("option '--format' needs svg or dxf");
      if (!format.empty()) return BadPlotCommandLine("option '--format' given twice");
      format = args[++i];
      if (format != "svg" && format != "dxf") {
        return BadPlotCommandLine("unknown format '" + format + "' (svg or dxf)");
      }
    } else if (a == "--flat") {
      dxf.flat = true;
    } else {
      return BadPlotCommandLine("unknown option '" + a + "'");
    }
  }
  if (nci.empty()) return BadPlotCommandLine("no NCI file named");
  // A name without an extension is the run's NCI file, unless a file has that very name.
  if (!HasExtension(nci) && access(nci.c_str(), F_OK) != 0) nci += ".nci";
  if (format.empty()) format = IsDxfName(svg) ? "dxf" : "svg";
  if (dxf.flat && format != "dxf") return BadPlotCommandLine("--flat is for a DXF drawing");
  std::string error, warning;
  // Once per command, when the file may be incomplete (a failed or stopped run).
  const auto warn = [&warning] {
    if (!warning.empty()) std::fprintf(stderr, "wirerev: warning: %s\n", warning.c_str());
  };
  if (summary) {
    std::string text;
    if (!wirerev::SummarizeNciFile(nci, text, error, &warning)) {
      std::fprintf(stderr, "wirerev: %s\n", error.c_str());
      return 1;
    }
    warn();
    std::fputs(text.c_str(), stdout);
    if (svg.empty()) return 0;
  }
  if (svg.empty()) svg = PictureName(nci, "." + format);
  std::string* pictureWarning = summary ? nullptr : &warning;
  const bool written = format == "dxf" ? wirerev::WriteNciDxf(nci, svg, dxf, error, pictureWarning)
                                       : wirerev::PlotNciFile(nci, svg, error, pictureWarning);
  if (!written) {
    std::fprintf(stderr, "wirerev: %s\n", error.c_str());
    return 1;
  }
  if (!summary) warn();
  // A picture on standard output is followed by nothing else there.
  if (!wirerev::NamesStandardOutput(svg)) {
    std::printf("%s: %s in %s\n", nci.c_str(), format == "dxf" ? "drawing" : "backplot",
                svg.c_str());
  }
  return 0;
}

enum class Form { kRun, kPlugin, kCheck, kDump };

// The command line of a run, a plug-in run or a post check, as given.
struct CommandLine {
  Form form = Form::kRun;
  const char* formOption = nullptr;  // the option that chose the form
  bool errorsToLog = false;          // -e
  bool quiet = false;                // -q
  bool pause = false;                // --pause
  std::string module;                // --plugin MODULE
  std::vector<std::string> names;
};

// Reads the options and names. Returns the exit status when the command ends here: after --help
// or --version, or on a bad command line.
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, CommandLine& line) {
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      line.names.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::string version = wirerev::kVersionText;
      version.erase(version.find_last_not_of(' ') + 1);
      std::printf("wirerev %s\n", version.c_str());
      return 0;
    } else if (IsRunOption(a, 'e')) {
      line.errorsToLog = true;
    } else if (IsRunOption(a, 'q')) {
      line.quiet = true;
    } else if (a == "--pause") {
      line.pause = true;
    } else if (a == "--plugin" || a == "--check" || a == "--dump") {
      if (line.formOption != nullptr) {
        return BadCommandLine(std::string(line.formOption) + " and " + a +
                              " cannot be used together");
      }
      line.formOption = a == "--plugin" ? "--plugin" : a == "--check" ? "--check" : "--dump";
      line.form = a == "--plugin" ? Form::kPlugin : a == "--check" ? Form::kCheck : Form::kDump;
      if (line.form == Form::kPlugin) {
        if (i + 1 == args.size() || args[i + 1].empty()) {
          return BadCommandLine("option '--plugin' needs the MODULE to run");
        }
        line.module = args[++i];
      }
    } else {
      return BadCommandLine("unknown option '" + a + "'");
    }
  }

  // What each form takes: the plug-in entry gets no options from a host, a check no run options.
  const size_t given = line.names.size();
  switch (line.form) {
    case Form::kRun:
      if (given > kMaxRunNames)
        return BadCommandLine("too many arguments: '" + line.names[6] + "'");
      break;
    case Form::kPlugin:
      if (line.errorsToLog) return BadCommandLine("option '-e' cannot be used with --plugin");
      if (given > 3) return BadCommandLine("too many arguments: '" + line.names[3] + "'");
      if (given < 3) return BadCommandLine("--plugin needs the NC, NCI and POST names");
      break;
    case Form::kCheck:
    case Form::kDump:
      if (line.errorsToLog || line.quiet) {
        return BadCommandLine(std::string("option '") + (line.errorsToLog ? "-e" : "-q") +
                              "' cannot be used with " + line.formOption);
      }
      if (given > 1) return BadCommandLine("too many arguments: '" + line.names[1] + "'");
      if (given < 1) return BadCommandLine(std::string(line.formOption) + " needs a POST name");
      break;
  }
  return std::nullopt;
}

// In-process: the console host's services bound by name from this process, then the run.
int RunInProcess(const CommandLine& line) {
  if (!wirerev::BindHostServices(RTLD_DEFAULT)) return 1;
  std::vector<std::string> args = {wirerev::command::ModulePath()};
  if (line.errorsToLog) args.emplace_back("-e");
  if (line.quiet) args.emplace_back("-q");
  for (const std::string& name : line.names) args.push_back(AsFileName(name));
  std::vector<std::vector<char>> buffers;
  for (const std::string& a : args) {
    buffers.emplace_back(wirerev::kHostPathSize);
    if (!CopyPath(buffers.back().data(), a)) return kExitUsage;
  }
  std::vector<char*> argv;
  argv.reserve(buffers.size() + 1);
  for (auto& b : buffers) argv.push_back(b.data());
  argv.push_back(nullptr);
  wirerev::gRun.CommandLineNames = true;
  const int status = wirerev::command::ExitStatusOf(
      wirerev::RunProtected(static_cast<int>(buffers.size()), argv.data()));
  WirerevEndProgress();
  // The run has composed the NCI output's name: the one given, or made by the post.
  if (status == 0 && !line.quiet) {
    SummarizeRun(wirerev::gFiles.byKind[wirerev::kFileNciOutput].name);
  }
  if (status == 1) wirerev::command::ReportFailure();
  return status;
}

int CheckInProcess(const CommandLine& line) {
  if (!wirerev::BindHostServices(RTLD_DEFAULT)) return 1;
  wirerev::gRun.CommandLineNames = true;
  const int status = wirerev::command::ExitStatusOf(
      wirerev::CheckPost(wirerev::command::ModulePath().c_str(), line.names[0].c_str(),
                         line.form == Form::kDump, stdout));
  if (status == 1) wirerev::command::ReportFailure();
  return status;
}

// As a host: fill the host variables, load the module and call its entry. A host passes no
// options, so "-q" only keeps the summary back. The module's state stays in the module: what
// went wrong is told by its messages alone.
int RunAsHost(const CommandLine& line) {
  const std::string& module = line.module;
  const std::string dir = module.find('/') == std::string::npos
                              ? std::string("./")
                              : module.substr(0, module.rfind('/') + 1);
  namespace host = wirerev::console_host;
  if (!CopyPath(host::PluginDir(), dir) || !CopyPath(host::PluginName(), module)) {
    return kExitUsage;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!CopyPath(host::PostArgs() + i * wirerev::kHostPathSize, AsFileName(line.names[i]))) {
      return kExitUsage;
    }
  }
  const std::string loadName = module.find('/') == std::string::npos ? "./" + module : module;
  void* handle = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "wirerev: cannot load the module %s: %s\n", module.c_str(), dlerror());
    return 1;
  }
  using Entry = int (*)(wirerev::HostBlock*);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "m_main"));
  if (entry == nullptr) {
    std::fprintf(stderr, "wirerev: %s has no entry m_main\n", module.c_str());
    dlclose(handle);
    return 1;
  }
  wirerev::HostBlock block = {wirerev::kHostInterfaceVersion, 0, 0,
                              wirerev::console_host::LibraryPath()};
  const int status = wirerev::command::ExitStatusOf(entry(&block));
  WirerevEndProgress();
  dlclose(handle);
  // The NCI name is the one given, as the run completes it when it has no extension.
  const std::string& nci = line.names[1];
  if (status == 0 && !line.quiet) SummarizeRun(HasExtension(nci) ? nci : nci + ".nci");
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  wirerev::batch::FollowTheBatch();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "plot") return Plot(args);
  if (!args.empty() && args[0] == "batch") return wirerev::batch::Command(args);
  if (!args.empty() && args[0] == "trace") return wirerev::TraceCommand(args);
  CommandLine line;
  if (const std::optional<int> ended = ParseCommandLine(args, line)) return *ended;

  wirerev::console_host::Start();
  wirerev::console_host::SetPause(line.pause);
  int status;
  switch (line.form) {
    case Form::kCheck:
    case Form::kDump:
      status = CheckInProcess(line);
      break;
    case Form::kPlugin:
      status = RunAsHost(line);
      break;
    case Form::kRun:
    default:
      status = RunInProcess(line);
      break;
  }
  // A break leaves the prompt or the progress marks it came in unfinished.
  if (status == 130) wirerev::console_host::EndLine();
  return wirerev::console_host::CheckHeldMemory(status);
}
