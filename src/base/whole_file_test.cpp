// Tests of WriteWholeFile and WholeFileWriter: what is replaced, what is written through, and
// failures that leave the old file whole and nothing behind.
#include "base/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_host.h"

namespace wirerev {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

ino_t Inode(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t Mode(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(WholeFileTest, ARegularFileIsReplacedWholeAndASymlinkLeadsToItsTarget) {
  const std::string dir = TempDir();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  std::string error;

  // A new file: ordinary permissions, nothing else left in the folder.
  ASSERT_TRUE(WriteWholeFile(dir + "/new.svg", "picture", error)) << error;
  EXPECT_EQ(ReadFile(dir + "/new.svg"), "picture");
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"new.svg", "sub"}));

  // An existing file keeps its permission bits.
  const std::string old = WriteFile(dir, "old.svg", "old");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeFile(old, "fresh", error)) << error;
  EXPECT_EQ(ReadFile(old), "fresh");
  EXPECT_EQ(Mode(old) & 07777, 0640u);

  // Symlinks, relative and absolute, chained and dangling: the link stays, its target changes,
  // in the target's folder.
  const std::string target = WriteFile(dir + "/sub", "target.svg", "old");
  ASSERT_EQ(symlink("sub/target.svg", (dir + "/rel.svg").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/rel.svg").c_str(), (dir + "/chain.svg").c_str()), 0);
  ASSERT_EQ(symlink("sub/later.svg", (dir + "/dangling.svg").c_str()), 0);
  struct Case {
    const char* link;
    const char* wrote;
  };
  const Case cases[] = {
      {"/rel.svg", "sub/target.svg"},
      {"/chain.svg", "sub/target.svg"},
      {"/dangling.svg", "sub/later.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string text = std::string("through ") + c.link;
    ASSERT_TRUE(WriteWholeFile(dir + c.link, text, error)) << error;
    EXPECT_TRUE(S_ISLNK(Mode(dir + c.link)));
    EXPECT_EQ(ReadFile(dir + "/" + c.wrote), text);
  }
  EXPECT_EQ(FileNames(dir + "/sub"), (std::vector<std::string>{"later.svg", "target.svg"}));

  // A loop of links and a folder are refused by name.
  ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
  EXPECT_FALSE(WriteWholeFile(dir + "/loop1", "x", error));
  EXPECT_EQ(error, dir + "/loop1: cannot write it: " + std::strerror(ELOOP));
  EXPECT_FALSE(WriteWholeFile(dir + "/sub", "x", error));
  EXPECT_EQ(error, dir + "/sub: cannot write it: " + std::strerror(EISDIR));
}

TEST(WholeFileTest, DevicesAndFifosAreWrittenThroughNeverReplaced) {
  const std::string dir = TempDir();
  std::string error;
  // A FIFO: read on the other side while it is written.
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadFile(fifo); });
  EXPECT_TRUE(WriteWholeFile(fifo, "through the pipe", error)) << error;
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  EXPECT_TRUE(S_ISFIFO(Mode(fifo)));

  EXPECT_TRUE(WriteWholeFile("/dev/null", "gone", error)) << error;
  EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  // Nodes of our own, so the system's are never at stake: /dev/null's and /dev/full's numbers,
  // and a link to the full one.
  const std::string null = dir + "/null";
  const std::string full = dir + "/full";
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(symlink("full", (dir + "/to-full").c_str()), 0);
  EXPECT_TRUE(WriteWholeFile(null, "gone", error)) << error;
  for (const std::string& name : {full, dir + "/to-full"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WriteWholeFile(name, "no room", error));
    EXPECT_EQ(error, name + ": cannot write it: " + std::strerror(ENOSPC));
  }
  EXPECT_TRUE(S_ISCHR(Mode(null)));
  EXPECT_TRUE(S_ISCHR(Mode(full)));
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"full", "null", "pipe", "to-full"}));
}

// In a child: standard output on `out`, a file size limit of `limit` bytes (SIGXFSZ ignored, so a
// write past it fails with EFBIG), then WriteWholeFile(path, text). The child's exit status is 0
// after a success, 1 after a failure, with the error written to the file `errorPath`.
int WriteInChild(const std::string& path, const std::string& text, const std::string& out,
                 rlim_t limit, const std::string& errorPath) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(2);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(2);
    std::string error;
    const bool ok = WriteWholeFile(path, text, error);
    const int e = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (e >= 0 && write(e, error.data(), error.size()) < 0) _exit(2);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WholeFileTest, AFailedWriteLeavesTheOldFileWholeAndNothingBehind) {
  const std::string dir = TempDir();
  const std::string old = WriteFile(dir, "part.svg", "old picture");
  const ino_t before = Inode(old);
  const std::string big(4096, 'x');
  EXPECT_EQ(WriteInChild(old, big, dir + "/out", 1000, dir + "/error"), 1);
  EXPECT_EQ(ReadFile(dir + "/error"), old + ": cannot write it: " + std::strerror(EFBIG));
  EXPECT_EQ(ReadFile(old), "old picture");
  EXPECT_EQ(Inode(old), before);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"error", "out", "part.svg"}));
}

// A text written in pieces, many buffers long: the file holds it all, in order, once committed,
// and not before; a writer given up before its commit leaves the old file as it was.
TEST(WholeFileTest, AWriterInPiecesReplacesTheFileOnlyWhenCommitted) {
  const std::string dir = TempDir();
  const std::string old = WriteFile(dir, "part.dxf", "old drawing");
  std::string whole;
  {
    WholeFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(old, error)) << error;
    for (int i = 0; i < 30000; ++i) {
      // Pieces of every size, one of them far larger than the buffer.
      const std::string piece =
          i == 777 ? std::string(200000, 'y') : std::to_string(i) + std::string(i % 13, '.') + "\n";
      EXPECT_TRUE(writer.Write(piece));
      whole += piece;
    }
    EXPECT_EQ(ReadFile(old), "old drawing");
    EXPECT_EQ(FileNames(dir).size(), 2u) << "the temporary file beside it";
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  EXPECT_EQ(ReadFile(old), whole);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"part.dxf"});
  {
    WholeFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(old, error)) << error;
    writer.Write(std::string(100000, 'z'));
  }
  EXPECT_EQ(ReadFile(old), whole);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"part.dxf"});
}

TEST(WholeFileTest, DashAndDevStdoutAreTheStandardOutput) {
  const std::string dir = TempDir();
  struct Case {
    const char* name;
    const char* failure;  // the name in the error when standard output is full
  };
  const Case cases[] = {{"-", "standard output"}, {"/dev/stdout", "/dev/stdout"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(NamesStandardOutput(c.name));
    // Standard output on a regular file: written through it, never renamed over it.
    const std::string out = dir + "/out";
    EXPECT_EQ(WriteInChild(c.name, "picture", out, RLIM_INFINITY, dir + "/error"), 0)
        << ReadFile(dir + "/error");
    EXPECT_EQ(ReadFile(out), "picture");
    EXPECT_EQ(WriteInChild(c.name, std::string(4096, 'x'), out, 100, dir + "/error"), 1);
    EXPECT_EQ(ReadFile(dir + "/error"),
              std::string(c.failure) + ": cannot write it: " + std::strerror(EFBIG));
  }
  EXPECT_FALSE(NamesStandardOutput("./-"));
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"error", "out"}));
}

}  // namespace
}  // namespace wirerev
