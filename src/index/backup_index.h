// The backup index: the index files of the backup disks loaded so far.
#pragma once

#include <cstdint>

constexpr int kIndexDiskMax = 50;       // index files in the list
constexpr int kIndexDirectoryMax = 50;  // directory entries of one index file
constexpr int kIndexPoolSize = 10000;   // bytes in each text pool

struct BackupIndexListRecord {
  int16_t DiskCount;
  char* IndexNames[kIndexDiskMax];  // into NamePool
  char* NamePool;
  int16_t DirectoryCounts[kIndexDiskMax];
  char* Directories[kIndexDiskMax][kIndexDirectoryMax];  // into DirectoryPool
  char* DirectoryPool;
};

extern BackupIndexListRecord BackupIndexList;
