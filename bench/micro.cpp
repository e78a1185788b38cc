// Micro-benchmarks of the three inner loops of a run, on the two-axis die post: the parse of one
// NC block (the address matching and the number reads), the writing of the line and arc records,
// and the formula evaluation of the per-block postblocks. The host services are the fuzz host's,
// bound to memory; the post is compiled once and the tables kept for every benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/predefined_names.h"
#include "base/string_utils.h"
#include "compiler/passes.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "fuzz_host.h"
#include "interp/executor.h"
#include "interp/formula_evaluator.h"
#include "interp/output_line.h"
#include "nci/nci_writer.h"
#include "post/post_tables.h"
#include "reverse/nc_reader.h"
#include "run/run_state.h"

namespace {

using namespace wirerev;

// The blocks of one die opening, as bench/gen_die2x.py writes them.
const std::vector<std::string> kBlocks = {
    "N10 G90 G00 X100. Y-2940.",
    "N20 M60",
    "N30 G01 G41 D1 Y-2955. F3.",
    "N40 X115.",
    "N50 G03 X120. Y-2950. J5.",
    "N60 G01 Y-2944.",
    "N70 G03 Y-2936. I-3. J4.",
    "N80 G01 Y-2930.",
    "N90 G03 X115. Y-2925. R5.",
    "N100 G01 X85.",
    "N110 G03 X80. Y-2930. J-5.",
    "N120 G01 Y-2950.",
    "N130 G03 X85. Y-2955. I5.",
    "N140 G01 X100.",
    "N150 G40 Y-2940.",
    "N170 M50",
    "N180 G00 X135.",
    "N190 M60",
    "N200 M98 P2000",
    "N210 M50",
};

// Compiles the post once, its tables kept, with the NCI output going nowhere; the outcome is kept
// for every benchmark. A stop on the way (which the benchmarks do not expect) ends the program.
bool Prepared() {
  static const bool prepared = [] {
    fuzz::SetUpFuzzHost();
    // The fuzz host breaks a run after a few seconds; a benchmark runs as long as it needs.
    gHost.HostBreakPressed = [] { return 0; };
    ReleaseAbortedRun();
    ResetRunState();
    LoadMessageFile(fuzz::ModulePath());
    CreatePostTables();
    const std::string post = fuzz::WriteWorkFile(
        "fanuc_wire2x.pst", fuzz::ReadSourceFile("examples/posts/fanuc_wire2x.pst"));
    gFiles.byKind[kFilePost].stream = std::fopen(post.c_str(), "r");
    if (gFiles.byKind[kFilePost].stream == nullptr) return false;
    PassOne();
    PassTwo();
    FinishPostTables();
    // As the run does once the tables are finished: formulas run from their decoded form.
    StartFormulaDecoding();
    PrepareNcMatching();
    RunFile& nci = gFiles.byKind[kFileNciOutput];
    CopyText(nci.name, "/dev/null");
    nci.stream = std::fopen(nci.name, "wb");
    if (nci.stream == nullptr) return false;
    BufferRunOutput(kFileNciOutput);
    return true;
  }();
  return prepared;
}

void ParseBlock(benchmark::State& state) {
  if (!Prepared()) return state.SkipWithError("the post did not compile");
  size_t next = 0;
  for (auto _ : state) {
    ParseNcBlock(kBlocks[next].c_str(), 1);
    next = next + 1 < kBlocks.size() ? next + 1 : 0;
    benchmark::DoNotOptimize(gPost.VR[kX]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseBlock);

// A line and an arc record by turns, at positions that change every time.
void WriteRecords(benchmark::State& state) {
  if (!Prepared()) return state.SkipWithError("the post did not compile");
  double step = 0.0;
  for (auto _ : state) {
    step += 0.001;
    gPost.VR[kGcode] = 1.0;
    gPost.VR[kX] = 100.0 + step;
    gPost.VR[kY] = -2940.123 - step;
    WriteNciLine(0);
    gPost.VR[kGcode] = 3.0;
    gPost.VR[kX] = 120.0 + step;
    gPost.VR[kXc] = 115.0 + step;
    gPost.VR[kYc] = -2950.0;
    WriteNciArc(0);
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(WriteRecords);

// The formulas of one block's ppreparse (sixteen assignments), ppostparse and ppreproc
// (conditions and comparisons).
void EvaluateFormulas(benchmark::State& state) {
  if (!Prepared()) return state.SkipWithError("the post did not compile");
  for (auto _ : state) {
    RunPostblock(kPpreparse);
    gPost.VR[kX] += 0.5;
    RunPostblock(kPpostparse);
    RunPostblock(kPpreproc);
    benchmark::DoNotOptimize(gPost.VR[kGcode]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateFormulas);

}  // namespace

BENCHMARK_MAIN();
