// Writes members into the target folder (the current folder) so that nothing but
// regular files and folders is made, and only inside it: every path is walked from the
// target with openat and O_NOFOLLOW, an existing symbolic link is never followed, a
// file is written under a fresh temporary name and renamed into place only when whole,
// and modes come from the umask alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "failure.h"
#include "leftovers.h"

namespace extractor {

using host::Fd;
using host::WriteAll;

class TargetFolder;

// A member being written: a temporary file in its folder that becomes the member on
// Commit and is removed if it never does.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(PendingFile&&) = default;
  PendingFile& operator=(PendingFile&&) = default;

  Result Write(std::span<const unsigned char> data);
  // Sets the modification time (when not 0) and puts the file in place.
  Result Commit(std::time_t mtime);

 private:
  friend class TargetFolder;
  Fd folder_;
  Fd file_;
  std::string temp_;
  std::string final_;
  std::string shown_;   // the member's path for messages
  KeptTemporary kept_;  // after folder_: forgotten before the folder is closed
};

class TargetFolder {
 public:
  // The current folder. Leftovers of runs that were killed are removed from each
  // folder it writes a file into (RemoveLeftovers), the first time it does.
  TargetFolder();
  bool valid() const { return static_cast<bool>(root_); }
  int error() const { return error_; }  // why it could not be opened (errno)
  int fd() const { return root_.get(); }

  // kWriteFailed ("not enough space") when the target's file system has less than
  // bytes free (as this user may use them); fine when it does not say.
  Result HasRoomFor(uint64_t bytes) const;
  // Makes the folders of path, one component after another.
  Result MakeFolders(std::span<const std::string> path);
  // Starts writing the file at path (its folders made as needed).
  Result CreateFile(std::span<const std::string> path, PendingFile& file);
  // Moves the regular file name of the folder staging_fd to path, with a mode from the
  // umask (and mtime, when not 0); anything that is not a regular file is refused.
  Result MoveIn(int staging_fd, const std::string& name, std::span<const std::string> path, std::time_t mtime = 0);

 private:
  Result OpenFolder(std::span<const std::string> path, Fd& folder);
  void RemoveLeftoversOnce(int folder_fd);
  Fd root_;
  std::vector<std::pair<dev_t, ino_t>> swept_;
  int error_ = 0;
};

// A DOS date and time (local time, as DOS keeps it) as a host time; 0 for none.
std::time_t DosTimeToHost(unsigned date, unsigned time);

// The reason for errno as a text ("No space left on device").
std::string ErrnoText(int error);

// What could not be written and why: "what: " and the text of error, the errno of the
// call that failed.
Result WriteFailed(std::string_view what, int error);

}  // namespace extractor
