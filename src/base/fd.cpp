/*
 * Wraps POSIX calls for writing, making folders and listing them. WriteAll and MakeFolders return
 * 0 or an errno value, while FolderEntries gives an empty list when it cannot open the listing.
 */
#include "base/fd.h"

#include <fcntl.h>
#include <sys/stat.h>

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

int MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty() || ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  // Trailing slashes are skipped first: "/x/y/" is cut at 2, which leaves the parent "/x".
  const size_t cut = folder.find_last_of('/', folder.find_last_not_of('/'));
  if (cut == std::string::npos || cut == 0) return ENOENT;
  if (const int error = MakeFolders(folder.substr(0, cut), mode); error != 0) return error;
  // EEXIST counts as success here too, since another process may have made the folder meanwhile.
  return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST ? 0 : errno;
}

std::vector<std::string> FolderEntries(int folder_fd) {
  std::vector<std::string> names;
  // fdopendir takes over its descriptor, so it gets a duplicate and folder_fd stays the caller's.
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
