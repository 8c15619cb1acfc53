#include "index/disks_in_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/directories.h"
#include "common/sizes.h"
#include "disks/source_drives.h"
#include "dos/drive_disks.h"
#include "options/options.h"

namespace {

constexpr int kKindPosition = 4;
constexpr int kPathPosition = 17;
constexpr int kPieceSize = 256;  // lines are read in pieces of at most 255 characters
// A piece, and room behind it to put the longest restore drive in front of its path.
constexpr size_t kLineSize = kPieceSize + kPathMax + 2;
constexpr int kPartExtension = 9;

constexpr const char* kIndexPattern = "INDEX???.TXT";
constexpr const char* kNoDisk = "the drive holds no disk, or one that cannot be read";
constexpr const char* kUnopened = "the index file cannot be opened";
constexpr const char* kOverfull = "the index file lists more directories than a disk holds";
constexpr const char* kViewFull = "the drives hold more disks or files than a view has room for";

// Reads pieces of f into line until one is a directory line; keeps its path as
// recorded, maps it and returns the directory entry inside line (from position 4), or
// nullptr at the end of the file. A directory line that ends before its path is
// padded with blanks, so its entry always has the shape of one: a name cut short fails
// at restore, a missing path maps onto the restore drive.
// lines counts the lines read whole so far; the number of the first directory line whose
// path cannot be mapped goes into damaged (while it is 0).
const char* NextDirectoryEntry(dos::File* f, char (&line)[kLineSize], std::string& recorded, int& lines,
                               int16_t& damaged) {
  while (dos::fgets(line, kPieceSize, f)) {
    size_t n = std::strlen(line);
    const int number = lines + 1;
    if (n > 0 && line[n - 1] == '\n') {
      line[--n] = '\0';
      ++lines;
    }
    if (n <= kKindPosition || line[kKindPosition] != 'B') continue;
    while (n < kPathPosition) line[n++] = ' ';
    line[n] = '\0';
    recorded.assign(line + kPathPosition);
    // Always fits; a path ending in a lone lead byte is no path, and the line no entry.
    if (!MakeRestorePath(line + kPathPosition, sizeof line - kPathPosition)) {
      if (damaged == 0) damaged = static_cast<int16_t>(std::min(number, 32767));
      continue;
    }
    return line + kKindPosition;
  }
  return nullptr;
}

int16_t Unopened(IndexFileRead& file) {
  file = {};
  file.Result = kIndexUnopened;
  file.Reason = kUnopened;
  return file.Result;
}

// The number three digits write, 0 when they are not three digits.
int16_t ThreeDigits(std::string_view digits) {
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return digits.size() == 3 ? static_cast<int16_t>(number) : 0;
}

// nnn of INDEXnnn.TXT; 0 for another name the index pattern matches (INDEX.TXT).
int16_t IndexNumberOf(std::string_view name) { return name.size() == 12 ? ThreeDigits(name.substr(5, 3)) : 0; }

// The part number of a split part's three-digit extension (B0000012.003), 0 otherwise.
int16_t PartNumberOf(std::string_view name) {
  return name.size() == 12 && name[kPartExtension - 1] == '.' ? ThreeDigits(name.substr(kPartExtension)) : 0;
}

// Calls found(name, size) for each plain file of the root of drive letter matching
// pattern.
template <typename Found>
void ListRoot(char letter, const char* pattern, Found found) {
  char path[kSearchPathSize];
  std::snprintf(path, sizeof path, "%c:%s", letter, pattern);
  dos::FindBlock block;
  for (int r = dos::findfirst(path, &block, dos::kFindVisible); r == 0; r = dos::findnext(&block)) {
    if (!(block.attrib & dos::kAttrDirectory)) found(block.name, block.size);
  }
}

ViewedDisk* AddRow(DiskView& view, char letter, int16_t set_disk) {
  if (view.DiskCount >= kViewDiskMax) {
    view.Reason = kViewFull;
    return nullptr;
  }
  ViewedDisk& row = view.Disks[view.DiskCount++];
  row = ViewedDisk{};
  row.Drive = letter;
  row.SetDisk = set_disk;
  return &row;
}

// Adds the disk now in drive letter, listed once: a row for each of its index files,
// read, and its other files as archives.
void ReadDisk(DiskView& view, const char* source_drive, int16_t set_disk) {
  const char letter = DriveLetterOf(source_drive);
  if (!SourceDriveReady(source_drive)) {
    if (ViewedDisk* row = AddRow(view, letter, set_disk)) row->Reason = kNoDisk;
    return;
  }
  std::vector<std::string> index_names;
  ListRoot(letter, "\\*.*", [&](const char* name, uint32_t size) {
    if (dos::WildcardMatch(kIndexPattern, name)) {
      index_names.emplace_back(name);
      return;
    }
    if (view.ArchiveCount >= kViewArchiveMax) {
      view.Reason = kViewFull;
      return;
    }
    ViewedArchive& a = view.Archives[view.ArchiveCount++];
    std::strcpy(a.Name, name);
    a.Part = PartNumberOf(name);
    a.Size = size;
    a.Drive = letter;
    a.SetDisk = set_disk;
  });
  bool indexed = false;
  for (const std::string& name : index_names) {
    ViewedDisk* row = AddRow(view, letter, set_disk);
    if (!row) break;
    indexed = true;
    std::strcpy(row->IndexName, name.c_str());
    row->IndexNumber = IndexNumberOf(name);
    char path[kDrivePathSize];
    std::snprintf(path, sizeof path, "%c:\\%s", letter, name.c_str());
    dos::FilePtr f(dos::fopen(path, "r"));
    if (f) {
      ReadIndexLines(f.get(), row->File);
    } else {
      Unopened(row->File);
    }
  }
  if (!indexed) AddRow(view, letter, set_disk);
}

void NoteMissing(DiskView& view) {
  bool seen[kDiskNumberMax + 1] = {};
  for (int i = 0; i < view.DiskCount; ++i) {
    const int16_t n = view.Disks[i].IndexNumber;
    seen[n] = true;
    view.HighestNumber = std::max(view.HighestNumber, n);
  }
  for (int n = 1; n <= view.HighestNumber; ++n) {
    if (!seen[n]) view.Missing[view.MissingCount++] = static_cast<int16_t>(n);
  }
}

}  // namespace

int16_t ReadIndexLines(dos::File* f, IndexFileRead& file) {
  file.Result = kIndexRead;
  file.Reason = nullptr;
  file.EntryCount = 0;
  file.DamagedLine = 0;
  int lines = 0;
  char line[kLineSize];
  std::string recorded;
  while (const char* entry = NextDirectoryEntry(f, line, recorded, lines, file.DamagedLine)) {
    if (file.EntryCount >= kIndexDirectoryMax) {
      // More directories than a disk can hold: the disk is refused as a whole.
      file.EntryCount = 0;
      file.Result = kIndexOverfull;
      file.Reason = kOverfull;
      break;
    }
    IndexEntry& e = file.Entries[file.EntryCount++];
    e.Entry.assign(entry);
    e.Recorded = recorded;
  }
  return file.Result;
}

int16_t LookForIndexFile(const char* index_name, IndexFileRead& file) {
  char found[1][dos::kNameSize];
  if (ListOnSourceDrives(index_name, found) == 0) {
    file = {};
    file.Result = kIndexMissing;
    return file.Result;
  }
  dos::FilePtr f(OpenOnSourceDrives(index_name, "r"));
  return f ? ReadIndexLines(f.get(), file) : Unopened(file);
}

void WalkIndexDisks(IndexDiskVisitor& visitor) {
  IndexFileRead file;
  for (int disk = 1; disk <= kDiskNumberMax; ++disk) {
    char index_name[16];
    std::snprintf(index_name, sizeof index_name, "INDEX%03d.TXT", disk);
    int16_t answer = kLookAgain;
    while (answer == kLookAgain) {
      answer = LookForIndexFile(index_name, file) == kIndexMissing ? visitor.Missing(index_name)
                                                                   : visitor.Found(index_name, file);
    }
    if (answer == kStopDisks) return;
  }
}

int16_t ReadDisksInView(DiskView& view, int16_t scope) {
  view.DiskCount = 0;
  view.ArchiveCount = 0;
  view.HighestNumber = 0;
  view.MissingCount = 0;
  view.Reason = nullptr;
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    const char* drive = Options.SourceDrives[i];
    const char letter = DriveLetterOf(drive);
    if (letter < 'A' || letter > 'Z') continue;
    bool again = false;
    for (int j = 0; j < i; ++j) again = again || DriveLetterOf(Options.SourceDrives[j]) == letter;
    if (again) continue;
    const int d = letter - 'A';
    const int first = view.DiskCount;
    const int first_archive = view.ArchiveCount;
    ReadDisk(view, drive, static_cast<int16_t>(host::DiskInDrive(d)));
    if (scope == kWholeSets) {
      // Visits every other disk of the set and puts none in: the disk in stays.
      host::SeekDisk(d, [&] {
        ReadDisk(view, drive, static_cast<int16_t>(host::DiskInDrive(d)));
        return false;
      });
      const auto by_disk = [](const auto& a, const auto& b) { return a.SetDisk < b.SetDisk; };
      std::stable_sort(view.Disks + first, view.Disks + view.DiskCount, by_disk);
      std::stable_sort(view.Archives + first_archive, view.Archives + view.ArchiveCount, by_disk);
    }
  }
  NoteMissing(view);
  return view.DiskCount;
}

const ViewedArchive* FindInView(const DiskView& view, std::string_view name) {
  for (int i = 0; i < view.ArchiveCount; ++i) {
    if (name == view.Archives[i].Name) return &view.Archives[i];
  }
  return nullptr;
}

namespace {

bool HoldsParts(const DiskView& view, const ViewedDisk& disk) {
  for (int i = 0; i < view.ArchiveCount; ++i) {
    const ViewedArchive& a = view.Archives[i];
    if (a.Drive == disk.Drive && a.SetDisk == disk.SetDisk && a.Part > 0) return true;
  }
  return false;
}

}  // namespace

bool IsContinuationDisk(const DiskView& view, int number) {
  const ViewedDisk* lower = nullptr;
  const ViewedDisk* higher = nullptr;
  for (int i = 0; i < view.DiskCount; ++i) {
    const ViewedDisk& d = view.Disks[i];
    if (d.Reason || d.IndexNumber == 0) continue;
    if (d.IndexNumber == number) return false;
    if (d.IndexNumber < number && (!lower || d.IndexNumber > lower->IndexNumber)) lower = &d;
    if (d.IndexNumber > number && (!higher || d.IndexNumber < higher->IndexNumber)) higher = &d;
  }
  if (!higher || (lower && lower->Drive != higher->Drive)) return false;
  // The k-th such disk between the two stands for the k-th number after the lower one.
  int between = 0;
  for (int i = 0; i < view.DiskCount; ++i) {
    const ViewedDisk& d = view.Disks[i];
    if (d.Reason || d.IndexName[0] || d.Drive != higher->Drive || d.SetDisk >= higher->SetDisk) continue;
    if (lower && d.SetDisk <= lower->SetDisk) continue;
    if (HoldsParts(view, d)) ++between;
  }
  return number - (lower ? lower->IndexNumber : 0) <= between;
}
