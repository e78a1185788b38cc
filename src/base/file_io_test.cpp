// The counted I/O calls: the call at failAt fails as its standard call reports a failure, a read
// or write leaves its stream in error and a position call does not, a failing close still closes,
// and every other call does its work.
#include "base/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/test_host.h"

namespace wirerev {
namespace {

// A file holding "abc\ndef\n", open for reading and writing.
class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = test::WriteFile(test::TempDir(), "f.txt", "abc\ndef\n");
    // "r+" allows reading and writing and keeps the contents, which "w+" would empty.
    file_ = std::fopen(path_.c_str(), "r+");
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    // A test that closes the stream itself sets file_ to null, since closing it a second time here
    // would be undefined.
    if (file_ != nullptr) std::fclose(file_);
    // gIoFailure is global: a call number left set would make some I/O call of a later test fail.
    FailIoAt(0);
  }
  std::string path_;
  std::FILE* file_ = nullptr;
};

TEST_F(FileIoTest, TheCallAtFailAtFailsAsItsStandardCallWould) {
  struct Case {
    const char* call;
    std::function<bool(std::FILE*)> fails;  // true when the call reported its failure
    bool leavesError;                       // the stream counts as in error afterwards
  };
  // The buffer and the position outlive the table because the cases capture them by reference.
  char buffer[16];
  std::fpos_t position{};
  const Case cases[] = {
      {"IoRead", [&](std::FILE* f) { return IoRead(buffer, 1, 3, f) == 0; }, true},
      {"IoWrite", [](std::FILE* f) { return IoWrite("xyz", 1, 3, f) == 0; }, true},
      {"IoGetc", [](std::FILE* f) { return IoGetc(f) == EOF; }, true},
      {"IoPutc", [](std::FILE* f) { return IoPutc('x', f) == EOF; }, true},
      {"IoPuts", [](std::FILE* f) { return IoPuts("xyz", f) == EOF; }, true},
      {"IoGets", [&](std::FILE* f) { return IoGets(buffer, sizeof buffer, f) == nullptr; }, true},
      {"IoReadLine",
       [&](std::FILE* f) { return !IoReadLine(buffer, sizeof buffer, f) && buffer[0] == '\0'; },
       true},
      {"IoFlush", [](std::FILE* f) { return IoFlush(f) == EOF; }, true},
      {"IoSeek", [](std::FILE* f) { return IoSeek(f, 2, SEEK_SET) != 0; }, false},
      {"IoTell", [](std::FILE* f) { return IoTell(f) < 0; }, false},
      {"IoGetPos", [&](std::FILE* f) { return IoGetPos(f, &position) != 0; }, false},
      {"IoSetPos", [&](std::FILE* f) { return IoSetPos(f, &position) != 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::fclose(file_);
    file_ = std::fopen(path_.c_str(), "r+");
    ASSERT_NE(file_, nullptr);
    // Gives IoSetPos a valid position to restore. The standard call is used, so it does not count.
    ASSERT_EQ(std::fgetpos(file_, &position), 0);
    std::strcpy(buffer, "unchanged");
    // Also forgets the stream that failed in the previous case; the reopened file may have the
    // same address and would otherwise count as failed from the start.
    FailIoAt(2);
    EXPECT_FALSE(c.fails(file_)) << "the first call works";
    EXPECT_FALSE(IoFailed(file_));
    // For IoReadLine the buffer still holds "abc" from the first call, so the case passes only if
    // the failing call empties it.
    EXPECT_TRUE(c.fails(file_)) << "the second call fails";
    EXPECT_EQ(IoFailed(file_), c.leavesError);
    EXPECT_EQ(gIoFailure.calls, 2);
  }
}

TEST_F(FileIoTest, AFailingOpenOpensNothingAndSaysWhy) {
  FailIoAt(1);
  // Cleared first, so that the EIO checked below can only come from the failing open.
  errno = 0;
  EXPECT_EQ(IoOpen(path_.c_str(), "r"), nullptr);
  EXPECT_EQ(errno, EIO);
  // This is call 2, already past failAt, which is compared for equality, so it goes through to
  // std::fopen.
  std::FILE* again = IoOpen(path_.c_str(), "r");
  ASSERT_NE(again, nullptr) << "only the one call fails";
  EXPECT_EQ(IoClose(again), 0);
}

TEST_F(FileIoTest, AFailingCloseStillClosesAndItsStreamStartsAfresh) {
  // Counted while file_ is open, so a real close must leave exactly one fewer.
  const int descriptors = test::OpenDescriptors();
  FailIoAt(1);
  EXPECT_EQ(IoGetc(file_), EOF);
  ASSERT_TRUE(IoFailed(file_));
  // Set directly, because FailIoAt would also reset the count and forget the failed stream, which
  // the close has to clear. The read was call 1, so the close is call 2.
  gIoFailure.failAt = 2;  // and the close after it
  EXPECT_EQ(IoClose(file_), EOF);
  file_ = nullptr;
  EXPECT_EQ(test::OpenDescriptors(), descriptors - 1) << "closed although the close failed";
  EXPECT_EQ(gIoFailure.failed, nullptr) << "a stream opened at the same address has no failure";
}

TEST_F(FileIoTest, WithoutAFailureTheCallsDoTheirWork) {
  // The count is raised before it is compared, so it starts at 1 and never meets 0.
  FailIoAt(0);
  char line[16];
  ASSERT_TRUE(IoReadLine(line, sizeof line, file_));
  EXPECT_STREQ(line, "abc");
  // The line's newline was consumed though not stored: "abc\n" is 4 bytes.
  EXPECT_EQ(IoTell(file_), 4);
  EXPECT_EQ(IoGetc(file_), 'd');
  // On a stream open for both, a write may not directly follow a read; the seek between them is
  // required, and it also makes the write append.
  ASSERT_EQ(IoSeek(file_, 0, SEEK_END), 0);
  EXPECT_EQ(IoWrite("gh", 1, 2, file_), 2u);
  EXPECT_NE(IoPuts("i", file_), EOF);
  EXPECT_EQ(IoPutc('\n', file_), '\n');
  EXPECT_EQ(IoFlush(file_), 0);
  ASSERT_EQ(IoSeek(file_, 4, SEEK_SET), 0);
  // Zero-filled, since IoRead adds no terminator and the comparison below needs one after the 8
  // bytes.
  char piece[16] = {};
  EXPECT_EQ(IoRead(piece, 1, 8, file_), 8u);
  EXPECT_STREQ(piece, "def\nghi\n");
  EXPECT_FALSE(IoFailed(file_));
  EXPECT_EQ(IoClose(file_), 0);
  file_ = nullptr;
  // Ten calls up to the last read, and the close. IoFailed is not counted.
  EXPECT_EQ(gIoFailure.calls, 11);
}

}  // namespace
}  // namespace wirerev
