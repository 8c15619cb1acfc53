/*
 * Turns one reading of the source drives into a survey that the reports and the archiver
 * inspections work from. The view's rows are first put in disk number order, then each row becomes
 * a disk with its directories, whose archives or parts are looked up across the whole view. A
 * second pass, over the finished disks, adds up the totals and gathers the problems into one list.
 * Pieces refer to disks by position, so the order of the disks must stay as it was sorted.
 */
#include "inspect/set_survey.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "dos/drive_disks.h"
#include "index/backup_index.h"
#include "index/disks_in_view.h"
#include "restore/directory_restore.h"
#include "text/sjis.h"

namespace {

constexpr size_t kPartPrefix = 9;  // B0000012. of B0000012.003

// The disks in disk number order: a disk without an index file keeps its place after
// the disk before it in its drive's set.
std::vector<int> DiskOrder(const DiskView& view) {
  // A numbered disk gets twice its number as key, which leaves an odd key free for those that
  // follow it without a number. On one drive, disk 1, an unnumbered disk and disk 3 get 2, 3 and
  // 6. Unnumbered disks in a row share a key, and the stable sort keeps them in view order.
  std::vector<std::pair<int, int>> keyed;  // key, row
  int key = 1;
  char drive = 0;
  for (int i = 0; i < view.DiskCount; ++i) {
    const ViewedDisk& d = view.Disks[i];
    if (d.Drive != drive) key = 1;
    drive = d.Drive;
    if (d.IndexNumber > 0) key = d.IndexNumber * 2;
    keyed.emplace_back(d.IndexNumber > 0 ? key : key + 1, i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> rows;
  for (const auto& k : keyed) rows.push_back(k.second);
  return rows;
}

// The survey's disk for the view's row i, -1 for none.
int DiskOfRow(const std::vector<int>& order, const DiskView& view, char drive, int16_t set_disk) {
  // The position in order is also the index in SetSurvey::Disks, since SurveyDiskSet adds one disk
  // per row in this order; it holds even for disks not added yet.
  for (size_t k = 0; k < order.size(); ++k) {
    const ViewedDisk& d = view.Disks[order[k]];
    if (d.Drive == drive && d.SetDisk == set_disk) return static_cast<int>(k);
  }
  return -1;
}

// The archive of directory, or its parts from 1 on, from the files in view; the first
// part that is missing, or no archive at all, is the directory's problem.
void FindPieces(const DiskView& view, const std::vector<int>& order, SurveyDirectory& dir) {
  const auto piece = [&](const ViewedArchive& a) {
    return SurveyPiece{a.Name, a.Part, a.Size, DiskOfRow(order, view, a.Drive, a.SetDisk)};
  };
  if (const ViewedArchive* whole = FindInView(view, dir.Archive)) {
    dir.Pieces.push_back(piece(*whole));
  } else {
    const std::string_view prefix = std::string_view(dir.Archive).substr(0, kPartPrefix);
    // Indexed by part number, slot 0 unused. When two disks hold the same part, the first in view
    // is taken.
    std::vector<const ViewedArchive*> parts(kPartNumberMax + 1, nullptr);
    int highest = 0;
    for (int i = 0; i < view.ArchiveCount; ++i) {
      const ViewedArchive& a = view.Archives[i];
      if (a.Part == 0 || !std::string_view(a.Name).starts_with(prefix) || parts[a.Part]) continue;
      parts[a.Part] = &a;
      highest = std::max<int>(highest, a.Part);
    }
    for (int p = 1; p <= highest; ++p) {
      if (!parts[p]) {
        // Only the first gap is named, but the later parts are still collected: with parts 1 and 3
        // of B0000012 in view, the problem names B0000012.002 and Pieces holds 1 and 3.
        if (dir.Problem.empty()) {
          char name[16];
          std::snprintf(name, sizeof name, "%.*s%03d", static_cast<int>(prefix.size()), prefix.data(), p);
          dir.Problem = std::string("the part ") + name + " is on no disk in view";
        }
        continue;
      }
      dir.Pieces.push_back(piece(*parts[p]));
    }
    if (highest == 0) dir.Problem = "neither the archive nor its first part is on any disk in view";
  }
  for (const SurveyPiece& p : dir.Pieces) dir.Size += p.Size;
}

// Host paths are UTF-8 while the problem lines are code page 932 and get converted as such by the
// reports. A name that cannot be converted becomes a single "?".
std::string Utf8ToCp932(const std::string& utf8) {
  std::string cp932;
  return sjis::FromUtf8(utf8, cp932) ? cp932 : std::string("?");
}

}  // namespace

std::string DiskLabel(const SetSurvey& survey, int i) {
  if (i < 0 || static_cast<size_t>(i) >= survey.Disks.size()) return "no disk";
  const std::string& where = survey.Disks[static_cast<size_t>(i)].Where;
  // Without a '/', rfind gives npos, and npos + 1 wraps to 0: the whole string is the label.
  return where.substr(where.rfind('/') + 1);
}

void SurveyDiskSet(SetSurvey& survey) {
  survey = {};
  const auto view = std::make_unique<DiskView>();
  ReadDisksInView(*view, kWholeSets);
  const std::vector<int> order = DiskOrder(*view);
  for (const int row : order) {
    const ViewedDisk& d = view->Disks[row];
    SurveyDisk disk;
    disk.Number = d.IndexNumber;
    disk.Drive = d.Drive;
    disk.SetDisk = d.SetDisk;
    disk.Where = host::DiskHostPath(d.Drive - 'A', d.SetDisk);
    disk.IndexName = d.IndexName;
    if (d.Reason) {
      disk.Problem = d.Reason;
    } else if (d.File.Reason) {
      disk.Problem = d.File.Reason;
    } else if (d.File.DamagedLine > 0) {
      disk.Problem = std::string(d.IndexName) + " line " + std::to_string(d.File.DamagedLine) +
                     ": a directory line whose path ends in half a character, left out";
    }
    // Runs whatever problem was noted above, so a disk with a damaged line still lists the entries
    // that were read.
    for (int e = 0; e < d.File.EntryCount; ++e) {
      const IndexEntry& entry = d.File.Entries[e];
      SurveyDirectory dir;
      dir.Recorded = entry.Recorded;
      dir.Entry = entry.Entry;
      dir.Archive = entry.Entry.substr(0, std::min<size_t>(entry.Entry.size(), kArchiveNameLength));
      // The length is tested first because substr throws when its start lies beyond the end; a
      // short entry gets an empty target.
      dir.Target = entry.Entry.size() > kEntryTargetStart ? entry.Entry.substr(kEntryTargetStart) : std::string();
      if (!IsArchiveName(dir.Archive)) {
        dir.Problem = "the index line names no archive of an 8.3 name";
      } else {
        FindPieces(*view, order, dir);
      }
      disk.Directories.push_back(std::move(dir));
    }
    survey.Disks.push_back(std::move(disk));
  }

  for (size_t i = 0; i < survey.Disks.size(); ++i) {
    const SurveyDisk& disk = survey.Disks[i];
    const std::string label =
        std::string("disk ") + disk.Drive + ": " + Utf8ToCp932(DiskLabel(survey, static_cast<int>(i)));
    if (!disk.Problem.empty()) survey.Problems.push_back(label + ": " + disk.Problem);
    for (const SurveyDirectory& dir : disk.Directories) {
      ++survey.DirectoryCount;
      survey.PieceCount += static_cast<int>(dir.Pieces.size());
      survey.Bytes += dir.Size;
      if (!dir.Problem.empty()) survey.Problems.push_back(dir.Recorded + " (" + dir.Archive + "): " + dir.Problem);
    }
  }
  for (int m = 0; m < view->MissingCount; ++m) {
    const int16_t number = view->Missing[m];
    // A number IsContinuationDisk accepts is not reported as missing.
    if (IsContinuationDisk(*view, number)) continue;
    survey.MissingNumbers.push_back(number);
    char line[48];
    std::snprintf(line, sizeof line, "no disk in view holds INDEX%03d.TXT", number);
    survey.Problems.emplace_back(line);
  }
  if (view->Reason) survey.Problems.emplace_back(view->Reason);
}
