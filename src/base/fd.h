// Host resources held by a scope: a file descriptor, an open directory.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Writes all of bytes to fd, going on after an interruption and a short write. 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Makes folder and those of its parents that are missing (mode, less the umask), as
// mkdir -p does; the whole path is tried first, so that a folder that is there takes
// one call. 0 (also when it is there already), or the errno of the step that failed.
int MakeFolders(const std::string& folder, mode_t mode);

// The names in the folder folder_fd but "." and "..", listed through a descriptor of
// its own (folder_fd's offset is left alone).
std::vector<std::string> FolderEntries(int folder_fd);

}  // namespace host
