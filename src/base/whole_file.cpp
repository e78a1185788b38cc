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

bool WriteToDescriptor(int fd, const std::string& name, std::string_view text, std::string& error) {
  std::fflush(nullptr);  // what the process wrote to it through stdio goes first
  const int failure = WriteAll(fd, text);
  return failure == 0 ? true : Fail(name, failure, error);
}

// Opens an existing file that is not a regular one (a device, a FIFO, a descriptor's name) and
// writes to it.
bool WriteDirectly(const std::string& path, std::string_view text, const std::string& name,
                   std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(name, errno, error);
  int failure = WriteAll(fd, text);
  if (close(fd) != 0 && failure == 0) failure = errno;
  return failure == 0 ? true : Fail(name, failure, error);
}

// A temporary file in the folder of `target`, renamed over it once complete.
bool ReplaceRegular(const std::string& target, const struct stat* existing, std::string_view text,
                    const std::string& name, std::string& error) {
  std::string temporary = FolderOf(target) + "/.";
  const size_t slash = target.rfind('/');
  temporary += slash == std::string::npos ? target : target.substr(slash + 1);
  temporary += ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return Fail(name, errno, error);
  int failure = 0;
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
  if (fchmod(fd, mode) != 0) failure = errno;
  if (failure == 0) failure = WriteAll(fd, text);
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure == 0) return true;
  std::remove(temporary.c_str());
  return Fail(name, failure, error);
}

bool IsDescriptorName(const std::string& path) {
  return path.starts_with("/dev/fd/") || path.starts_with("/proc/");
}

}  // namespace

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || path == "/dev/stdout";
}

bool WriteWholeFile(const std::string& path, std::string_view text, std::string& error) {
  if (NamesStandardOutput(path)) {
    return WriteToDescriptor(STDOUT_FILENO, path == "-" ? "standard output" : path, text, error);
  }
  if (path == "/dev/stderr") return WriteToDescriptor(STDERR_FILENO, path, text, error);
  if (path.empty()) return Fail(path, ENOENT, error);

  std::string target = path;
  for (int links = 0;; ++links) {
    // A descriptor's name leads to whatever the descriptor holds (a pipe, a terminal, a file
    // another program has open): written through, never replaced.
    if (IsDescriptorName(target)) return WriteDirectly(target, text, path, error);
    struct stat info = {};
    if (lstat(target.c_str(), &info) != 0) {
      if (errno != ENOENT) return Fail(path, errno, error);
      return ReplaceRegular(target, nullptr, text, path, error);
    }
    if (S_ISREG(info.st_mode)) return ReplaceRegular(target, &info, text, path, error);
    if (!S_ISLNK(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) return Fail(path, EISDIR, error);
      return WriteDirectly(target, text, path, error);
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

}  // namespace wirerev
