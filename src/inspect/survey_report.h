// A survey of a disk set as text for a reader (UTF-8, a disk to a paragraph) and as one
// JSON document for scripts (the shape the README gives).
#pragma once

#include <string>

#include "inspect/set_survey.h"

// The listing of survey: each disk, its directories (recorded path, target, archive,
// parts and the disks that hold them, size), then the missing disk numbers, the
// problems and the totals.
std::string SurveyText(const SetSurvey& survey);

// The same as one JSON object: {"disks": [...], "missing_disks": [...], "problems":
// [...], "totals": {...}}.
std::string SurveyJson(const SetSurvey& survey);

// s as a JSON string, quotes included; s is UTF-8.
std::string JsonString(const std::string& s);
