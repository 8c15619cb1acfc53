// The backup index: the index files of the backup disks loaded so far, the directory
// entries made from their lines, and the mapping of recorded paths onto the restore
// drive.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kIndexDiskMax = 50;       // index files in the list
constexpr int kIndexDirectoryMax = 50;  // directory entries of one index file
constexpr int kIndexPoolSize = 10000;   // bytes in each text pool

// A directory entry: characters 0 to 11 the archive name, 12 a separator, from 13 the
// restore-side directory ending in a backslash. A target is at most kRestorePathMax
// characters; an index line whose target does not fit keeps its whole target in its
// entry (so the entry can be longer than kEntryMax) and its restore is refused.
constexpr int kArchiveNameLength = 12;
constexpr int kEntryTargetStart = 13;
constexpr int kRestorePathMax = 129;
constexpr int kEntryMax = kEntryTargetStart + kRestorePathMax;

struct BackupIndexListRecord {
  int16_t DiskCount;
  char* IndexNames[kIndexDiskMax];  // into NamePool
  char* NamePool;
  int16_t DirectoryCounts[kIndexDiskMax];
  char* Directories[kIndexDiskMax][kIndexDirectoryMax];  // into DirectoryPool
  char* DirectoryPool;
};

extern BackupIndexListRecord BackupIndexList;

// Rewrites in place a directory path recorded at backup time (C:\DOC\MEMO, \DOC\MEMO)
// into its restore-side form: Options.RestoreDrive, unchanged, followed by the path
// without its drive and root, ending in a backslash (A:\DOC\MEMO\). With an empty
// RestoreDrive the path is kept as it is. A recorded path that names only a drive, or
// nothing, maps to RestoreDrive itself. Returns false, leaving path unchanged, when the
// result and its terminator do not fit in capacity bytes, or when the path (or, for
// none, RestoreDrive) ends in a lone lead byte and so names no directory.
bool MakeRestorePath(char* path, size_t capacity = kRestorePathMax + 1);

// The interactive loader: empties the list, then loads every index file found in the
// roots of the disks in the ready source drives (ReadDisksInView), disk after disk,
// until the user ends it with 'N' or ESC. Returns the disk count.
int16_t LoadBackupIndex();

// Reads the index file name (no drive, no directory) from the first ready source drive
// that opens it (ReadIndexLines) into table (room for kIndexDirectoryMax references): each entry a heap
// block of new char[], owned and freed (delete[]) by the caller. Returns the number of
// entries; 0 for a file without directory lines, and also for one with more lines
// than the table holds (nothing is kept of it then). Ends the program when the file
// cannot be opened.
int16_t ReadIndexFile(const char* name, char** table);
