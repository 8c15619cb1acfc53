// One run of the extractor: the command line read, the archive extracted into the
// current folder (or listed, tested, or its extraction tried), the lines for standard
// output, the notes and the failure for standard error.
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
  // Lines for standard output: l, t and d's, one for each member.
  std::vector<std::string> lines;
};

// argv[0] chooses the archiver the extractor stands for.
RunResult Extract(std::span<const std::string> argv);

}  // namespace extractor
