#include "index/backup_index.h"

#include <cstring>
#include <new>

#include "common/program_state.h"
#include "disks/source_drives.h"
#include "dos/dos_file.h"
#include "console/keys.h"
#include "text/sjis.h"
#include "options/options.h"
#include "ui/message_box.h"

BackupIndexListRecord BackupIndexList = {};

namespace {

constexpr int kKindPosition = 4;
constexpr int kPathPosition = 17;
constexpr int kPieceSize = 256;  // lines are read in pieces of at most 255 characters
// A piece, and room behind it to put the longest restore drive in front of its path.
constexpr size_t kLineSize = kPieceSize + kPathMax + 2;
// Names one scan of the source drives can hold. Four drives seldom hold more than a
// disk each; the list itself ends at kIndexDiskMax long before this fills.
constexpr int kScanNameMax = 64;

constexpr const char* kIndexPattern = "\\INDEX???.TXT";

// Reads pieces of f into line until one is a directory line; maps its path and returns
// the directory entry inside line (from position 4), or nullptr at the end of the file.
// A directory line that ends before its path is padded with blanks, so its entry
// always has the shape of one: a name cut short fails at restore, a missing path maps
// onto the restore drive.
const char* NextDirectoryEntry(dos::File* f, char (&line)[kLineSize]) {
  while (dos::fgets(line, kPieceSize, f)) {
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n <= kKindPosition || line[kKindPosition] != 'B') continue;
    while (n < kPathPosition) line[n++] = ' ';
    line[n] = '\0';
    // Always fits; a path ending in a lone lead byte is no path, and the line no entry.
    if (!MakeRestorePath(line + kPathPosition, sizeof line - kPathPosition)) continue;
    return line + kKindPosition;
  }
  return nullptr;
}

bool Ends(char reply) { return reply == 'N' || reply == keys::kEscape; }

bool AlreadyLoaded(const char* name) {
  for (int i = 0; i < BackupIndexList.DiskCount; ++i) {
    if (std::strcmp(BackupIndexList.IndexNames[i], name) == 0) return true;
  }
  return false;
}

// Where the next texts go in the two pools during one load.
struct PoolUse {
  size_t names = 0;
  size_t directories = 0;
};

// Adds the index file name, found by the last scan, as the next disk of the list.
void LoadIndexFile(const char* name, PoolUse& use) {
  dos::FilePtr f(OpenOnSourceDrives(name, "r"));
  if (!f) FatalError("ファイルをオープンできませんでした");
  BackupIndexListRecord& list = BackupIndexList;
  if (list.DiskCount >= kIndexDiskMax) FatalError("ディスクが多過ぎます。");
  const size_t name_size = std::strlen(name) + 1;
  if (use.names + name_size > kIndexPoolSize) FatalError("ディスクが多過ぎます。");

  const int row = list.DiskCount;
  list.IndexNames[row] = list.NamePool + use.names;
  std::memcpy(list.IndexNames[row], name, name_size);
  use.names += name_size;
  list.DirectoryCounts[row] = 0;

  char line[kLineSize];
  while (const char* entry = NextDirectoryEntry(f.get(), line)) {
    const size_t size = std::strlen(entry) + 1;
    if (use.directories + size > kIndexPoolSize || list.DirectoryCounts[row] >= kIndexDirectoryMax)
      FatalError("インデックスが多過ぎます。");
    char* stored = list.DirectoryPool + use.directories;
    std::memcpy(stored, entry, size);
    use.directories += size;
    list.Directories[row][list.DirectoryCounts[row]++] = stored;
  }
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
  if (sjis::EndsInLoneLead(rest_length > 0 ? rest : restore)) return false;

  // Whether the result ends in a backslash, decided double-byte aware over the whole
  // of it: the last character is the restore drive's or the path's.
  const bool ends = rest_length > 0 ? sjis::EndsInBackslash(rest) : sjis::EndsInBackslash(restore);
  if (length + (ends ? 0 : 1) + 1 > capacity) return false;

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

  char names[kScanNameMax][dos::kNameSize];

  const char first = AskOrFail(kFirst, kMessageNotice, "LoadBackupIndex");
  BackupIndexList.DiskCount = 0;
  PoolUse use;
  if (Ends(first)) return 0;

  for (;;) {
    const int found = ListOnSourceDrives(kIndexPattern, names);
    if (found == 0) {
      if (Ends(AskOrFail(kNone, kMessageNotice, "LoadBackupIndex"))) break;
      continue;
    }
    for (int i = 0; i < found; ++i) {
      if (std::strcmp(names[i], "INDEX.TXT") == 0 || AlreadyLoaded(names[i])) continue;
      LoadIndexFile(names[i], use);
    }
    if (Ends(AskOrFail(kMore, kMessageNotice, "LoadBackupIndex"))) break;
  }
  return BackupIndexList.DiskCount;
}

int16_t ReadIndexFile(const char* name, char** table) {
  dos::FilePtr f(OpenOnSourceDrives(name, "r"));
  if (!f) FatalError("ファイルをオープンできませんでした");
  int16_t count = 0;
  char line[kLineSize];
  while (const char* entry = NextDirectoryEntry(f.get(), line)) {
    if (count >= kIndexDirectoryMax) {
      // More directories than a disk can hold: the disk is refused as a whole.
      while (count > 0) delete[] table[--count];
      return 0;
    }
    const size_t size = std::strlen(entry) + 1;
    char* block = new (std::nothrow) char[size];
    if (!block) FatalError(kOutOfMemory);
    std::memcpy(block, entry, size);
    table[count++] = block;
  }
  return count;
}
