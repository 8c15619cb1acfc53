/*
 * Loops over pread, which leaves the descriptor's file position alone, resuming after short reads
 * and interrupted calls until the whole length is in.
 */
#include "archive_file.h"

#include <unistd.h>

#include <cerrno>

namespace extractor {

bool ReadAt(int fd, std::string& buf, size_t length, uint64_t offset) {
  buf.resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, buf.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace extractor
