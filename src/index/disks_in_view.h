// The backup disks in view, read without a screen and without a prompt: the disks the
// source drives hold (every disk of a drive's disk set when its drive map entry names
// one), the index file each disk holds and its directory lines, where each archive and
// each split part lies, and which disk numbers are missing. What cannot be read comes
// back as a reason beside the rest; nothing here asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "index/backup_index.h"

constexpr int kDiskNumberMax = 999;  // INDEX001.TXT to INDEX999.TXT
constexpr int kViewDiskMax = 128;    // disks (one row per index file) in one view
constexpr int kViewArchiveMax = kViewDiskMax * kIndexDirectoryMax;

// How reading an index file ended.
constexpr int16_t kIndexRead = 0;      // every directory line read (there may be none)
constexpr int16_t kIndexMissing = 1;   // on no ready source drive
constexpr int16_t kIndexUnopened = 2;  // there, but it cannot be opened
constexpr int16_t kIndexOverfull = 3;  // more directory lines than a disk holds: none kept

// One directory line of an index file.
struct IndexEntry {
  std::string Entry;     // the directory entry: archive name, separator, restore-side target
  std::string Recorded;  // the directory as the line recorded it (C:\DOC\MEMO)
};

struct IndexFileRead {
  int16_t Result = kIndexRead;
  const char* Reason = nullptr;  // why it was not read; null when it was
  int16_t EntryCount = 0;
  IndexEntry Entries[kIndexDirectoryMax];
  int16_t DamagedLine = 0;  // the first directory line left out, its path no path; 0 for none
};

// Reads the directory lines of the open index file f into file. Returns file.Result.
int16_t ReadIndexLines(dos::File* f, IndexFileRead& file);

// Looks for index_name (INDEX002.TXT) on the ready source drives as a look by name does
// (a drive with a disk set puts in the disk that holds it) and reads it from the first
// that opens it. Returns file.Result.
int16_t LookForIndexFile(const char* index_name, IndexFileRead& file);

// The caller's part in WalkIndexDisks: each answer is kNextDisk, kLookAgain or
// kStopDisks, asked of the user or decided without asking.
constexpr int16_t kNextDisk = 0;
constexpr int16_t kLookAgain = 1;
constexpr int16_t kStopDisks = 2;
class IndexDiskVisitor {
 public:
  virtual ~IndexDiskVisitor() = default;
  // The disk of index_name is on no ready source drive.
  virtual int16_t Missing(const char* index_name) = 0;
  // The disk of index_name is in; file is its index file as read (or why it was not).
  virtual int16_t Found(const char* index_name, const IndexFileRead& file) = 0;
};

// Takes the disks of INDEX001.TXT to INDEX999.TXT in turn, looking for each with
// LookForIndexFile, until visitor answers kStopDisks or the last number has passed.
void WalkIndexDisks(IndexDiskVisitor& visitor);

// What ReadDisksInView looks at.
constexpr int16_t kDisksInDrives = 0;  // the disk now in each source drive
constexpr int16_t kWholeSets = 1;      // every disk of each source drive's disk set

// A disk in view, one row for each index file it holds (one row when it holds none).
struct ViewedDisk {
  char Drive = 0;                       // its drive letter
  int16_t SetDisk = 0;                  // its place in the drive's disk set, from 0
  const char* Reason = nullptr;         // why the disk cannot be read; null when it can
  char IndexName[dos::kNameSize] = {};  // an INDEX???.TXT it holds, "" for none
  int16_t IndexNumber = 0;              // nnn of INDEXnnn.TXT, 0 for none
  IndexFileRead File;                   // its directory lines, or why they were not read
};

// A file of a disk in view other than its index files: an archive (Part 0) or a split
// part (Part 1 to 999, from its three-digit extension).
struct ViewedArchive {
  char Name[dos::kNameSize] = {};
  int16_t Part = 0;
  uint32_t Size = 0;  // in bytes
  char Drive = 0;
  int16_t SetDisk = 0;
};

// Half a megabyte: one is kept on the heap.
struct DiskView {
  int16_t DiskCount = 0;
  ViewedDisk Disks[kViewDiskMax];  // in source-drive order, each drive's disks in set order
  int16_t ArchiveCount = 0;
  ViewedArchive Archives[kViewArchiveMax];
  int16_t HighestNumber = 0;  // the highest index file number seen
  int16_t MissingCount = 0;
  int16_t Missing[kDiskNumberMax] = {};  // numbers from 1 to HighestNumber no disk holds
  const char* Reason = nullptr;          // set when the disks held more than the tables do
};

// Reads the disks of scope in the source drives into view (emptied first), each drive
// once; a drive that holds no disk that can be read gives a row with its reason. Every
// drive keeps the disk that was in it. Returns view.DiskCount.
int16_t ReadDisksInView(DiskView& view, int16_t scope);

// Whether a disk in view that holds no index file but parts of a split archive stands
// for disk number, which no index file in view has: such disks that lie, in their
// drive's set, after the disk of the nearest lower index file in view (or at the start)
// and before that of the nearest higher one stand for the numbers after the lower one,
// one each.
bool IsContinuationDisk(const DiskView& view, int number);

// The archive or part of that name in view, or null.
const ViewedArchive* FindInView(const DiskView& view, std::string_view name);
