// The full restore: every directory of every backup disk, disk by disk.
#pragma once

#include "index/disks_in_view.h"

// Asks for the disks INDEX001.TXT to INDEX999.TXT in turn (WalkIndexDisks, prompting
// where a disk is missing or its index file yields no entries) and restores the
// directories of each, taking a disk's entries from the backup index when it was loaded, otherwise
// from its index file. Ends when the user answers ESC or the last disk has passed.
void FullRestore();

// The failure prompt for a directory entry that was not restored. Returns 'Y' (retry),
// 'N' (skip) or 27 (ESC, stop).
char AskAfterFailedRestore(const char* entry);

// Restores entry, asking after each failure (or a break before it): 'Y' tries again,
// 'N' skips the entry. Clears BreakFlag at each prompt. Returns false when the user
// stopped with ESC, true when the entry was restored or skipped.
bool RestoreOrAsk(const char* entry);
