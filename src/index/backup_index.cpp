/*
 * Turns index files on backup disks into directory entries, either as a list of all loaded disks
 * or as one table for a single file. LoadBackupIndex alternates a prompt with a fresh look at the
 * drives and hands new index files to LoadIndexFile, which copies their texts into the pools of
 * BackupIndexList. ReadIndexFile bypasses that list and gives its caller heap copies.
 * MakeRestorePath serves the line reader both depend on, which calls it to form each entry's
 * target.
 */
#include "index/backup_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "common/program_state.h"
#include "console/keys.h"
#include "disks/source_drives.h"
#include "dos/dos_file.h"
#include "index/disks_in_view.h"
#include "options/options.h"
#include "text/sjis.h"
#include "ui/message_box.h"

// Both pool pointers start null; each must point to kIndexPoolSize bytes before LoadBackupIndex
// adds a disk, since LoadIndexFile writes through them.
BackupIndexListRecord BackupIndexList = {};

namespace {

constexpr const char* kOpenFailed = "ファイルをオープンできませんでした";

bool Ends(char reply) { return reply == 'N' || reply == keys::kEscape; }

bool AlreadyLoaded(const char* name) {
  for (int i = 0; i < BackupIndexList.DiskCount; ++i) {
    if (std::strcmp(BackupIndexList.IndexNames[i], name) == 0) return true;
  }
  return false;
}

// Where the next texts go in the two pools during one load.
struct PoolUse {
  // Offsets of the next free byte; a new load starts again at 0 and overwrites the texts of the
  // previous one.
  size_t names = 0;
  size_t directories = 0;
};

// Adds the index file of disk, read by the last look at the drives, as the next disk of
// the list.
void LoadIndexFile(const ViewedDisk& disk, PoolUse& use) {
  if (disk.File.Result == kIndexUnopened) FatalError(kOpenFailed);
  BackupIndexListRecord& list = BackupIndexList;
  if (list.DiskCount >= kIndexDiskMax) FatalError("ディスクが多過ぎます。");
  const size_t name_size = std::strlen(disk.IndexName) + 1;
  if (use.names + name_size > kIndexPoolSize) FatalError("ディスクが多過ぎます。");

  const int row = list.DiskCount;
  list.IndexNames[row] = list.NamePool + use.names;
  // Copied because disk belongs to a view that the next look at the drives overwrites.
  std::memcpy(list.IndexNames[row], disk.IndexName, name_size);
  use.names += name_size;
  list.DirectoryCounts[row] = 0;

  // An overfull file comes with EntryCount 0, so without this test its disk would be listed as
  // having no directories.
  if (disk.File.Result == kIndexOverfull) FatalError("インデックスが多過ぎます。");
  for (int i = 0; i < disk.File.EntryCount; ++i) {
    const std::string& entry = disk.File.Entries[i].Entry;
    const size_t size = entry.size() + 1;
    if (use.directories + size > kIndexPoolSize) FatalError("インデックスが多過ぎます。");
    char* stored = list.DirectoryPool + use.directories;
    std::memcpy(stored, entry.c_str(), size);
    use.directories += size;
    // The column stays below kIndexDirectoryMax because ReadIndexLines keeps no more entries than
    // that.
    list.Directories[row][list.DirectoryCounts[row]++] = stored;
  }
  // Counted last, so a row becomes part of the list only once its name and entries are in place.
  ++list.DiskCount;
}

}  // namespace

bool MakeRestorePath(char* path, size_t capacity) {
  const char* restore = Options.RestoreDrive;
  const size_t restore_length = std::strlen(restore);
  const char* rest = path;
  size_t prefix = 0;
  if (restore_length > 0) {
    // A drive letter and colon are never a lead and trail byte: 3Ah is no trail byte.
    if (rest[0] != '\0' && rest[1] == ':') rest += 2;
    if (rest[0] == '\\') ++rest;
    prefix = restore_length;
  }
  const size_t rest_length = std::strlen(rest);
  size_t length = prefix + rest_length;
  // A lone lead byte at the end would take the appended backslash as its trail byte, leaving no
  // separator.
  if (sjis::EndsInLoneLead(rest_length > 0 ? rest : restore)) return false;

  // Whether the result ends in a backslash, decided double-byte aware over the whole
  // of it: the last character is the restore drive's or the path's.
  const bool ends = rest_length > 0 ? sjis::EndsInBackslash(rest) : sjis::EndsInBackslash(restore);
  // With capacity 130, a 128-character result without a final backslash just fits: 128 + 1 + 1.
  if (length + (ends ? 0 : 1) + 1 > capacity) return false;

  // The tail moves first, as the prefix may overwrite it where it stands. With RestoreDrive A:\,
  // C:\DOC\MEMO keeps DOC\MEMO, moved to offset 3; length is 11, so the backslash goes to 11 and
  // the terminator to 12.
  std::memmove(path + prefix, rest, rest_length + 1);
  std::memcpy(path, restore, prefix);
  if (!ends) {
    path[length++] = '\\';
    path[length] = '\0';
  }
  return true;
}

int16_t LoadBackupIndex() {
  static const char* const kFirst[] = {"インデックスファイルを入力します。バックアップディスクを",
                                       "いずれかのドライブに入れてリターンキーを押してください。",
                                       "エスケープキー(ESC)で中止します。", nullptr};
  static const char* const kNone[] = {"インデックスファイルがありません。バックアップディスクを",
                                      "いずれかのドライブに入れてリターンキーを押してください。",
                                      "終了する場合はエスケープキー(ESC)を押してください。", nullptr};
  static const char* const kMore[] = {"続いてインデックスファイルを入力します。バックアップディスクを",
                                      "いずれかのドライブに入れてリターンキーを押してください。",
                                      "終了する場合はエスケープキー(ESC)を押してください。", nullptr};

  const auto view = std::make_unique<DiskView>();

  const char first = AskOrFail(kFirst, kMessageNotice, "LoadBackupIndex");
  // Emptied before the reply is tested, so cancelling at the first prompt also discards the
  // earlier list.
  BackupIndexList.DiskCount = 0;
  PoolUse use;
  if (Ends(first)) return 0;

  for (;;) {
    ReadDisksInView(*view, kDisksInDrives);
    const std::span<const ViewedDisk> disks(view->Disks, view->DiskCount);
    if (std::none_of(disks.begin(), disks.end(), [](const ViewedDisk& d) { return d.IndexName[0] != '\0'; })) {
      if (Ends(AskOrFail(kNone, kMessageNotice, "LoadBackupIndex"))) break;
      continue;
    }
    for (const ViewedDisk& disk : disks) {
      const char* name = disk.IndexName;
      // Names alone decide: a disk left in its drive is not added again, and of two disks with the
      // same index name the first one listed counts.
      if (name[0] == '\0' || std::strcmp(name, "INDEX.TXT") == 0 || AlreadyLoaded(name)) continue;
      LoadIndexFile(disk, use);
    }
    if (Ends(AskOrFail(kMore, kMessageNotice, "LoadBackupIndex"))) break;
  }
  return BackupIndexList.DiskCount;
}

int16_t ReadIndexFile(const char* name, char** table) {
  dos::FilePtr f(OpenOnSourceDrives(name, "r"));
  if (!f) FatalError(kOpenFailed);
  IndexFileRead file;
  ReadIndexLines(f.get(), file);
  for (int16_t i = 0; i < file.EntryCount; ++i) {
    const std::string& entry = file.Entries[i].Entry;
    // Sized by the text, as an entry can exceed kEntryMax; the copy outlives the local file
    // record.
    char* block = new (std::nothrow) char[entry.size() + 1];
    if (!block) FatalError(kOutOfMemory);
    std::memcpy(block, entry.c_str(), entry.size() + 1);
    table[i] = block;
  }
  return file.EntryCount;
}
