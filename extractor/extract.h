// One run of the extractor: the command line read, the archive extracted into the
// current folder, the notes and the failure written to standard error.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "failure.h"

namespace extractor {

struct RunResult {
  Status status = kOk;
  // Lines for standard error, each "NAME: ...", UTF-8 without control characters; for
  // a failure the last one says why.
  std::vector<std::string> messages;
};

// argv[0] chooses the archiver the extractor stands for.
RunResult Extract(std::span<const std::string> argv);

}  // namespace extractor
