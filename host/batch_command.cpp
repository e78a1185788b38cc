// wirerev batch: every program of an archive through one post, each run in a process of its own
// so that one bad program cannot touch another (the module keeps its state per process), several
// at a time, with a report of what failed where.
#include "batch_command.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/console.h"
#include "base/fatal.h"
#include "base/host_services.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "base/predefined_names.h"
#include "base/run_options.h"
#include "base/whole_file.h"
#include "command_support.h"
#include "files/run_files.h"
#include "post/post_tables.h"
#include "post/tokens.h"
#include "progress_line.h"
#include "run/run_driver.h"

extern char** environ;

namespace wirerev::batch {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: wirerev batch --post POST [-j N] [-o OUTDIR] [--svg] [--dxf] [--ext LIST]\n"
    "                     [--answers FILE] [--] NC-OR-FOLDER...\n";

constexpr const char* kHelp =
    "\n"
    "Reverse-posts every NC program named, or found in the folders named (and below them), with\n"
    "the post POST, each in a process of its own, N at a time. Each NCI file is written beside "
    "its\n"
    "program, or under OUTDIR in the folders the programs lie in below the folder named. A report\n"
    "goes to standard output and to report.csv in OUTDIR (without -o, in the current folder).\n"
    "\n"
    "  --post POST     the post definition for every program\n"
    "  -j N            N programs at a time (default: the number of cores)\n"
    "  -o OUTDIR       where the NCI files, pictures and report.csv go\n"
    "  --svg           draw each toolpath as an SVG picture beside its NCI file\n"
    "  --dxf           and as a DXF drawing\n"
    "  --ext LIST      the extensions of the programs found in folders, comma-separated, an empty\n"
    "                  entry for names without one (default \"nc,\": .nc and no extension)\n"
    "  --answers FILE  the answers to the post's questions, the same for every program; a post\n"
    "                  that asks questions is refused without them\n"
    "  -h, --help      this text\n"
    "\n"
    "Exit status: 0 every program ran through, 1 any failed (or nothing to run), 130 Ctrl-C "
    "(every\n"
    "run is stopped at once and the unfinished are reported so), 2 bad command line.\n";

constexpr size_t kMaxWorkers = 512;

int BadCommandLine(const std::string& what) {
  return command::BadFormLine("batch", what, kUsage);
}

int Refuse(const std::string& what) {
  std::fprintf(stderr, "wirerev: batch: %s\n", what.c_str());
  return 1;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The extension of a base name, without its dot; empty when it has none ("O1000", "part.").
std::string ExtensionOf(std::string_view baseName) {
  const size_t dot = baseName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(baseName.substr(dot + 1));
}

size_t Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<size_t>(CPU_COUNT(&set));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<size_t>(online) : 1;
}

// How many runs at a time the descriptors allow, at most `wanted`: each running program holds
// two (its standard output and error) and a third while it starts; the batch keeps some for
// itself. The soft limit is raised to the hard one first, so that -j means what it says where
// the system lets it.
size_t WorkersThatFit(size_t wanted) {
  constexpr rlim_t kKept = 16;
  rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t fit = limit.rlim_cur > kKept + 3 ? (limit.rlim_cur - kKept - 1) / 2 : 1;
  return fit < wanted ? static_cast<size_t>(fit) : wanted;
}

// `value` with four decimals at most, no trailing zeros: as the run summary shows it.
std::string Number(double value, int decimals = 4) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

const char* StatusWord(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kError:
      return "error";
    case Status::kBreak:
    default:
      return "break";
  }
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---- The command line ----

std::optional<int> ParseCommandLine(const std::vector<std::string>& args, Options& options) {
  bool optionsEnd = false;
  const auto value = [&](size_t& i, const char* what) -> const std::string* {
    if (i + 1 == args.size() || args[i + 1].empty()) {
      BadCommandLine("option '" + args[i] + "' needs " + what);
      return nullptr;
    }
    return &args[++i];
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (a.empty()) return BadCommandLine("an empty name");
      options.inputs.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (a == "--post" || a == "-o" || a == "--answers") {
      std::string& target = a == "--post" ? options.post
                            : a == "-o"   ? options.outDir
                                          : options.answers;
      if (!target.empty()) return BadCommandLine("option '" + a + "' given twice");
      const std::string* v = value(i, a == "--post" ? "the post definition"
                                      : a == "-o"   ? "the output folder"
                                                    : "the answers file");
      if (v == nullptr) return command::kExitUsage;
      target = *v;
    } else if (a == "-j") {
      const std::string* v = value(i, "the number of programs at a time");
      if (v == nullptr) return command::kExitUsage;
      size_t n = 0;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size() || n == 0 || n > kMaxWorkers) {
        return BadCommandLine("-j takes a number from 1 to " + std::to_string(kMaxWorkers) +
                              ", not '" + *v + "'");
      }
      options.workers = n;
    } else if (a == "--svg") {
      options.svg = true;
    } else if (a == "--dxf") {
      options.dxf = true;
    } else if (a == "--ext") {
      if (i + 1 == args.size()) return BadCommandLine("option '--ext' needs a LIST");
      if (options.extsGiven) return BadCommandLine("option '--ext' given twice");
      options.extsGiven = true;
      const std::string& list = args[++i];
      size_t start = 0;
      for (;;) {
        const size_t comma = list.find(',', start);
        std::string ext = Lower(list.substr(start, comma - start));
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        if (ext.find_first_of("./") != std::string::npos) {
          return BadCommandLine("'" + ext + "' in --ext is no extension");
        }
        options.exts.push_back(ext);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      return BadCommandLine("unknown option '" + a + "'");
    }
  }
  if (options.post.empty()) return BadCommandLine("--post POST is needed");
  if (options.inputs.empty()) return BadCommandLine("no NC program or folder named");
  if (!options.extsGiven) options.exts = {"nc", ""};
  if (options.workers == 0) options.workers = Cores();
  return std::nullopt;
}

// ---- Finding the programs ----

bool TakesName(std::string_view baseName, const std::vector<std::string>& exts) {
  if (baseName.empty() || baseName[0] == '.') return false;
  const std::string ext = Lower(ExtensionOf(baseName));
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

std::string OutputName(const std::string& nc, const std::string& relative,
                       const std::string& outDir, const std::string& extension) {
  std::string base = outDir.empty() ? nc : (fs::path(outDir) / relative).string();
  const size_t slash = base.rfind('/');
  const std::string_view name =
      std::string_view(base).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!ExtensionOf(name).empty()) base.erase(base.rfind('.'));
  return base + extension;
}

bool FindPrograms(const Options& options, std::vector<Program>& programs, std::string& error) {
  std::set<fs::path> seen;                     // each program once, by its canonical name
  std::map<std::string, std::string> writers;  // output file -> the program that writes it
  const auto add = [&](const fs::path& path, const std::string& relative) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (!seen.insert(ec ? path : canonical).second) return true;
    Program p;
    p.nc = path.string();
    p.nci = OutputName(p.nc, relative, options.outDir, ".nci");
    if (options.svg) p.svg = OutputName(p.nc, relative, options.outDir, ".svg");
    if (options.dxf) p.dxf = OutputName(p.nc, relative, options.outDir, ".dxf");
    for (const std::string* out : {&p.nci, &p.svg, &p.dxf}) {
      if (out->empty()) continue;
      const fs::path key = fs::weakly_canonical(*out, ec);
      const auto [it, fresh] = writers.emplace(ec ? *out : key.string(), p.nc);
      if (!fresh) {
        error = p.nc + " and " + it->second + " would both write " + *out +
                " (--ext or -o keeps them apart)";
        return false;
      }
    }
    programs.push_back(std::move(p));
    return true;
  };
  for (const std::string& input : options.inputs) {
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (ec || !fs::exists(status)) {
      error = input + ": " + std::strerror(ENOENT);
      return false;
    }
    if (!fs::is_directory(status)) {
      if (!add(input, fs::path(input).filename().string())) return false;
      continue;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // An entry whose kind cannot be told (a symbolic link in a loop, one into a folder that
      // cannot be entered) is no program; it must not end the search.
      std::error_code kind;
      if (!name.empty() && name[0] == '.' && it->is_directory(kind)) {
        it.disable_recursion_pending();  // hidden folders (.git) hold no programs
        continue;
      }
      if (it->is_regular_file(kind) && TakesName(name, options.exts)) found.push_back(it->path());
    }
    if (ec) {
      error = input + ": " + ec.message();
      return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
      if (!add(path, path.lexically_relative(input).string())) return false;
    }
  }
  return true;
}

// ---- What a run's output says ----

void ReadFirstMessage(std::string_view err, const std::vector<std::string>& files,
                      const FrameTexts& frame, Outcome& outcome) {
  const std::vector<std::string_view> lines = Lines(err);
  for (const std::string_view line : lines) {
    for (const std::string& file : files) {
      const std::string head = "wirerev: " + file + ":";
      if (!line.starts_with(head)) continue;
      std::string_view rest = line.substr(head.size());
      long number = 0;
      const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
      if (ec != std::errc() || end == rest.data()) continue;
      rest.remove_prefix(static_cast<size_t>(end - rest.data()));
      if (!rest.starts_with(": ")) continue;
      outcome.file = file;
      outcome.line = number;
      outcome.message = std::string(rest.substr(2));
      return;
    }
  }
  const auto onlyMarks = [&frame](std::string_view line) {
    if (frame.mark.empty()) return false;
    while (line.starts_with(frame.mark)) line.remove_prefix(frame.mark.size());
    return line.find_first_not_of(' ') == std::string_view::npos;
  };
  for (std::string_view line : lines) {
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (!frame.banner.empty() && line.starts_with(frame.banner)) continue;
    if (!frame.header.empty() && line.starts_with(frame.header)) continue;
    if (onlyMarks(line)) continue;
    if (line.starts_with("wirerev: ")) line.remove_prefix(9);
    outcome.message = std::string(line);
    while (!outcome.message.empty() && outcome.message.back() == ' ') outcome.message.pop_back();
    return;
  }
}

void ReadSummary(std::string_view out, const std::string& nci, Outcome& outcome) {
  // The summary is the last thing a run prints: a post may list the NCI file before it.
  const std::string head = nci + ": ";
  size_t start = std::string_view::npos;
  for (size_t at = out.rfind(head); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : out.rfind(head, at - 1)) {
    if (at == 0 || out[at - 1] == '\n') {
      start = at;
      break;
    }
  }
  if (start == std::string_view::npos) return;
  // The lines after the name, which may hold a line feed of its own.
  const std::vector<std::string_view> lines = Lines(out.substr(start + head.size()));
  if (lines.empty()) return;
  const auto number = [](std::string_view text, double& value) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end != text.data();
  };
  const std::string_view first = lines[0];
  long records = 0;
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), records);
  if (ec == std::errc() &&
      std::string_view(end, first.data() + first.size()).starts_with(" record")) {
    outcome.records = records;
  } else if (first == "no records") {
    outcome.records = 0;
  }
  for (const std::string_view line : lines) {
    double value = 0.0;
    if (line.starts_with("  feed length ") && !outcome.feedLength) {
      if (number(line.substr(14), value)) outcome.feedLength = value;
    } else if (line.starts_with("  cutting time ") && !outcome.cuttingMinutes) {
      if (number(line.substr(15), value)) outcome.cuttingMinutes = value;
    }
  }
}

std::string CsvField(std::string_view text) {
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string ProgressLine(size_t done, size_t total, size_t failed, double secondsLeft,
                         size_t width) {
  const std::string count = std::to_string(done) + "/" + std::to_string(total) + " done";
  const std::string failures = std::to_string(failed) + " failed";
  const std::string left =
      (secondsLeft >= 0 ? ClockText(std::llround(secondsLeft)) : "--:--") + " left";
  // Pieces are left out from the least needed on, so that the line never wraps.
  for (const std::string& line :
       {"batch  " + count + "  " + failures + "  " + left, count + "  " + failures + "  " + left,
        count + "  " + failures, count}) {
    if (width == 0 || line.size() < width) return line;
  }
  return width > 1 ? count.substr(0, width - 1) : "";
}

// ---- The post: does it ask? ----

namespace {

struct PostCheck {
  bool compiled = false;
  std::vector<int> questions;  // the questions its postblocks ask
  bool asksMainStart = false;  // it looks for the main program by a text it asks for
  FrameTexts frame;
};

std::string Message(int number) {
  char text[kMessageBufferSize];
  GetMessage(text, number);
  return text;
}

// Compiles the post as a run does before it reads any NC code, and looks in its token stream for
// the questions its postblocks ask (a question token stands nowhere else); a post that finds its
// main program by a text it asks for (subsfirst set without smainstart) asks too. An error in
// the post is shown as a run shows it, with its FILE:LINE: line.
PostCheck CheckPost(const std::string& module, const std::string& post) {
  PostCheck check;
  if (!BindHostServices(RTLD_DEFAULT)) return check;
  gRun.CommandLineNames = true;
  CompilePostAlone(module.c_str(), post.c_str(), [&check] {
    std::set<int> asked;
    for (int32_t t = 1; t < gPost.ptxin; ++t) {
      if (gPost.tokens[t].idtyp == kIdQuestion) asked.insert(gPost.tokens[t].index);
    }
    check.questions.assign(asked.begin(), asked.end());
    const int16_t mainStart = FindString("smainstart");
    check.asksMainStart =
        gPost.VR[kSubsfirst] != 0.0 && (mainStart < 0 || gPost.strValue[mainStart][0] == '\0');
    check.frame.banner = Message(kMsgProductName) + Message(kMsgBannerVersion);
    check.frame.header = Message(kMsgProcessingWithPost);
    check.frame.mark = Message(kMsgProgressMark);
    check.compiled = true;
  });
  if (!check.compiled) {
    command::ReportFailure();
  }
  return check;
}

// ---- Running the programs ----

// The signals that stop the batch: Ctrl-C, a closed terminal, a request to end.
constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM};

// Whether the batch was started with signal `s` ignored (nohup, a job in the background of a
// script): then it stops neither the batch nor its runs, as the one who started it meant.
bool Ignored(int s) {
  struct sigaction current = {};
  return sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The variable that tells a run the batch it belongs to, by the batch's process number.
constexpr const char* kBatchVariable = "WIREREV_BATCH=";

bool ReadAnswers(const std::string& name, std::string& text, std::string& error) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? -1 : 0;
  char chunk[8192];
  while (fd >= 0 && ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(chunk, static_cast<size_t>(n));
  }
  if (n < 0) error = name + ": " + std::strerror(errno);
  if (fd >= 0) close(fd);
  return n == 0;
}

// A file of its own for what one process writes, gone from the folder at once.
int TemporaryFile(const std::string& dir) {
  std::string name = dir + "/out.XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
  char chunk[8192];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Step {
  std::vector<std::string> argv;
  bool run = false;  // the run itself, not a picture of it
};

struct Job {
  size_t program = 0;
  std::vector<Step> steps;
  size_t step = 0;
  pid_t pid = -1;
  int out = -1, err = -1;
  std::chrono::steady_clock::time_point start;
};

class Batch {
 public:
  Batch(const Options& options, const std::vector<Program>& programs, const FrameTexts& frame,
        std::string self, std::string tempDir, std::string answers)
      : options_(options),
        programs_(programs),
        frame_(frame),
        self_(std::move(self)),
        tempDir_(std::move(tempDir)),
        answers_(std::move(answers)),
        outcomes_(programs.size()) {
    for (Outcome& o : outcomes_) o.message = "not run";
    // The runs see no editor: a post that opens the NCI file in one (bug1 2) must not start a
    // thousand of them.
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "VISUAL=", 7) != 0 && std::strncmp(*e, "EDITOR=", 7) != 0 &&
          std::strncmp(*e, kBatchVariable, std::strlen(kBatchVariable)) != 0) {
        env_.push_back(*e);
      }
    }
    // Each run ends with the batch, however the batch ends (FollowTheBatch).
    parentVariable_ = std::string(kBatchVariable) + std::to_string(getpid());
    env_.push_back(parentVariable_.data());
    env_.push_back(nullptr);
    terminal_ = isatty(STDERR_FILENO) != 0;
  }

  // Runs every program; returns the signal that stopped the batch, or 0.
  int Run() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGCHLD);
    for (const int s : kStopSignals) {
      if (!Ignored(s)) sigaddset(&signals, s);
    }
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &signals, &previous);
    begin_ = std::chrono::steady_clock::now();
    size_t next = 0;
    while ((next < programs_.size() && stopSignal_ == 0) || !running_.empty()) {
      while (stopSignal_ == 0 && next < programs_.size() && running_.size() < options_.workers) {
        StartJob(next++);
      }
      DrawProgress(false);
      if (running_.empty()) continue;
      const timespec wait = {0, 250'000'000};
      siginfo_t info;
      const int s = sigtimedwait(&signals, &info, &wait);
      if ((s == SIGINT || s == SIGTERM || s == SIGHUP) && stopSignal_ == 0) {
        stopSignal_ = s;
        // Every run at once: they share one process group of their own.
        if (!running_.empty()) kill(-group_, SIGKILL);
      }
      Reap();
    }
    ClearProgress();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return stopSignal_;
  }

  const std::vector<Outcome>& Outcomes() const { return outcomes_; }
  double WallSeconds() const { return Seconds(begin_); }

 private:
  static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  void StartJob(size_t index) {
    const Program& p = programs_[index];
    Job job;
    job.program = index;
    job.start = std::chrono::steady_clock::now();
    // The run prints its summary on standard output; the names after "--" stay names.
    job.steps.push_back({{self_, "--", p.nc, p.nci, options_.post}, true});
    for (const std::string* picture : {&p.svg, &p.dxf}) {
      if (!picture->empty()) job.steps.push_back({{self_, "plot", "-o", *picture, "--", p.nci}});
    }
    for (const std::string* file : {&p.nci, &p.svg, &p.dxf}) {
      if (file->empty()) continue;
      std::error_code ec;
      const fs::path parent = fs::path(*file).parent_path();
      if (!parent.empty()) fs::create_directories(parent, ec);
    }
    if (!SpawnStep(job)) return;
    running_.push_back(std::move(job));
  }

  // Starts the job's current step; false (and the program's outcome set) when it cannot start.
  bool SpawnStep(Job& job) {
    Outcome& outcome = outcomes_[job.program];
    job.out = TemporaryFile(tempDir_);
    job.err = TemporaryFile(tempDir_);
    // The answers, read from their start by every run; without them nothing to read, so that a
    // question never waits.
    const std::string input = answers_.empty() ? "/dev/null" : answers_;
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (job.out < 0 || job.err < 0 || in < 0) {
      const int error = errno;
      if (in >= 0) close(in);
      return Fail(job,
                  std::string(in < 0 ? input + ": " : "a temporary file: ") + std::strerror(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, job.out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, job.err, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The first run makes the group; the others join it while one of it is alive.
    posix_spawnattr_setpgroup(&attributes, running_.empty() ? 0 : group_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGCHLD, SIGPIPE}) sigaddset(&defaults, s);
    for (const int s : kStopSignals) {
      if (!Ignored(s)) sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    std::vector<char*> argv;
    for (std::string& a : job.steps[job.step].argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, self_.c_str(), &actions, &attributes, argv.data(), env_.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    if (error != 0) return Fail(job, self_ + " cannot be started: " + std::strerror(error));
    if (running_.empty()) group_ = pid;
    job.pid = pid;
    outcome.status = Status::kBreak;
    outcome.message = "stopped";
    return true;
  }

  bool Fail(Job& job, const std::string& message) {
    Outcome& outcome = outcomes_[job.program];
    outcome.status = Status::kError;
    outcome.message = message;
    outcome.seconds = Seconds(job.start);
    CloseFd(job.out);
    CloseFd(job.err);
    ++done_;
    ++failed_;
    return false;
  }

  void Reap() {
    for (;;) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      const auto it = std::find_if(running_.begin(), running_.end(),
                                   [pid](const Job& j) { return j.pid == pid; });
      if (it == running_.end()) continue;
      Job job = std::move(*it);
      running_.erase(it);
      if (StepEnded(job, status)) running_.push_back(std::move(job));
    }
  }

  // The step of `job` ended with `status`: the next one is started (true), or the job is over.
  bool StepEnded(Job& job, int status) {
    Outcome& outcome = outcomes_[job.program];
    const Program& p = programs_[job.program];
    const Step& step = job.steps[job.step];
    const std::string out = ReadBack(job.out);
    const std::string err = ReadBack(job.err);
    CloseFd(job.out);
    CloseFd(job.err);
    outcome.seconds = Seconds(job.start);
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    if (stopSignal_ != 0 && !(exited && code == 0)) {
      // Stopped by the batch: whatever it wrote is not reported.
      outcome.status = Status::kBreak;
      outcome.message = "stopped";
    } else if (exited && code == 0) {
      if (step.run) ReadSummary(out, p.nci, outcome);
      if (++job.step < job.steps.size() && stopSignal_ == 0) {
        if (SpawnStep(job)) return true;
        return false;
      }
      if (job.step < job.steps.size()) {
        outcome.status = Status::kBreak;
        outcome.message = "stopped";
      } else {
        outcome.status = Status::kOk;
        outcome.message.clear();
      }
    } else {
      outcome.status = exited && code == 130 ? Status::kBreak : Status::kError;
      outcome.message.clear();
      // The run takes a name it would read as its option -e or -q as ./-e: its messages name
      // the file so.
      const auto asRunName = [](const std::string& name) {
        const bool option = name.size() == 2 && name[0] == '-' &&
                            std::strchr("eEqQ", name[1]) != nullptr && name[1] != '\0';
        return option ? "./" + name : name;
      };
      const std::vector<std::string> files =
          step.run ? std::vector<std::string>{asRunName(p.nc), asRunName(options_.post)}
                   : std::vector<std::string>{};
      ReadFirstMessage(err, files, frame_, outcome);
      if (step.run && outcome.file == files[0]) outcome.file = p.nc;
      if (step.run && outcome.file == files[1] && files[1] != files[0])
        outcome.file = options_.post;
      if (!exited) {
        const std::string signal = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                   strsignal(WTERMSIG(status)) + ")";
        outcome.message = outcome.message.empty() ? signal : signal + ": " + outcome.message;
      } else if (outcome.message.empty()) {
        outcome.message = "exit status " + std::to_string(code);
      }
    }
    ++done_;
    if (outcome.status != Status::kOk) ++failed_;
    return false;
  }

  void DrawProgress(bool) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done_ == drawnDone_ && now - drawnAt_ < std::chrono::milliseconds(500)) return;
    const double elapsed = Seconds(begin_);
    const double left = done_ > 0 ? elapsed / static_cast<double>(done_) *
                                        static_cast<double>(programs_.size() - done_)
                                  : -1.0;
    winsize size = {};
    const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    const std::string line = ProgressLine(done_, programs_.size(), failed_, left, width);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
    drawnDone_ = done_;
    drawnAt_ = now;
  }

  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

  const Options& options_;
  const std::vector<Program>& programs_;
  const FrameTexts& frame_;
  std::string self_;
  std::string tempDir_;
  std::string answers_;  // the copy of the answers that each run opens anew
  std::vector<Outcome> outcomes_;
  std::string parentVariable_;
  std::vector<char*> env_;
  std::vector<Job> running_;
  pid_t group_ = 0;
  int stopSignal_ = 0;
  size_t done_ = 0, failed_ = 0;
  bool terminal_ = false;
  bool shown_ = false;
  size_t drawnDone_ = 0;
  std::chrono::steady_clock::time_point drawnAt_, begin_;
};

// ---- The report ----

std::string Place(const Outcome& o) {
  if (o.file.empty()) return o.message;
  return o.file + ":" + std::to_string(o.line) + ": " + o.message;
}

// The sums of the report's last line: programs by status, and the figures of those that ran
// through; the run time of all.
struct Totals {
  size_t counts[3] = {0, 0, 0};
  long records = 0;
  double feed = 0.0, minutes = 0.0, seconds = 0.0;
};

Totals SumUp(const std::vector<Outcome>& outcomes) {
  Totals t;
  for (const Outcome& o : outcomes) {
    ++t.counts[static_cast<int>(o.status)];
    t.seconds += o.seconds;
    if (o.status != Status::kOk) continue;
    if (o.records >= 0) t.records += o.records;
    if (o.feedLength) t.feed += *o.feedLength;
    if (o.cuttingMinutes) t.minutes += *o.cuttingMinutes;
  }
  return t;
}

// Control characters as '?': a name with a line feed or an escape sequence keeps its row one line
// and the terminal as it was (report.csv has the names as they are).
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  }
  return text;
}

void PrintReport(const std::vector<Program>& programs, const std::vector<Outcome>& outcomes,
                 double wall, FILE* out) {
  std::fprintf(out, "%-6s %9s %12s %13s %9s  %s\n", "status", "records", "feed length",
               "cutting time", "run time", "program");
  for (size_t i = 0; i < programs.size(); ++i) {
    const Outcome& o = outcomes[i];
    const bool ok = o.status == Status::kOk;
    const std::string rec = ok && o.records >= 0 ? std::to_string(o.records) : "";
    const std::string len = ok && o.feedLength ? Number(*o.feedLength) : "";
    const std::string time = ok && o.cuttingMinutes ? Number(*o.cuttingMinutes) + " min" : "";
    // A failed program by its message, which names the program itself when its line is at fault.
    const std::string what = ok                         ? programs[i].nc
                             : o.file == programs[i].nc ? Place(o)
                                                        : programs[i].nc + ": " + Place(o);
    std::fprintf(out, "%-6s %9s %12s %13s %7.2f s  %s\n", StatusWord(o.status), rec.c_str(),
                 len.c_str(), time.c_str(), o.seconds, Printable(what).c_str());
  }
  const Totals t = SumUp(outcomes);
  std::fprintf(out,
               "%zu program%s: %zu ok, %zu error, %zu break; %ld records, feed length %s, "
               "cutting time %s min; run time %.2f s in %.2f s\n",
               programs.size(), programs.size() == 1 ? "" : "s", t.counts[0], t.counts[1],
               t.counts[2], t.records, Number(t.feed).c_str(), Number(t.minutes).c_str(), t.seconds,
               wall);
}

std::string CsvReport(const std::vector<Program>& programs, const std::vector<Outcome>& outcomes,
                      double wall) {
  std::string csv =
      "program,nci,status,message,file,line,records,feed_length,cutting_minutes,run_seconds\r\n";
  for (size_t i = 0; i < programs.size(); ++i) {
    const Outcome& o = outcomes[i];
    const bool ok = o.status == Status::kOk;
    const std::string fields[] = {
        programs[i].nc,
        programs[i].nci,
        StatusWord(o.status),
        o.message,
        o.file,
        o.file.empty() ? "" : std::to_string(o.line),
        ok && o.records >= 0 ? std::to_string(o.records) : "",
        ok && o.feedLength ? Number(*o.feedLength) : "",
        ok && o.cuttingMinutes ? Number(*o.cuttingMinutes) : "",
        Number(o.seconds, 3),
    };
    for (size_t f = 0; f < std::size(fields); ++f) {
      csv += (f == 0 ? "" : ",") + CsvField(fields[f]);
    }
    csv += "\r\n";
  }
  const Totals t = SumUp(outcomes);
  csv += CsvField("total: " + std::to_string(programs.size()) + " programs") + ",," +
         CsvField(std::to_string(t.counts[0]) + " ok, " + std::to_string(t.counts[1]) + " error, " +
                  std::to_string(t.counts[2]) + " break") +
         ",,,," + std::to_string(t.records) + "," + Number(t.feed) + "," + Number(t.minutes) + "," +
         Number(wall, 3) + "\r\n";
  return csv;
}

}  // namespace

void FollowTheBatch() {
  const std::string name(kBatchVariable, std::strlen(kBatchVariable) - 1);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return;
  const long batch = std::strtol(value, nullptr, 10);
  unsetenv(name.c_str());
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The batch may have ended before the line above.
  if (getppid() != static_cast<pid_t>(batch)) _exit(128 + SIGKILL);
}

int Command(const std::vector<std::string>& args) {
  Options options;
  if (const std::optional<int> ended = ParseCommandLine(args, options)) return *ended;
  if (!options.answers.empty() && access(options.answers.c_str(), R_OK) != 0) {
    return Refuse(options.answers + ": " + std::strerror(errno));
  }
  std::vector<Program> programs;
  std::string error;
  if (!FindPrograms(options, programs, error)) return Refuse(error);
  if (programs.empty()) return Refuse("no NC programs found");

  const std::string self = command::SelfPath();
  const PostCheck post = CheckPost(command::ModulePath(), options.post);
  if (!post.compiled) return 1;
  if (options.answers.empty() && (!post.questions.empty() || post.asksMainStart)) {
    std::string asked;
    for (const int q : post.questions) asked += (asked.empty() ? "q" : ", q") + std::to_string(q);
    if (post.asksMainStart) asked += asked.empty() ? "the main start" : ", the main start";
    return BadCommandLine(options.post + " asks questions (" + asked +
                          "): give their answers with --answers FILE");
  }
  if (!options.outDir.empty()) {
    std::error_code ec;
    fs::create_directories(options.outDir, ec);
    if (ec) return Refuse(options.outDir + ": " + ec.message());
  }

  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  if (ec) return Refuse("no temporary folder: " + ec.message());
  std::string tempDir = (temporary / "wirerev-batch.XXXXXX").string();
  if (mkdtemp(tempDir.data()) == nullptr) {
    return Refuse(tempDir + ": " + std::strerror(errno));
  }
  command::RemoveWhenEnded(tempDir);
  if (const size_t fit = WorkersThatFit(options.workers); fit < options.workers) {
    std::fprintf(stderr, "wirerev: batch: %zu at a time, as many as the open file limit allows\n",
                 fit);
    options.workers = fit;
  }
  // The answers, read once into a file of the batch: each run opens it anew to read them from
  // their start, which a pipe (--answers <(...)) would not let a second run do.
  std::string answers;
  if (!options.answers.empty()) {
    answers = tempDir + "/answers";
    std::string text;
    if (!ReadAnswers(options.answers, text, error) || !WriteWholeFile(answers, text, error)) {
      fs::remove_all(tempDir, ec);
      return Refuse(error);
    }
  }
  Batch batch(options, programs, post.frame, self, tempDir, answers);
  const int stopSignal = batch.Run();
  fs::remove_all(tempDir, ec);

  const std::vector<Outcome>& outcomes = batch.Outcomes();
  const double wall = batch.WallSeconds();
  // report.csv first: a reader of standard output that stops early (batch ... | head) must not
  // cost the report that stays.
  bool reported = true;
  const std::string csvPath =
      (options.outDir.empty() ? fs::path("report.csv") : fs::path(options.outDir) / "report.csv")
          .string();
  if (!WriteWholeFile(csvPath, CsvReport(programs, outcomes, wall), error)) {
    std::fprintf(stderr, "wirerev: batch: %s\n", error.c_str());
    reported = false;
  }
  // A closed pipe ends the report on standard output, not the command; any other failed write
  // (a full disk) is told.
  std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  PrintReport(programs, outcomes, wall, stdout);
  if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && errno != EPIPE) {
    std::fprintf(stderr, "wirerev: batch: the report could not be written: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    reported = false;
  }
  if (stopSignal != 0) return 128 + stopSignal;
  if (!reported) return 1;
  const bool allOk = std::all_of(outcomes.begin(), outcomes.end(),
                                 [](const Outcome& o) { return o.status == Status::kOk; });
  return allOk ? 0 : 1;
}

}  // namespace wirerev::batch
