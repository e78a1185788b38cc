// The command's choice between the picture and the drawing: by the output name's extension, in
// any case, or by --format; --flat only with a drawing; a file that is not NCI leaves no drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_host.h"

namespace wirerev {
namespace {

// Every case runs the built command in a temporary folder that holds one small NCI file, then
// judges the run by what is on disk, so the output's name and its format are checked together. The
// two recognisers look only at fixed marks at the head or end of the text, and a good run must
// match one and fail the other. Refused runs are judged by exit status and by a folder listing
// that must show the inputs alone.
const std::string kNci = "0\n0 0. 0. 0. 0. 0. 0 0 0.\n1\n0 5. 0. 0. 2. 0. 0 0 0.\n";

bool IsDxf(const std::string& text) {
  return text.rfind("0\nSECTION\n2\nHEADER\n", 0) == 0 && text.ends_with("0\nEOF\n");
}
bool IsSvg(const std::string& text) {
  return text.rfind("<?xml", 0) == 0;
}

TEST(PlotDxf, TheExtensionOrTheFormatChoosesTheWriter) {
  struct Case {
    std::vector<std::string> options;
    const char* written;  // the file the command writes
    bool dxf;
  };
  // --format outranks the extension: svg with part.dxf puts SVG text into part.dxf. Without -o the
  // name comes from the input, so p.nci becomes p.svg, or p.dxf with --format dxf.
  const Case cases[] = {
      {{"-o", "part.dxf"}, "part.dxf", true},
      {{"-o", "PART.DXF"}, "PART.DXF", true},
      {{"-o", "part.svg"}, "part.svg", false},
      {{"-o", "part", "--format", "dxf"}, "part", true},
      {{"--format", "svg", "-o", "part.dxf"}, "part.dxf", false},
      {{"--format", "dxf"}, "p.dxf", true},
      {{"--flat", "-o", "flat.dxf"}, "flat.dxf", true},
      {{}, "p.svg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string dir = test::TempDir();
    test::WriteFile(dir, "p.nci", kNci);
    std::vector<std::string> args = {"plot", "p.nci"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test::ProgramResult r = test::RunCommand(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = test::ReadFile(dir + "/" + c.written);
    EXPECT_EQ(IsDxf(text), c.dxf);
    EXPECT_EQ(IsSvg(text), !c.dxf);
  }
}

TEST(PlotDxf, BadOptionsAndBadInputWriteNothing) {
  const std::string dir = test::TempDir();
  test::WriteFile(dir, "p.nci", kNci);
  test::WriteFile(dir, "bad.nci", "1\n0 1. 2.\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"plot", "p.nci", "--format", "pdf", "-o", "x.dxf"},
        {"plot", "p.nci", "--flat", "-o", "x.svg"},
        {"plot", "p.nci", "--format"}}) {
    EXPECT_EQ(test::RunCommand(args, dir).status, 2) << args[2];
  }
  const test::ProgramResult bad = test::RunCommand({"plot", "bad.nci", "-o", "x.dxf"}, dir);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.nci:2:"), std::string::npos) << bad.err;
  // FileNames returns sorted names, so this list has to stay in alphabetical order.
  const std::vector<std::string> files = {"bad.nci", "p.nci"};
  EXPECT_EQ(test::FileNames(dir), files);
}

}  // namespace
}  // namespace wirerev
