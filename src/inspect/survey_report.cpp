/*
 * Renders a finished survey as text for reading or as one JSON document, returning the string and
 * leaving the survey unchanged. Both forms walk the disks, their directories and the members, and
 * the report kind decides which details appear. Whole gives the two forms the same verdict on a
 * directory, so their counts agree. The output is UTF-8, which is why code page 932 texts are
 * converted on the way while host paths and member paths go in as they are.
 */
#include "inspect/survey_report.h"

#include <cstdio>
#include <string_view>

#include "text/sjis.h"
#include "text/utf8.h"

namespace {

// For code page 932 texts only: a host path or member path is UTF-8 already and would be garbled
// by a second conversion.
std::string U(const std::string& cp932) { return sjis::ToUtf8(cp932); }

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "disk 3 (DISK003.d88)", or "DISK002.fdi" for a disk without an index file.
std::string DiskName(const SetSurvey& survey, int i) {
  if (i < 0 || static_cast<size_t>(i) >= survey.Disks.size()) return "no disk";
  const SurveyDisk& d = survey.Disks[static_cast<size_t>(i)];
  const std::string label = DiskLabel(survey, i);
  return d.Number > 0 ? "disk " + std::to_string(d.Number) + " (" + label + ")" : label;
}

// Whether a directory came through its kind of report whole: its archive there, and
// every member tested OK or, in a dry run, restored (new or identical, or replaced).
bool Whole(const SurveyDirectory& dir, ReportKind kind) {
  // A problem with the archive or its archiver decides before the members do. A directory without
  // members passes the loop, so in a plain listing the problems alone count.
  if (!dir.Problem.empty() || !dir.MembersProblem.empty()) return false;
  for (const SurveyMember& m : dir.Members) {
    if (kind == ReportKind::kTest && m.Action != "OK") return false;
    if (kind == ReportKind::kDryRun && (m.Action == "kept" || m.Action == "refused")) return false;
  }
  return true;
}

void AppendMembersText(const SurveyDirectory& dir, ReportKind kind, std::string& out) {
  for (const std::string& folder : dir.FoldersToMake) out += "    make folder  " + folder + "\n";
  for (const SurveyMember& m : dir.Members) {
    switch (kind) {
      case ReportKind::kMembers:
        out += "    " + std::to_string(m.Size) + "  " + m.Date + "  " + m.Method + "  " + m.Path + "\n";
        break;
      case ReportKind::kTest:
        // Members that passed are not listed; the directory line gives their number.
        if (m.Action != "OK") out += "    FAILED  " + m.Path + (m.Reason.empty() ? "" : ": " + m.Reason) + "\n";
        break;
      case ReportKind::kDryRun: {
        std::string action = m.Action;
        // Pads to 10 columns so that the paths line up: "new" gets 7 spaces, "identical" one. The
        // maximum keeps a longer action from being cut.
        action.resize(std::max<size_t>(action.size(), 10), ' ');
        const std::string path = dir.HostTarget.empty() ? m.Path : dir.HostTarget + "/" + m.Path;
        out += "    " + action + " " + path + (m.Reason.empty() ? "" : ": " + m.Reason) + "\n";
        break;
      }
      case ReportKind::kListing: break;
    }
  }
  // Stands after the members because an archiver can list some and still end with a failing
  // status.
  if (!dir.MembersProblem.empty()) out += "    problem: " + U(dir.MembersProblem) + "\n";
}

void AppendDirectoryText(const SetSurvey& survey, const SurveyDirectory& dir, ReportKind kind, std::string& out) {
  out += "  ";
  if (kind == ReportKind::kTest) out += Whole(dir, kind) ? "OK      " : "FAILED  ";
  out += U(dir.Recorded) + " -> " + U(dir.Target) + "  " + dir.Archive;
  // A directory without any piece counts as split too and reads "split: 0 parts, 0 bytes".
  // Otherwise the first piece tells, as a whole archive has part number 0.
  const bool split = dir.Pieces.empty() || dir.Pieces.front().Part > 0;
  if (split) {
    out += ", split: " + Count(dir.Pieces.size(), "part", "parts") + ", " + Bytes(dir.Size);
  } else {
    out += ", " + Bytes(dir.Size);
  }
  // The number of members is given only when nothing went wrong, since after a failure the list
  // may be incomplete.
  if (kind == ReportKind::kTest && dir.MembersProblem.empty() && dir.Problem.empty())
    out += ", " + Count(dir.Members.size(), "member", "members");
  out += "\n";
  if (split && kind != ReportKind::kTest) {
    for (const SurveyPiece& p : dir.Pieces)
      out += "    " + p.Name + "  " + Bytes(p.Size) + " on " + DiskName(survey, p.Disk) + "\n";
  }
  if (!dir.Problem.empty()) out += "    problem: " + U(dir.Problem) + "\n";
  AppendMembersText(dir, kind, out);
}

// A JSON array of the items each writes, comma-separated.
template <typename List, typename Write>
std::string JsonArray(const List& list, Write write) {
  // A length above 1 means an item already follows the bracket, so write must not return an empty
  // string. It is called once per item, in list order, which the counting in SurveyJson relies on.
  std::string out = "[";
  for (const auto& item : list) {
    if (out.size() > 1) out += ",";
    out += write(item);
  }
  return out + "]";
}

std::string JsonOrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

// The listing with members is also "list"; the "members" key in its directories tells it from the
// plain one.
const char* ModeName(ReportKind kind) {
  switch (kind) {
    case ReportKind::kTest: return "test";
    case ReportKind::kDryRun: return "dry-run";
    default: return "list";
  }
}

std::string MemberJson(const SurveyMember& m, ReportKind kind) {
  std::string out = "{\"path\":" + JsonString(m.Path);
  if (kind == ReportKind::kMembers) {
    // The archiver's "-" for a date becomes null, as an empty date does.
    out += ",\"size\":" + std::to_string(m.Size) + ",\"date\":" + JsonOrNull(m.Date == "-" ? "" : m.Date) +
           ",\"method\":" + JsonString(m.Method);
  } else {
    out += ",\"action\":" + JsonString(m.Action) + ",\"reason\":" + JsonOrNull(m.Reason);
  }
  return out + "}";
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  const std::string_view text(s);
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be signed and a byte from 0x80 up would then be negative
    // and pass for a control character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // JSON is UTF-8: a host name that is not stands with U+FFFD in its place.
      const size_t n = utf8::CharacterLength(text.substr(i));
      out += n ? std::string(text.substr(i, n)) : utf8::Encode(utf8::kReplacement);
      // The loop adds the last step itself: a three-byte character moves i by 2 here. An invalid
      // byte is replaced alone, and reading resumes at the next one.
      i += n ? n - 1 : 0;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += text[i];
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += text[i];
    }
  }
  return out + "\"";
}

std::string SurveyText(const SetSurvey& survey, ReportKind kind) {
  std::string out;
  size_t whole = 0;
  for (size_t i = 0; i < survey.Disks.size(); ++i) {
    const SurveyDisk& d = survey.Disks[i];
    out += d.Number > 0 ? "disk " + std::to_string(d.Number) : std::string("disk -");
    out += std::string("  ") + d.Drive + ": " + d.Where + "  ";
    // With neither an index name nor a problem, the disk is said to have no index file; with a
    // problem, the line below explains it.
    if (!d.IndexName.empty()) {
      out += d.IndexName;
    } else if (d.Problem.empty()) {
      out += "no index file";
    }
    out += "\n";
    if (!d.Problem.empty()) out += "  problem: " + U(d.Problem) + "\n";
    for (const SurveyDirectory& dir : d.Directories) {
      AppendDirectoryText(survey, dir, kind, out);
      whole += Whole(dir, kind) ? 1 : 0;
    }
  }
  if (!survey.MissingNumbers.empty()) {
    out += "missing disks:";
    for (const int16_t n : survey.MissingNumbers) out += " " + std::to_string(n);
    out += "\n";
  }
  // Directory problems appear here again after standing under their directory, so that the end of
  // a long report shows them together.
  if (!survey.Problems.empty()) {
    out += "problems:\n";
    for (const std::string& p : survey.Problems) out += "  " + U(p) + "\n";
  }
  out += "totals: " + Count(survey.Disks.size(), "disk", "disks") + ", " +
         Count(static_cast<size_t>(survey.DirectoryCount), "directory", "directories");
  if (kind == ReportKind::kTest) out += " (" + std::to_string(whole) + " OK)";
  if (kind == ReportKind::kDryRun) out += " (" + std::to_string(whole) + " restored whole)";
  out += ", " + Count(static_cast<size_t>(survey.PieceCount), "archive or part", "archives and parts") + ", " +
         Bytes(survey.Bytes) + ", " + Count(survey.Problems.size(), "problem", "problems") + "\n";
  return out;
}

std::string SurveyJson(const SetSurvey& survey, ReportKind kind) {
  const auto piece = [&](const SurveyPiece& p) {
    // A piece on no known disk has index -1, which must not reach the array; its "where" is then
    // an empty string.
    const std::string where = p.Disk >= 0 ? survey.Disks[static_cast<size_t>(p.Disk)].Where : std::string();
    return "{\"name\":" + JsonString(p.Name) + ",\"part\":" + std::to_string(p.Part) +
           ",\"size\":" + std::to_string(p.Size) + ",\"disk\":" + std::to_string(p.Disk) +
           ",\"where\":" + JsonString(where) + "}";
  };
  size_t whole = 0;
  const auto directory = [&](const SurveyDirectory& d) {
    // Counts as a side effect of writing, so each directory must be written exactly once.
    whole += Whole(d, kind) ? 1 : 0;
    std::string out = "{\"recorded\":" + JsonString(U(d.Recorded)) + ",\"target\":" + JsonString(U(d.Target)) +
                      ",\"archive\":" + JsonString(d.Archive) + ",\"size\":" + std::to_string(d.Size) +
                      ",\"pieces\":" + JsonArray(d.Pieces, piece) + ",\"problem\":" + JsonOrNull(U(d.Problem));
    // A plain listing never asks the archiver, so these keys are left out rather than written as
    // an empty list that would look like an empty archive.
    if (kind != ReportKind::kListing) {
      out += ",\"ok\":" + std::string(Whole(d, kind) ? "true" : "false") +
             ",\"members\":" + JsonArray(d.Members, [&](const SurveyMember& m) { return MemberJson(m, kind); }) +
             ",\"members_problem\":" + JsonOrNull(U(d.MembersProblem));
    }
    if (kind == ReportKind::kDryRun) {
      out += ",\"host_target\":" + JsonOrNull(d.HostTarget) +
             ",\"folders_to_make\":" + JsonArray(d.FoldersToMake, [](const std::string& f) { return JsonString(f); });
    }
    return out + "}";
  };
  const auto disk = [&](const SurveyDisk& d) {
    return "{\"number\":" + std::to_string(d.Number) + ",\"drive\":" + JsonString(std::string(1, d.Drive) + ":") +
           ",\"where\":" + JsonString(d.Where) + ",\"index_file\":" + JsonOrNull(d.IndexName) +
           ",\"problem\":" + JsonOrNull(U(d.Problem)) + ",\"directories\":" + JsonArray(d.Directories, directory) + "}";
  };
  // Built before the return expression because it fills whole: the operands of + have no fixed
  // order of evaluation, and the total could otherwise be read before the directories were
  // counted.
  const std::string disks = JsonArray(survey.Disks, disk);
  return std::string("{\"mode\":\"") + ModeName(kind) + "\",\"disks\":" + disks +
         ",\"missing_disks\":" + JsonArray(survey.MissingNumbers, [](int16_t n) { return std::to_string(n); }) +
         ",\"problems\":" + JsonArray(survey.Problems, [](const std::string& p) { return JsonString(U(p)); }) +
         ",\"totals\":{\"disks\":" + std::to_string(survey.Disks.size()) +
         ",\"directories\":" + std::to_string(survey.DirectoryCount) + ",\"whole\":" + std::to_string(whole) +
         ",\"pieces\":" + std::to_string(survey.PieceCount) + ",\"bytes\":" + std::to_string(survey.Bytes) +
         ",\"problems\":" + std::to_string(survey.Problems.size()) + "}}\n";
}
