#include "inspect/inspection.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/program_state.h"
#include "console/stdout.h"
#include "dos/dos_path.h"
#include "inspect/archive_commands.h"
#include "inspect/set_survey.h"
#include "inspect/survey_report.h"
#include "restore/directory_restore.h"
#include "text/sjis.h"

namespace {

constexpr int kAllWell = 0;
constexpr int kSomethingWrong = 2;
constexpr int kReportLost = 1;

int Report(const std::string& utf8, bool json, int status) {
  if (host::WriteReport(utf8, json)) return status;
  std::perror("miraloft: the report could not be written to standard output");
  return kReportLost;
}

// The field at i of a line, empty when the line has none.
const std::string& Field(const std::vector<std::string>& line, size_t i) {
  static const std::string kNone;
  return i < line.size() ? line[i] : kNone;
}

// Reads the archiver's lines of command into the directory's members.
void TakeMembers(char command, const ArchiveCommandRun& run, SurveyDirectory& dir) {
  for (const std::vector<std::string>& line : run.Lines) {
    SurveyMember m;
    if (command == 'l') {
      m.Size = std::strtoull(Field(line, 0).c_str(), nullptr, 10);
      m.Date = Field(line, 1);
      m.Method = Field(line, 2);
      m.Path = Field(line, 3);
    } else {
      m.Action = Field(line, 0);
      m.Path = Field(line, 1);
      m.Reason = Field(line, 2);
    }
    if (!m.Path.empty()) dir.Members.push_back(std::move(m));
  }
}

// Asks the archiver of dir with command (in folder, null for the private folder).
void AskArchiver(const SetSurvey& survey, char command, const char* folder, SurveyDirectory& dir) {
  if (!dir.Problem.empty()) return;
  ArchiveCommandRun run;
  if (host::Failure failure = RunArchiveCommand(dir, survey, command, folder, run); failure.failed()) {
    dir.MembersProblem = failure.Reason();
    return;
  }
  TakeMembers(command, run, dir);
  if (run.Status != 0) {
    dir.MembersProblem = "the archiver ended with status " + std::to_string(run.Status);
  }
}

// For a dry run: the host folder of dir's target and the folders a restore would make,
// from the target's own down to those its members need.
void PlanFolders(SurveyDirectory& dir) {
  const std::string target(TargetDirectory(dir.Target));
  std::string made_below;  // the host path of the first folder that is missing
  std::string missing;     // the components after it, '/' between
  size_t start = dos::HasDriveLetter(target.c_str()) ? 3 : 1;
  for (size_t end = start; end <= target.size(); ++end) {
    if (end < target.size() && target[end] != '\\') {
      end += sjis::CharacterLength(target, end) - 1;
      continue;
    }
    const std::string prefix = target.substr(0, end);
    dos::ResolvedPath r;
    if (made_below.empty() && dos::ResolvePath(prefix.c_str(), r) && r.exists) {
      dir.HostTarget = r.host;
    } else if (made_below.empty() && !r.host.empty()) {
      made_below = r.host;
      dir.FoldersToMake.push_back(made_below);
      dir.HostTarget = made_below;
    } else if (!made_below.empty()) {
      std::string component = sjis::UpperAscii(std::string_view(prefix).substr(sjis::NameStart(prefix)));
      dir.HostTarget += "/" + sjis::ToUtf8(component);
      dir.FoldersToMake.push_back(dir.HostTarget);
    }
  }
  // The folders of the members below the target.
  for (const SurveyMember& m : dir.Members) {
    for (size_t slash = m.Path.find('/'); slash != std::string::npos; slash = m.Path.find('/', slash + 1)) {
      const std::string folder = dir.HostTarget + "/" + m.Path.substr(0, slash);
      bool listed = false;
      for (const std::string& f : dir.FoldersToMake) listed = listed || f == folder;
      std::error_code error;
      if (!listed && !std::filesystem::is_directory(folder, error)) dir.FoldersToMake.push_back(folder);
    }
  }
}

// A dry run of dir: the archiver's d in the target when it is there, else its listing,
// every member then new.
void DryRun(const SetSurvey& survey, SurveyDirectory& dir) {
  if (!dir.Problem.empty()) return;
  const std::string target(TargetDirectory(dir.Target));
  dos::ResolvedPath r;
  if (dos::ResolvePath(target.c_str(), r) && r.exists) {
    AskArchiver(survey, 'd', target.c_str(), dir);
  } else {
    AskArchiver(survey, 'l', nullptr, dir);
    for (SurveyMember& m : dir.Members) {
      m.Action = "new";
      m.Size = 0;
      m.Date.clear();
      m.Method.clear();
    }
  }
  PlanFolders(dir);
}

ReportKind KindOf(const InspectRequest& request) {
  switch (request.Mode) {
    case InspectMode::kTest: return ReportKind::kTest;
    case InspectMode::kDryRun: return ReportKind::kDryRun;
    default: return request.Members ? ReportKind::kMembers : ReportKind::kListing;
  }
}

}  // namespace

int RunInspection(const InspectRequest& request) {
  SetSurvey survey;
  SurveyDiskSet(survey);
  const ReportKind kind = KindOf(request);
  bool whole = survey.Problems.empty();
  for (SurveyDisk& disk : survey.Disks) {
    for (SurveyDirectory& dir : disk.Directories) {
      if (BreakFlag) break;
      switch (kind) {
        case ReportKind::kMembers: AskArchiver(survey, 'l', nullptr, dir); break;
        case ReportKind::kTest: AskArchiver(survey, 't', nullptr, dir); break;
        case ReportKind::kDryRun: DryRun(survey, dir); break;
        case ReportKind::kListing: break;
      }
      whole = whole && dir.MembersProblem.empty();
      for (const SurveyMember& m : dir.Members) {
        const bool fine = kind == ReportKind::kTest ? m.Action == "OK" : m.Action != "kept" && m.Action != "refused";
        whole = whole && (kind == ReportKind::kMembers || fine);
      }
    }
  }
  if (BreakFlag) {
    std::fputs("miraloft: stopped by a break (Ctrl-C)\n", stderr);
    whole = false;
  }
  const std::string report = request.Json ? SurveyJson(survey, kind) : SurveyText(survey, kind);
  return Report(report, request.Json, whole ? kAllWell : kSomethingWrong);
}
