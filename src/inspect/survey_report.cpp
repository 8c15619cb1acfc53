#include "inspect/survey_report.h"

#include <cstdio>
#include <string_view>

#include "text/sjis.h"
#include "text/utf8.h"

namespace {

std::string U(const std::string& cp932) { return sjis::ToUtf8(cp932); }

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "disk 3 (DISK003.d88)", or "DISK002.fdi" for a disk without an index file.
std::string DiskName(const SetSurvey& survey, int i) {
  if (i < 0 || static_cast<size_t>(i) >= survey.Disks.size()) return "no disk";
  const SurveyDisk& d = survey.Disks[static_cast<size_t>(i)];
  const std::string label = DiskLabel(survey, i);
  return d.Number > 0 ? "disk " + std::to_string(d.Number) + " (" + label + ")" : label;
}

void AppendDirectoryText(const SetSurvey& survey, const SurveyDirectory& dir, std::string& out) {
  out += "  " + U(dir.Recorded) + " -> " + U(dir.Target) + "  " + dir.Archive;
  const bool split = dir.Pieces.empty() || dir.Pieces.front().Part > 0;
  if (split) {
    out += ", split: " + std::to_string(dir.Pieces.size()) + (dir.Pieces.size() == 1 ? " part" : " parts");
    out += ", " + Bytes(dir.Size) + "\n";
    for (const SurveyPiece& p : dir.Pieces)
      out += "    " + p.Name + "  " + Bytes(p.Size) + " on " + DiskName(survey, p.Disk) + "\n";
  } else {
    out += ", " + Bytes(dir.Size) + "\n";
  }
  if (!dir.Problem.empty()) out += "    problem: " + U(dir.Problem) + "\n";
}

// A JSON array of the items each writes, comma-separated.
template <typename List, typename Write>
std::string JsonArray(const List& list, Write write) {
  std::string out = "[";
  for (const auto& item : list) {
    if (out.size() > 1) out += ",";
    out += write(item);
  }
  return out + "]";
}

std::string JsonOrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  const std::string_view text(s);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char ch = text[i];
    if (c >= 0x80) {
      // JSON is UTF-8: a host name that is not stands with U+FFFD in its place.
      const size_t n = utf8::CharacterLength(text.substr(i));
      out += n ? std::string(text.substr(i, n)) : utf8::Encode(utf8::kReplacement);
      i += n ? n - 1 : 0;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string SurveyText(const SetSurvey& survey) {
  std::string out;
  for (size_t i = 0; i < survey.Disks.size(); ++i) {
    const SurveyDisk& d = survey.Disks[i];
    out += d.Number > 0 ? "disk " + std::to_string(d.Number) : std::string("disk -");
    out += std::string("  ") + d.Drive + ": " + d.Where + "  ";
    if (!d.IndexName.empty()) {
      out += d.IndexName;
    } else if (d.Problem.empty()) {
      out += "no index file";
    }
    out += "\n";
    if (!d.Problem.empty()) out += "  problem: " + U(d.Problem) + "\n";
    for (const SurveyDirectory& dir : d.Directories) AppendDirectoryText(survey, dir, out);
  }
  if (!survey.MissingNumbers.empty()) {
    out += "missing disks:";
    for (const int16_t n : survey.MissingNumbers) out += " " + std::to_string(n);
    out += "\n";
  }
  if (!survey.Problems.empty()) {
    out += "problems:\n";
    for (const std::string& p : survey.Problems) out += "  " + U(p) + "\n";
  }
  out += "totals: " + std::to_string(survey.Disks.size()) + " disks, " + std::to_string(survey.DirectoryCount) +
         " directories, " + std::to_string(survey.PieceCount) + " archives and parts, " + Bytes(survey.Bytes) + ", " +
         std::to_string(survey.Problems.size()) + (survey.Problems.size() == 1 ? " problem\n" : " problems\n");
  return out;
}

std::string SurveyJson(const SetSurvey& survey) {
  const auto piece = [&](const SurveyPiece& p) {
    const std::string where = p.Disk >= 0 ? survey.Disks[static_cast<size_t>(p.Disk)].Where : std::string();
    return "{\"name\":" + JsonString(p.Name) + ",\"part\":" + std::to_string(p.Part) +
           ",\"size\":" + std::to_string(p.Size) + ",\"disk\":" + std::to_string(p.Disk) +
           ",\"where\":" + JsonString(where) + "}";
  };
  const auto directory = [&](const SurveyDirectory& d) {
    return "{\"recorded\":" + JsonString(U(d.Recorded)) + ",\"target\":" + JsonString(U(d.Target)) +
           ",\"archive\":" + JsonString(d.Archive) + ",\"size\":" + std::to_string(d.Size) +
           ",\"pieces\":" + JsonArray(d.Pieces, piece) + ",\"problem\":" + JsonOrNull(U(d.Problem)) + "}";
  };
  const auto disk = [&](const SurveyDisk& d) {
    return "{\"number\":" + std::to_string(d.Number) + ",\"drive\":" + JsonString(std::string(1, d.Drive) + ":") +
           ",\"where\":" + JsonString(d.Where) + ",\"index_file\":" + JsonOrNull(d.IndexName) +
           ",\"problem\":" + JsonOrNull(U(d.Problem)) + ",\"directories\":" + JsonArray(d.Directories, directory) + "}";
  };
  return "{\"disks\":" + JsonArray(survey.Disks, disk) +
         ",\"missing_disks\":" + JsonArray(survey.MissingNumbers, [](int16_t n) { return std::to_string(n); }) +
         ",\"problems\":" + JsonArray(survey.Problems, [](const std::string& p) { return JsonString(U(p)); }) +
         ",\"totals\":{\"disks\":" + std::to_string(survey.Disks.size()) +
         ",\"directories\":" + std::to_string(survey.DirectoryCount) +
         ",\"pieces\":" + std::to_string(survey.PieceCount) + ",\"bytes\":" + std::to_string(survey.Bytes) +
         ",\"problems\":" + std::to_string(survey.Problems.size()) + "}}\n";
}
