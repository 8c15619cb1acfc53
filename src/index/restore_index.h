// The restore index list: the directories a partial restore brings back, and the
// restore index file it is saved to and loaded from.
#pragma once

#include <cstdint>

constexpr int kRestoreEntryMax = 100;
constexpr int kRestorePoolSize = 10000;
constexpr int kRestoreEntryLengthMax = 129;  // an entry's bytes, without its zero
constexpr int kRestoreIndexNameMax = 128;    // RestoreIndexFileName, without its zero

struct RestoreIndexListRecord {
  int16_t EntryCount;
  char* Entries[kRestoreEntryMax];  // into Pool, restore-side paths ending in a backslash
  char* Pool;
};

extern RestoreIndexListRecord RestoreIndexList;

// The restore index file last chosen or typed (a name without directory).
extern char RestoreIndexFileName[kRestoreIndexNameMax + 1];

// Reads RIDirectory + name (a relative one taken from the current directory, the work
// directory) into the list, replacing it: the whole file, until the list is full. Lines
// ":" + path are entries, every path mapped onto the restore drive/directory; other
// lines are ignored. Returns 1 when the file opened (an empty list when it holds no
// entry), 0 when it did not (the list is unchanged).
int16_t ReadRestoreIndexFile(const char* name);

// Writes the list to RIDirectory + name (taken from the work directory as in reading),
// one line ":" + entry each. The new file is written beside the old
// one and put in its place only when it was written and closed without error. Returns
// 1 then, 0 on any failure, with the old file as it was.
int16_t WriteRestoreIndexFile(const char* name);

// The load dialog of the restore menu: a file of the RI directory picked with the file
// selector is read into the list.
void LoadRestoreIndex();

// The save dialog of the restore menu: confirm the name, or type another one, and save.
void SaveRestoreIndex();
