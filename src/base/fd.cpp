#include "base/fd.h"

#include <cerrno>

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

}  // namespace host
