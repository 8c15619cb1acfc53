// The archivers' own look into an archive of a disk set, writing nothing: its members
// listed (l), tested (t), or what an extraction into a folder would do with each (d),
// one line of tab-separated fields per member.
#pragma once

#include <string>
#include <vector>

#include "base/failure.h"
#include "inspect/set_survey.h"

struct ArchiveCommandRun {
  int Status = -1;                              // the archiver's exit status; -1: it did not run
  std::vector<std::vector<std::string>> Lines;  // its lines of output, split at tabs (UTF-8)
};

// Runs the archiver of directory's archive (chosen by its extension, else by the
// options) with command (l, t or d) on it: a whole archive as it lies on its disk, a
// split one joined first from its parts into the private folder (and removed after).
// In folder (a DOS path), or in the private folder when it is null. A failure when the
// archive could not be had or the archiver not run.
host::Failure RunArchiveCommand(const SurveyDirectory& directory, const SetSurvey& survey, char command,
                                const char* folder, ArchiveCommandRun& run);
