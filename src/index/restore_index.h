// The restore index list: the directories a partial restore brings back.
#pragma once

#include <cstdint>

constexpr int kRestoreEntryMax = 100;
constexpr int kRestorePoolSize = 10000;

struct RestoreIndexListRecord {
  int16_t EntryCount;
  char* Entries[kRestoreEntryMax];  // into Pool, restore-side paths ending in a backslash
  char* Pool;
};

extern RestoreIndexListRecord RestoreIndexList;

// The restore index file last chosen or typed (a name without directory).
extern char RestoreIndexFileName[129];
