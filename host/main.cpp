// The wirerev command: runs the module on the console host, in-process or, with --plugin, through
// the module's entry exactly as a CAD/CAM host would, and then sums up the NCI file it wrote;
// "plot" draws the toolpath of an NCI file as a picture or sums it up.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/whole_file.h"
#include "console_host.h"
#include "files/run_files.h"
#include "nci/backplot.h"
#include "run/run_driver.h"

namespace {

constexpr const char* kUsage =
    "usage: wirerev [-e] [-q] NC [NCI [POST [SUB [AUX [EXT]]]]]\n"
    "       wirerev --plugin MODULE [-q] NC NCI POST\n"
    "       wirerev plot NCI [-o SVG]\n"
    "       wirerev plot --summary NCI [-o SVG]\n"
    "       wirerev --check POST | --dump POST\n"
    "       wirerev --help | --version\n"
    "\n"
    "Reads the NC program NC for the machine that the post definition POST describes and writes\n"
    "its toolpath as the NCI file NCI. Names without an extension get .nc, .nci and .pst; a\n"
    "missing NCI name is made from the NC name; a missing POST name is asked for. After a normal\n"
    "run a summary of the NCI file goes to standard output.\n"
    "\n"
    "  -e               write messages to the error log (qx.err, kept beside the post on error)\n"
    "  -q               no banner and no summary (with --plugin: no summary)\n"
    "  --plugin MODULE  run through the plug-in module's entry, as a CAD/CAM host does\n"
    "  plot NCI         draw the toolpath of the NCI file as an SVG picture, by default the NCI\n"
    "                   name with .svg; -o SVG names it\n"
    "  plot --summary   print the summary of the NCI file: records by code, feed and rapid\n"
    "                   length, extents, tool changes, comments, suspect arcs, cutting time\n"
    "                   (and the picture only when -o is given)\n"
    "  --check POST     compile the post definition alone and print a summary\n"
    "  --dump POST      compile it and list its tables and compiled postblocks\n"
    "\n"
    "Exit status: 0 normal end, 1 error, 130 user break (Ctrl-C), 2 bad command line,\n"
    "3 memory still held at the end (with WIREREV_MEMCHECK=1).\n";

constexpr int kExitUsage = 2;
constexpr int kExitLiveBlocks = 3;

// The folder of this command: the module, its message file and the host library lie beside it
// (in the build tree), or in ../lib/wirerev (installed).
std::string ModulePath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./wirerev");
  dir.erase(dir.rfind('/') + 1);
  std::string beside = dir + "wirerev.so";
  if (access(beside.c_str(), R_OK) == 0) return beside;
  return dir + "../lib/wirerev/wirerev.so";
}

int StatusOf(int exitCode) {
  switch (exitCode) {
    case wirerev::kExitNormal:
      return 0;
    case wirerev::kExitBreak:
      return 130;
    default:
      return 1;
  }
}

bool CopyPath(char* dst, const std::string& src) {
  if (src.size() >= wirerev::kHostPathSize) {
    std::fprintf(stderr, "wirerev: file name too long: %s\n", src.c_str());
    return false;
  }
  std::memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

// "-q" in any case, as the run takes it.
bool IsQuiet(const std::string& argument) {
  return argument == "-q" || argument == "-Q";
}

bool HasExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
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

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// The picture's default name: the NCI name with .svg in place of its extension.
std::string PictureName(const std::string& nci) {
  std::string svg = HasExtension(nci) ? nci.substr(0, nci.rfind('.')) : nci;
  svg += ".svg";
  return svg == nci ? nci + ".svg" : svg;
}

// wirerev plot [--summary] NCI [-o SVG]
int Plot(const std::vector<std::string>& args) {
  bool summary = false;
  std::string nci, svg;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--summary") {
      summary = true;
    } else if (a == "-o") {
      if (i + 1 == args.size() || !svg.empty() || args[i + 1].empty()) return Usage();
      svg = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "wirerev: plot: unknown option %s\n", a.c_str());
      return Usage();
    } else if (nci.empty() && !a.empty()) {
      nci = a;
    } else {
      return Usage();
    }
  }
  if (nci.empty()) return Usage();
  // A name without an extension is the run's NCI file, unless a file has that very name.
  if (!HasExtension(nci) && access(nci.c_str(), F_OK) != 0) nci += ".nci";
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
  if (svg.empty()) svg = PictureName(nci);
  if (!wirerev::PlotNciFile(nci, svg, error, summary ? nullptr : &warning)) {
    std::fprintf(stderr, "wirerev: %s\n", error.c_str());
    return 1;
  }
  if (!summary) warn();
  // A picture on standard output is followed by nothing else there.
  if (!wirerev::NamesStandardOutput(svg))
    std::printf("%s: backplot in %s\n", nci.c_str(), svg.c_str());
  return 0;
}

// In-process: the console host's services bound by name from this process, then the run.
int RunInProcess(const std::vector<std::string>& args) {
  if (!wirerev::BindHostServices(RTLD_DEFAULT)) return 1;
  std::vector<std::vector<char>> buffers;
  buffers.emplace_back(wirerev::kHostPathSize);
  if (!CopyPath(buffers.back().data(), ModulePath())) return kExitUsage;
  for (const std::string& a : args) {
    buffers.emplace_back(wirerev::kHostPathSize);
    if (!CopyPath(buffers.back().data(), a)) return kExitUsage;
  }
  std::vector<char*> argv;
  argv.reserve(buffers.size() + 1);
  for (auto& b : buffers) argv.push_back(b.data());
  argv.push_back(nullptr);
  const int status = StatusOf(wirerev::RunProtected(static_cast<int>(buffers.size()), argv.data()));
  const bool quiet = std::any_of(args.begin(), args.end(), IsQuiet);
  // The run has composed the NCI output's name: the one given, or made by the post.
  if (status == 0 && !quiet) SummarizeRun(wirerev::gFiles.byKind[wirerev::kFileNciOutput].name);
  return status;
}

// As a host: fill the host variables, load the module and call its entry. A host passes no
// options, so "-q" only keeps the summary back.
int RunAsHost(const std::string& module, std::vector<std::string> files) {
  const auto quietEnd = std::remove_if(files.begin(), files.end(), IsQuiet);
  const bool quiet = quietEnd != files.end();
  files.erase(quietEnd, files.end());
  if (files.size() != 3) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string dir = module.find('/') == std::string::npos
                              ? std::string("./")
                              : module.substr(0, module.rfind('/') + 1);
  namespace host = wirerev::console_host;
  if (!CopyPath(host::PluginDir(), dir) || !CopyPath(host::PluginName(), module)) {
    return kExitUsage;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!CopyPath(host::PostArgs() + i * wirerev::kHostPathSize, files[i])) return kExitUsage;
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
  const int status = StatusOf(entry(&block));
  dlclose(handle);
  // The module's names stay in the module; the NCI name is the one given, as the run completes
  // it when it has no extension.
  if (status == 0 && !quiet) SummarizeRun(HasExtension(files[1]) ? files[1] : files[1] + ".nci");
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::string version = wirerev::kVersionText;
    version.erase(version.find_last_not_of(' ') + 1);
    std::printf("wirerev %s\n", version.c_str());
    return 0;
  }
  if (!args.empty() && args[0] == "plot") return Plot(args);
  wirerev::console_host::Start();
  int status;
  if (!args.empty() && (args[0] == "--check" || args[0] == "--dump")) {
    if (args.size() != 2) {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
    if (!wirerev::BindHostServices(RTLD_DEFAULT)) return 1;
    status = StatusOf(
        wirerev::CheckPost(ModulePath().c_str(), args[1].c_str(), args[0] == "--dump", stdout));
  } else if (!args.empty() && args[0] == "--plugin") {
    if (args.size() < 2) {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
    status = RunAsHost(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  } else {
    status = RunInProcess(args);
  }
  const char* memcheck = std::getenv("WIREREV_MEMCHECK");
  if (memcheck != nullptr && std::strcmp(memcheck, "1") == 0 &&
      wirerev::console_host::LiveBlocks() > 0) {
    std::fputs("wirerev: memory still held at the end of the run:\n", stderr);
    wirerev::console_host::ReportLiveBlocks(stderr);
    return kExitLiveBlocks;
  }
  return status;
}
