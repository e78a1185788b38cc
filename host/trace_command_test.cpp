// wirerev trace as a post writer runs it: the account of a small post and program with every
// kind of entry, the same account as JSON read back by another program, the lines chosen, a run
// that stops, a bad command line, and the NCI of every shipped example unchanged by the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

using test::ProgramResult;
using test::RunCommand;

// Pattern addresses N X Y F; G01 and G00 beside the short G1 (which G17 holds, so a G17 is no
// G1); G90/G91; a dwell G04 as a user postblock; comments in round brackets. ppostparse calls
// pmodal, so the account shows a postblock called by another.
constexpr const char* kPost =
    "fs 1 4.3\n"
    "fs 2 5.0\n"
    "fmt @N 2 n\n"
    "fmt @X 1 x\n"
    "fmt @Y 1 y\n"
    "fmt @F 1 fr\n"
    "gmode : 0\n"
    "dwells : 0\n"
    "fstrtbl 9\n"
    "  \"(\" comm 2\n"
    "  \")\" end_comm 2\n"
    "  G00 gcode 0\n"
    "  G01 gcode 1\n"
    "  G1 gcode 1\n"
    "  G17 plane 0\n"
    "  G90 incmode 0\n"
    "  G91 incmode 1\n"
    "  M30 gcode 1003\n"
    "fusertbl 1\n"
    "  G04 pdwell\n"
    "ppreparse\n"
    "      gcode = gmode\n"
    "ppostparse\n"
    "      if gcode < 4, pmodal\n"
    "pmodal\n"
    "      gmode = gcode\n"
    "pdwell\n"
    "      dwells = dwells + 1\n"
    "      gcode = 999\n";

// Line 4: G91 comes after the Y word is read, so Y5. is not yet added; N4 and N5 are. Line 6 has
// no word the post knows, line 7 one.
constexpr const char* kNc =
    "(TRACE FIXTURE)\n"
    "N1 G90 G17 X0 Y0\n"
    "N2 G01 X10. F2.\n"
    "N3 G91 Y5. (UP)\n"
    "N4 G04 X1.\n"
    "Q7 H3\n"
    "N5 X2. Q7\n"
    "M30\n";

// The search for the first line of code reads the comment line ahead and writes its record,
// before the start group; the loop then reads it again. The dwell's X1. moves x for this naive
// post, so the line after it writes the move.
constexpr const char* kAccount = R"(      start  (before the first NC line)
          comment: line 1: TRACE FIXTURE  (comm 2)
          scan:    0 lines parsed ahead
          nci:     1006  text=TRACE FIXTURE
          nci:     1011  mr1=0. mr2=0. mr3=0. mr4=0. mr5=0. mr6=0. mr7=0. mr8=0. mr9=0. mr10=0.
          nci:     1012  mi1=0 mi2=0 mi3=0 mi4=0 mi5=0 mi6=0 mi7=0 mi8=0 mi9=0 mi10=0
          nci:     1013  cc=0 tldia=0. tcr=0. wire=0 power=0 wox=0. woy=0. opcode=0 tool=0
          nci:     1015  subtyp=0 subno=0 td_ct_flg=0 tabcut=0 wtrim=0 skimpass=0 cutx=0. cuty=0. trimplane1=0. trimplane2=0. reg1=0. reg2=0. reg3=0. reg4=0. reg5=0.
          nci:     1001  progno=0 seqno=0 seqinc=2 pass=0 ccode=0 offset=0 plane=0 inittaper=0. fr=0. water=0 threadx=0. thready=0. threadz=0. startx=0. starty=0. startz=0. xyheight=0. uvheight=0.
     1  (TRACE FIXTURE)
          comment: TRACE FIXTURE  (comm 2)
          nci:     1006  text=TRACE FIXTURE
     2  N1 G90 G17 X0 Y0
          N1    -> n = 1 (was 0)
          G90   -> incmode = 0 (was 0)
          G1    in G17: not own
          G17   -> plane = 0 (was 0)
          X0    -> x = 0 (was 0)
          Y0    -> y = 0 (was 0)
          next: nextop = 1
          ran:  ppreparse ppostparse(pmodal)
     3  N2 G01 X10. F2.
          N2   -> n = 2 (was 1)
          G01  -> gcode = 1 (was 0)
          X10. -> x = 10 (was 0)
          F2.  -> fr = 2 (was 0)
          ran: ppreparse ppostparse(pmodal)
          nci: 1  cc=0 x=10. y=0. z=0. fr=2. wt=0. wc=0 flags=0 wc_rad=0.
     4  N3 G91 Y5. (UP)
          comment: UP  (comm 1)
          N3       -> n = 3 (was 2)
          G91      -> incmode = 1 (was 0)
          Y5.      -> y = 5 (was 0)
          ran:     ppreparse ppostparse(pmodal)
          nci:     1007  text=UP
          nci:     1  cc=0 x=10. y=5. z=0. fr=2. wt=0. wc=0 flags=0 wc_rad=0.
     5  N4 G04 X1.
          N4   -> n = 4 (was 3)
          G04  -> queued pdwell
          X1.  -> x = 11 (was 10, added: incremental)
          ran: ppreparse ppostparse(pmodal) pdwell
!    6  Q7 H3
          unread: Q7 H3
          ran:    ppreparse ppostparse(pmodal)
          nci:    1  cc=0 x=11. y=5. z=0. fr=2. wt=0. wc=0 flags=0 wc_rad=0.
?    7  N5 X2. Q7
          N5      -> n = 5 (was 4)
          X2.     -> x = 13 (was 11, added: incremental)
          unread: Q7
          next:   nextop = 1003
          ran:    ppreparse ppostparse(pmodal)
          nci:    1  cc=0 x=13. y=5. z=0. fr=2. wt=0. wc=0 flags=0 wc_rad=0.
     8  M30
          M30  -> gcode = 1003 (was 1)
          ran: ppreparse ppostparse
          nci: 1003  threadx=0. thready=0. threadz=0.
)";

struct Fixture {
  std::string dir = test::TempDir();
  std::string nc = test::WriteFile(dir, "part.nc", kNc);
  std::string post = test::WriteFile(dir, "part.pst", kPost);
};

// The headers of the account: its lines that are not indented rows.
std::vector<std::string> Headers(const std::string& account) {
  std::vector<std::string> headers;
  std::istringstream in(account);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("          ")) headers.push_back(line);
  }
  return headers;
}

TEST(CommandTrace, AccountsForEveryWordOfEveryLine) {
  const Fixture f;
  const ProgramResult traced = RunCommand({"trace", "-q", f.nc, f.post}, f.dir);
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, kAccount);
  // Only the temporary NCI was written, and it is gone with its folder.
  EXPECT_EQ(test::FileNames(f.dir), (std::vector<std::string>{"part.nc", "part.pst"}));

  // -o writes the same account to a file, and nothing to standard output.
  const ProgramResult named = RunCommand({"trace", "-q", "-o", "part.trace", f.nc, f.post}, f.dir);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(test::ReadFile(f.dir + "/part.trace"), kAccount);
}

// The JSON account, one object per line, read back by Python: per line its part, number, mark,
// the words with what they set, the unread pieces and the record codes.
TEST(CommandTrace, JsonIsOneObjectPerLine) {
  const Fixture f;
  const ProgramResult json =
      RunCommand({"trace", "-q", "--json", "-o", "part.json", f.nc, f.post}, f.dir);
  ASSERT_EQ(json.status, 0) << json.err;
  const char* kSummary =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='ascii'):\n"
      "    o = json.loads(line)\n"
      "    words = ' '.join(w['text'] + '=' + ','.join(\n"
      "        s.get('var', s.get('queued', '')) + ('+' if s.get('added') else '')\n"
      "        for s in w['set']) for w in o['words'])\n"
      "    records = ' '.join(str(r['code']) for r in o['records'])\n"
      "    print(f\"{o['part']} {o['line']} '{o.get('mark', '-')}' [{words}]\"\n"
      "          f\" [{' '.join(o['unread'])}] [{records}]\")\n";
  const ProgramResult read =
      test::RunProgram({"/usr/bin/python3", "-c", kSummary, "part.json"}, {}, f.dir);
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "start 0 '-' [] [] [1006 1011 1012 1013 1015 1001]\n"
            "block 1 '' [] [] [1006]\n"
            "block 2 '' [N1=n G90=incmode G1= G17=plane X0=x Y0=y] [] []\n"
            "block 3 '' [N2=n G01=gcode X10.=x F2.=fr] [] [1]\n"
            "block 4 '' [N3=n G91=incmode Y5.=y] [] [1007 1]\n"
            "block 5 '' [N4=n G04=pdwell X1.=x+] [] []\n"
            "block 6 '!' [] [Q7 H3] [1]\n"
            "block 7 '?' [N5=n X2.=x+] [Q7] [1]\n"
            "block 8 '' [M30=gcode] [] [1003]\n");
}

// A post that lists its NCI file at the end (bug1 1) lists it on standard error: standard output
// holds the account alone, one JSON object per line.
TEST(CommandTrace, WhatTheRunListsLeavesTheAccountAlone) {
  const Fixture f;
  test::WriteFile(f.dir, "list.pst", std::string("bug1 : 1\n") + kPost);
  const ProgramResult r =
      RunCommand({"trace", "-q", "--json", "--nci", "part.nci", "part.nc", "list.pst"}, f.dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(line.starts_with("{\"part\":") && line.ends_with("}")) << line;
  }
  EXPECT_EQ(lines, 9);
  const std::string nci = test::ReadFile(f.dir + "/part.nci");
  ASSERT_FALSE(nci.empty());
  EXPECT_NE(r.err.find(nci), std::string::npos) << r.err;
}

TEST(CommandTrace, LinesChooseWhatIsShown) {
  const Fixture f;
  struct Case {
    const char* lines;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"5-6", {"     5  N4 G04 X1.", "!    6  Q7 H3"}},
      {"7", {"?    7  N5 X2. Q7"}},
      {"-1", {"      start  (before the first NC line)", "     1  (TRACE FIXTURE)"}},
      {"8-", {"     8  M30"}},
  };
  for (const Case& c : cases) {
    const ProgramResult traced =
        RunCommand({"trace", "-q", "--lines", c.lines, f.nc, f.post}, f.dir);
    EXPECT_EQ(traced.status, 0) << c.lines << ": " << traced.err;
    EXPECT_EQ(Headers(traced.out), c.headers) << c.lines;
  }
}

// A stop in the NC program ends the account at its line, with the run's own messages and exit
// status; the NCI named with --nci holds what the run wrote up to there.
TEST(CommandTrace, AStopEndsTheAccountAtItsLine) {
  const Fixture f;
  test::WriteFile(f.dir, "stop.nc", "N1 G01 X1.\nN2 X\x01\nN3 X3.\n");
  const ProgramResult plain = RunCommand({"-q", "stop.nc", "plain.nci", "part.pst"}, f.dir);
  const ProgramResult traced =
      RunCommand({"trace", "-q", "--nci", "traced.nci", "stop.nc", "part.pst"}, f.dir);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(traced.status, 1);
  EXPECT_EQ(traced.err, plain.err);
  EXPECT_EQ(test::ReadFile(f.dir + "/traced.nci"), test::ReadFile(f.dir + "/plain.nci"));
  // N2 was read before the X word stopped the run; the control character shows as "?".
  EXPECT_EQ(Headers(traced.out).back(), "?    2  N2 X?");
  EXPECT_TRUE(traced.out.ends_with("          stopped: the run ended with an error here\n"))
      << traced.out;
}

// However the command is ended (a terminal closed, a second Ctrl-C, a signal it cannot catch),
// its temporary folder with the NCI file goes.
TEST(CommandTrace, TheTemporaryFolderGoesWhenTheCommandIsKilled) {
  const Fixture f;
  // A post that never ends its first postblock.
  test::WriteFile(f.dir, "endless.pst", "pprep\n  while 1, i = i + 1\n");
  const std::string tmp = f.dir + "/tmp";
  for (const int signal : {SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    std::filesystem::create_directories(tmp);
    const pid_t trace = fork();
    if (trace == 0) {
      // Whatever the tests were started with (nohup ignores the hangup).
      std::signal(signal, SIG_DFL);
      if (chdir(f.dir.c_str()) != 0) _exit(126);
      setenv("TMPDIR", tmp.c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(test::kCommand.c_str(), test::kCommand.c_str(), "trace", "part.nc", "endless.pst",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(trace, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (test::FileNames(tmp).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(test::FileNames(tmp).size(), 1u);
    // The run is under way: its NCI file is open in the folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(trace, signal);
    int status = 0;
    ASSERT_EQ(waitpid(trace, &status, 0), trace);
    EXPECT_TRUE(WIFSIGNALED(status));
    while (!test::FileNames(tmp).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(test::FileNames(tmp), std::vector<std::string>{});
  }
}

TEST(CommandTrace, ABadCommandLineIsRefused) {
  const Fixture f;
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"trace", "part.nc"}, "trace needs the NC and POST names"},
      {{"trace", "part.nc", "part.pst", "more"}, "too many arguments: 'more'"},
      {{"trace", "--lines", "6-5", "part.nc", "part.pst"}, "'6-5' is no range of NC lines (A-B)"},
      {{"trace", "--lines", "x", "part.nc", "part.pst"}, "'x' is no range of NC lines (A-B)"},
      {{"trace", "--lines"}, "option '--lines' needs a range A-B"},
      {{"trace", "-o", "part.nc", "part.nc", "part.pst"},
       "the account 'part.nc' would replace an input file"},
      // The NCI file named, which the run is yet to write: as given and as the run completes it.
      {{"trace", "-o", "new.nci", "--nci", "new.nci", "part.nc", "part.pst"},
       "the account 'new.nci' would replace an input file"},
      {{"trace", "-o", "./new.nci", "--nci", "new", "part.nc", "part.pst"},
       "the account './new.nci' would replace an input file"},
      {{"trace", "--frobnicate", "part.nc", "part.pst"}, "unknown option '--frobnicate'"},
  };
  const std::string nc = test::ReadFile(f.nc);
  for (const Case& c : cases) {
    const ProgramResult refused = RunCommand(c.args, f.dir);
    EXPECT_EQ(refused.status, 2) << c.error;
    EXPECT_TRUE(refused.err.starts_with(std::string("wirerev: trace: ") + c.error + "\n"))
        << refused.err;
  }
  EXPECT_EQ(test::ReadFile(f.nc), nc);
  EXPECT_FALSE(std::filesystem::exists(f.dir + "/new.nci"));
}

// Every shipped example: the traced run writes the very NCI bytes and messages of a plain run,
// and its post reads every word of every line (no line marked "!" or "?").
TEST(CommandTrace, ShippedExamplesRunAsWithoutTheTraceAndReadEveryWord) {
  const std::string dir = test::TempDir();
  const std::string root = WIREREV_SOURCE_DIR "/examples/";
  // A row each account must hold: in the subprogram's G91 the reader adds X, the upper guide's
  // Z stands after the colon, a later G92 moves the origin, a 3B block number is read, M0 is a
  // stop.
  const char* const kExamples[][3] = {
      {"punch_die_2x", "fanuc_wire2x", "-> x = 37 (was 35, added: incremental), xword = 2"},
      {"incremental_2x", "fanuc_wire2x", "-> incmode = 1 (was 0)"},
      {"insert_punch_iso", "iso_wire_implied", "X-25000 -> x = -25 (was -15), xword = -25"},
      {"die_plate_iso", "iso_wire_implied", "X6000 -> x = 6 (was 0)"},
      {"diamond_round_4x", "taper_4axis", "-> wz = 30 (was 30, upper guide)"},
      {"chamfer_punch_4x", "taper_4axis", "Z25.  -> wz = 25 (was 25, upper guide)"},
      {"grid_holes_mitsubishi", "mitsubishi", "ppostparse(pshift pg92(pg92shift))"},
      {"two_origins_charmilles", "charmilles_iso", "x=24. y=0. xc=20. yc=0."},
      {"numbered_3b", "china_3b", "N   2    -> n = 2 (was 1)"},
      {"short_codes_mitsubishi", "mitsubishi", "M0   -> mword = 0 (was -99999)"},
      {"leaning_holes_uv", "fanuc_uv_taper", "wx=3.3 wy=0. wxc=0.3 wyc=0. wz=30."},
  };
  for (const auto& [name, post, row] : kExamples) {
    const std::string nc = root + "nc/" + name + ".nc";
    const std::string pst = root + "posts/" + post + ".pst";
    const ProgramResult plain = RunCommand({"-q", nc, "plain.nci", pst}, dir);
    const ProgramResult traced = RunCommand({"trace", "-q", "--nci", "traced.nci", nc, pst}, dir);
    ASSERT_EQ(plain.status, 0) << name << ": " << plain.err;
    EXPECT_EQ(traced.status, 0) << name << ": " << traced.err;
    EXPECT_EQ(traced.err, plain.err) << name;
    EXPECT_EQ(test::ReadFile(dir + "/traced.nci"), test::ReadFile(dir + "/plain.nci")) << name;
    for (const std::string& header : Headers(traced.out)) {
      EXPECT_FALSE(header.starts_with("!") || header.starts_with("?")) << name << ": " << header;
    }
    EXPECT_EQ(traced.out.find("no value"), std::string::npos) << name;
    EXPECT_NE(traced.out.find(row), std::string::npos) << name << ": " << row;
  }
}

}  // namespace
}  // namespace wirerev
