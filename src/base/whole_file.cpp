// A whole text to a file: temporary file and rename for a regular file, direct writes otherwise.
#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wirerev {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of symlinks

// Writes all of `text` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

bool Fail(const std::string& name, int failure, std::string& error) {
  error = name + ": cannot write it: " + std::strerror(failure);
  return false;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDescriptorName(const std::string& path) {
  return path.starts_with("/dev/fd/") || path.starts_with("/proc/");
}

}  // namespace

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || path == "/dev/stdout";
}

bool WriteWholeFile(const std::string& path, std::string_view text, std::string& error) {
  WholeFileWriter writer;
  if (!writer.Open(path, error)) return false;
  writer.Write(text);
  return writer.Commit(error);
}

WholeFileWriter::~WholeFileWriter() {
  Abandon();
}

void WholeFileWriter::Abandon() {
  if (ownsFd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  buffer_.clear();
}

bool WholeFileWriter::Open(const std::string& path, std::string& error) {
  Abandon();
  name_ = path;
  failure_ = 0;
  const auto opened = [&](int fd, bool owned) {
    if (fd < 0) return Fail(path, errno, error);
    fd_ = fd;
    ownsFd_ = owned;
    return true;
  };
  if (NamesStandardOutput(path) || path == "/dev/stderr") {
    if (path == "-") name_ = "standard output";
    std::fflush(nullptr);  // what the process wrote to it through stdio goes first
    return opened(path == "/dev/stderr" ? STDERR_FILENO : STDOUT_FILENO, false);
  }
  if (path.empty()) return Fail(path, ENOENT, error);

  // Opens an existing file that is not a regular one (a device, a FIFO, a descriptor's name),
  // to be written directly.
  const auto direct = [&](const std::string& target) {
    return opened(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY), true);
  };
  // A temporary file in the folder of `target`, renamed over it once complete.
  const auto replace = [&](const std::string& target, const struct stat* existing) {
    std::string temporary = FolderOf(target) + "/.";
    const size_t slash = target.rfind('/');
    temporary += slash == std::string::npos ? target : target.substr(slash + 1);
    temporary += ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return Fail(path, errno, error);
    // mkstemp makes the file private; the file keeps its old permissions, a new one gets the
    // ordinary ones.
    mode_t mode = 0;
    if (existing != nullptr) {
      mode = existing->st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fd_ = fd;
    ownsFd_ = true;
    temporary_ = temporary;
    target_ = target;
    if (fchmod(fd, mode) != 0) {
      const int failure = errno;
      Abandon();
      return Fail(path, failure, error);
    }
    return true;
  };

  std::string target = path;
  for (int links = 0;; ++links) {
    // A descriptor's name leads to whatever the descriptor holds (a pipe, a terminal, a file
    // another program has open): written through, never replaced.
    if (IsDescriptorName(target)) return direct(target);
    struct stat info = {};
    if (lstat(target.c_str(), &info) != 0) {
      if (errno != ENOENT) return Fail(path, errno, error);
      return replace(target, nullptr);
    }
    if (S_ISREG(info.st_mode)) return replace(target, &info);
    if (!S_ISLNK(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) return Fail(path, EISDIR, error);
      return direct(target);
    }
    if (links == kMaxLinks) return Fail(path, ELOOP, error);
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return Fail(path, errno, error);
    if (static_cast<size_t>(n) >= link.size()) return Fail(path, ENAMETOOLONG, error);
    link.resize(static_cast<size_t>(n));
    target = link.starts_with('/') ? link : FolderOf(target) + "/" + link;
  }
}

bool WholeFileWriter::Drain() {
  if (failure_ == 0 && fd_ >= 0) failure_ = WriteAll(fd_, buffer_);
  buffer_.clear();
  return failure_ == 0;
}

bool WholeFileWriter::Write(std::string_view text) {
  constexpr size_t kBuffer = 65536;
  if (failure_ != 0) return false;
  if (buffer_.size() + text.size() <= kBuffer) {
    buffer_ += text;
    return true;
  }
  if (!Drain()) return false;
  if (text.size() >= kBuffer) {
    failure_ = WriteAll(fd_, text);
    return failure_ == 0;
  }
  buffer_ += text;
  return true;
}

bool WholeFileWriter::Commit(std::string& error) {
  Drain();
  if (ownsFd_ && fd_ >= 0 && close(fd_) != 0 && failure_ == 0) failure_ = errno;
  fd_ = -1;
  ownsFd_ = false;
  if (failure_ == 0 && !temporary_.empty() &&
      std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failure_ = errno;
  }
  if (failure_ == 0) {
    temporary_.clear();
    return true;
  }
  Abandon();
  return Fail(name_, failure_, error);
}

}  // namespace wirerev
