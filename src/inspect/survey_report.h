// A survey of a disk set as text for a reader (UTF-8, a disk to a paragraph) and as one
// JSON document for scripts (the shape the README gives).
#pragma once

#include <string>

#include "inspect/set_survey.h"

// What a report shows of each directory beside its archive and parts.
enum class ReportKind {
  kListing,  // nothing more
  kMembers,  // the members as listed: size, date, method, path
  kTest,     // OK or FAILED, and each member that failed
  kDryRun,   // the folders a restore would make and what it would do with each member
};

// The report of survey: each disk, its directories (recorded path, target, archive,
// parts and the disks that hold them, size, and what kind adds), then the missing disk
// numbers, the problems and the totals.
std::string SurveyText(const SetSurvey& survey, ReportKind kind = ReportKind::kListing);

// The same as one JSON object: {"mode": ..., "disks": [...], "missing_disks": [...],
// "problems": [...], "totals": {...}}.
std::string SurveyJson(const SetSurvey& survey, ReportKind kind = ReportKind::kListing);

// s as a JSON string, quotes included; s is UTF-8.
std::string JsonString(const std::string& s);
