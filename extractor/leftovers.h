// What a run leaves when it is interrupted: its temporary files, its staging folder
// and an outside decoder still running. A signal that ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE) removes them first and then ends it by the same signal;
// what SIGKILL leaves, the next run in the folder removes. The names carry the PID of
// the run that made them: ".miraloft-PID-N.tmp" and ".miraloft-staging-PID-XXXXXX".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"

namespace extractor {

using host::FolderEntries;

// Handles the four signals for the program (its main alone: a library chains nothing
// it does not own); one that was ignored when the program started stays ignored.
void RemoveLeftoversOnSignals();

// Removes from folder_fd the temporary files and staging folders, owned by this user,
// of runs whose process no longer exists on this host.
void RemoveLeftovers(int folder_fd);

// Removes what folder_fd holds, never following a link: folders are emptied in turn.
void RemoveContents(int folder_fd);

// The names a signal removes, while they exist. Each Kept... holds its entry until it
// is destroyed; the descriptors it is given must outlive it.

// A temporary file: name in folder_fd.
class KeptTemporary {
 public:
  KeptTemporary() = default;
  KeptTemporary(int folder_fd, std::string_view name);
  ~KeptTemporary() { Forget(); }
  KeptTemporary(KeptTemporary&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  KeptTemporary& operator=(KeptTemporary&& other) noexcept;
  KeptTemporary(const KeptTemporary&) = delete;
  KeptTemporary& operator=(const KeptTemporary&) = delete;
  void Forget();

 private:
  int slot_ = -1;  // in a fixed table; -1 when none (a full table keeps nothing)
};

// The staging folder: name in parent_fd, open as fd, holding copy_name and the staged
// names of members F0000001 to the count-th.
class KeptStaging {
 public:
  KeptStaging(int parent_fd, std::string_view name, int fd);
  ~KeptStaging();
  KeptStaging(const KeptStaging&) = delete;
  KeptStaging& operator=(const KeptStaging&) = delete;
  void Holds(std::string_view copy_name, size_t count);
};

// An outside decoder's process, ended (SIGKILL) and waited for by a signal.
void KeepDecoder(pid_t pid);
void ForgetDecoder();

// The staging folder's name for this process: ".miraloft-staging-PID-" and suffix.
std::string StagingName(std::string_view suffix);
// The name of a temporary file of this process: ".miraloft-PID-N.tmp".
std::string TemporaryName(unsigned n);

}  // namespace extractor
