// Writes members into the target folder (the current folder) so that nothing but
// regular files and folders is made, and only inside it: every path is walked from the
// target with openat and O_NOFOLLOW, an existing symbolic link is never followed, a
// file is written under a fresh temporary name and renamed into place only when whole,
// and modes come from the umask alone. A file already in the target is the user's: one
// with other contents is kept (and named) unless overwriting was asked for.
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
  // Sets the modification time (when not 0) and puts the file in place (see
  // TargetFolder::MoveIn for a file already there).
  Result Commit(std::time_t mtime);

 private:
  friend class TargetFolder;
  TargetFolder* target_ = nullptr;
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
  // folder it writes a file into (RemoveLeftovers), the first time it does. overwrite:
  // a file of other contents already at a member's path is replaced, not kept.
  explicit TargetFolder(bool overwrite = false);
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
  // What stands at path already: nothing, or a regular file of the same contents (left
  // as it is), is fine; a folder is refused; anything else (a file of other contents, a
  // symbolic link, a special file) is kept as it is and its path added to kept_files(),
  // or with overwrite replaced (the entry itself, never what a link points to), a
  // regular file's permission bits going to the file that replaces it.
  Result MoveIn(int staging_fd, const std::string& name, std::span<const std::string> path, std::time_t mtime = 0);

  // The members' paths ('/' between components) where something else was kept, in
  // the order they came.
  const std::vector<std::string>& kept_files() const { return kept_files_; }

 private:
  friend class PendingFile;
  Result OpenFolder(std::span<const std::string> path, Fd& folder);
  void RemoveLeftoversOnce(int folder_fd);
  // Puts the file from_name of from_folder (open as from_fd) in place as to_name of
  // to_folder, as MoveIn says; put tells whether it was moved there.
  Result PutInPlace(int from_folder, const std::string& from_name, int from_fd, int to_folder,
                    const std::string& to_name, const std::string& shown, bool& put);
  Fd root_;
  bool overwrite_ = false;
  std::vector<std::pair<dev_t, ino_t>> swept_;
  std::vector<std::string> kept_files_;
  int error_ = 0;
};

// A DOS date and time (local time, as DOS keeps it) as a host time; 0 for none.
std::time_t DosTimeToHost(unsigned date, unsigned time);

// A path in the target for messages: its components with '/' between them.
std::string Shown(std::span<const std::string> path);
// What stands at name in folder where a folder or file should be, for a refusal: "is
// a symbolic link in the target", "is a folder in the target", ...
std::string InTheWay(int folder, const std::string& name);

// The reason for errno as a text ("No space left on device").
std::string ErrnoText(int error);

// What could not be written and why: "what: " and the text of error, the errno of the
// call that failed.
Result WriteFailed(std::string_view what, int error);

}  // namespace extractor
