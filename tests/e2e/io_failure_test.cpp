// A whole run in which the Nth NC read, NCI write or flush fails, for every N the run makes: each
// ends with its numbered message, a fatal exit code, nothing held and no descriptor left open.
#include <dirent.h>

#include <string>

#include "base/file_io.h"
#include "base/run_options.h"
#include "support/test_host.h"

namespace wirerev::test {
namespace {

using test::OpenDescriptors;

class IoFailureTest : public WholeRunTest {};

TEST_F(IoFailureTest, EveryFailingCallOfASmallRunEndsItCleanly) {
  const std::string post = ReadFile(WIREREV_SOURCE_DIR "/examples/posts/fanuc_wire2x.pst");
  const std::string nc =
      "%\nO1000\n(TEXT)\nN10 G90 G92 X0 Y0\nN20 M60\nN30 G01 Y-5. F3.\n"
      "N40 G03 X5. Y0 I5.\nN50 M50\nN60 M30\n%\n";
  // The run as it goes without a failure: its NCI output, and how many calls it makes.
  FailIoAt(0);
  ASSERT_EQ(Run(post, nc), kExitNormal) << gTestHost.screen;
  const std::string whole = Nci();
  const int64_t calls = gIoFailure.calls;
  ASSERT_GT(calls, 20);
  const int descriptors = OpenDescriptors();
  int readFailures = 0;
  int writeFailures = 0;
  for (int64_t n = 1; n <= calls + 1; ++n) {
    SCOPED_TRACE("failing I/O call " + std::to_string(n));
    InstallTestHost();
    FailIoAt(n);
    const int16_t exit = Run(post, nc);
    EXPECT_EQ(LiveBlocksByTag(), "");
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (n > calls) {
      // Past the last call nothing fails, and the run writes what it wrote before.
      EXPECT_EQ(exit, kExitNormal) << gTestHost.screen;
      EXPECT_EQ(Nci(), whole);
      continue;
    }
    EXPECT_EQ(exit, kExitFatal) << gTestHost.screen;
    const std::string& screen = gTestHost.screen;
    const bool read = screen.find("10176") != std::string::npos;
    const bool write = screen.find("10477" + nci_) != std::string::npos;
    EXPECT_TRUE(read != write) << screen;
    readFailures += read ? 1 : 0;
    writeFailures += write ? 1 : 0;
    EXPECT_NE(screen.find("10163"), std::string::npos) << "no end-of-run message:\n" << screen;
  }
  // Both kinds were reached: reads of the NC program and writes of the NCI output.
  EXPECT_GT(readFailures, 0);
  EXPECT_GT(writeFailures, 0);
}

}  // namespace
}  // namespace wirerev::test
