// Looking before a restore, without a terminal and writing nothing: the listing of the
// disk set in the source drives (--list), with the members of each archive (--members),
// as text or JSON (--json).
#pragma once

enum class InspectMode { kNone, kList, kTest, kDryRun };

struct InspectRequest {
  InspectMode Mode = InspectMode::kNone;
  bool Json = false;     // one JSON document in place of the text
  bool Members = false;  // each archive's members too (--list)
};

// Runs the inspection the request names over the source drives and the restore drive
// of the options, its report on standard output. Returns the exit status: 0 when all is
// well, 2 when something is missing or damaged, 1 when the report could not be written.
int RunInspection(const InspectRequest& request);
