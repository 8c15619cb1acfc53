// What an extraction ends with: a status and, for a failure, the reason.
#pragma once

#include <string>

namespace extractor {

// The exit statuses, as the extractor's README documents them.
enum Status : int {
  kOk = 0,
  kUsage = 1,        // no archive, an unsupported command, not a plain file
  kDamaged = 2,      // not an archive of the kind, a bad CRC, cut short, a member the
                     // decoder cannot read, or the outside decoder failing
  kRefused = 3,      // a member that is not a file or folder, or a path in the target
                     // that is not a folder (a symbolic link, say)
  kWriteFailed = 4,  // the target could not be written (a full disk, no permission)
  kKept = 5,         // done, but files of other contents already in the target were
                     // kept in place of members, each named (no failure: a run's end)
};

struct Result {
  Status status = kOk;
  std::string reason;  // UTF-8, empty for kOk

  bool ok() const { return status == kOk; }
};

inline Result Fail(Status status, std::string reason) { return {status, std::move(reason)}; }

}  // namespace extractor
