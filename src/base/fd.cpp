#include "base/fd.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace host {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: it would never end
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::vector<std::string> FolderEntries(int folder_fd) {
  std::vector<std::string> names;
  const int listing = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  DirPtr d(::fdopendir(listing));
  if (!d) {
    ::close(listing);
    return names;
  }
  ::rewinddir(d.get());  // the offset is shared with folder_fd's
  while (const dirent* e = ::readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  return names;
}

}  // namespace host
