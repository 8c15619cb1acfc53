// The partial restore: the directories of the restore index list, with every directory
// below them, restored from the backup index.
#pragma once

#include <cstdint>

#include "index/backup_index.h"

// A match packs a position in the backup index: the disk in the high byte, the entry
// of that disk in the low byte.
using RestoreMatch = uint16_t;
// Every entry of the backup index can match one item, so the list never runs over.
constexpr int kMatchMax = kIndexDiskMax * kIndexDirectoryMax;

constexpr int MatchDisk(RestoreMatch m) { return m >> 8; }
constexpr int MatchEntry(RestoreMatch m) { return m & 0xFF; }

// The backup entries whose target directory (from character 13) begins with the whole
// of item, byte for byte, in backup index order: disks in list order, entries in file
// order. An item ends in a backslash, so it matches its directory and those below it,
// never a sibling whose name merely begins the same way. Returns the count.
int BuildMatchList(const char* item, RestoreMatch* matches);

// Restores, item by item of the restore index list, every directory of the backup
// index that the item matches. Reports empty lists and items the backup index does not
// know; a directory that fails brings up the failure prompt (Y retry, N skip, ESC stop).
void PartialRestore();
