// The outside decoders (unzip, nomarch) run in a private staging folder inside the
// target: same file system, a dot-name DOS does not see, removed with everything in it
// afterwards. What they print is captured, never shown raw.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "safe_writer.h"

namespace extractor {

class StagingFolder {
 public:
  // Makes the folder in the current folder (the target); valid() is false when that
  // failed, with errno set.
  StagingFolder();
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

 private:
  std::string name_;
  Fd fd_;
};

struct ToolRun {
  bool started = false;
  int status = -1;     // the exit status; 128 + the signal for a signal
  std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] looked up in PATH) in the folder folder_fd, with standard input
// from /dev/null, the C locale and its output captured.
ToolRun RunTool(std::span<const std::string> argv, int folder_fd);

// The line of a tool's output that says what went wrong: the first line holding one of
// the words in clues, else the last non-empty line; control characters made printable.
std::string ErrorLine(const std::string& output, std::span<const char* const> clues);

}  // namespace extractor
