#include "index/restore_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/directories.h"
#include "common/file_replace.h"
#include "common/program_state.h"
#include "console/keys.h"
#include "dos/dos_file.h"
#include "index/backup_index.h"
#include "options/options.h"
#include "text/sjis.h"
#include "text/text_encoding.h"
#include "ui/file_selector.h"
#include "ui/message_box.h"
#include "ui/string_input.h"
#include "ui/window_stack.h"

RestoreIndexListRecord RestoreIndexList = {};
char RestoreIndexFileName[kRestoreIndexNameMax + 1] = "";

namespace {

constexpr int kPieceMax = 256;        // bytes of one line read at a time
constexpr size_t kReadMax = 1 << 20;  // bytes of a file read: far more than a list holds
constexpr int kSavePathMax = 129;     // RIDirectory + name when saving

constexpr const char* kGetFilenameFailed[] = {"ファイル名の取得に失敗しました。", nullptr};
constexpr const char* kReadFailed[] = {"リストアインデックスファイルの読み込みに", "失敗しました。", nullptr};
constexpr const char* kSaving[] = {"リストアインデックスリストを保存中．．．", nullptr};
constexpr const char* kSaveFailed[] = {"リストアインデックスリストの保存に", "失敗しました。", nullptr};

// The restore-side form of the path of an entry line into out (room for
// kRestoreEntryLengthMax + 1 bytes). A path that already begins with the restore
// drive/directory was saved in that form and is taken as it stands, so that a list
// saved under D:\OLD\ reloads to the same entries; any other path is mapped with
// MakeRestorePath. Returns false for a line that gives no entry: a lone colon, a path
// ending in a lone lead byte, or a result too long for an entry.
bool RestoreSideForm(const char* path, char* out) {
  if (path[0] == '\0' || sjis::EndsInLoneLead(path)) return false;
  std::string entry(path);
  if (!sjis::EndsInBackslash(entry)) entry += '\\';
  if (entry.starts_with(Options.RestoreDrive)) {
    if (entry.size() > static_cast<size_t>(kRestoreEntryLengthMax)) return false;
    std::memcpy(out, entry.c_str(), entry.size() + 1);
    return true;
  }
  char work[kPieceMax + 1];
  std::memcpy(work, path, std::strlen(path) + 1);
  if (!MakeRestorePath(work, kRestoreEntryLengthMax + 1)) return false;
  std::memcpy(out, work, std::strlen(work) + 1);
  return true;
}

// The text of f (text mode: CR LF read as LF, ending at a Ctrl-Z), at most kReadMax
// bytes, cut after its last whole line when there is more.
std::string ReadText(dos::File* f) {
  std::string text;
  char buf[4096];
  size_t n;
  while (text.size() <= kReadMax && (n = dos::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  if (text.size() > kReadMax) text.resize(text.rfind('\n', kReadMax - 1) + 1);  // npos + 1 is 0
  return text;
}

// The text of a restore index file in code page 932. The program writes Shift-JIS, but
// a list typed on a UTF-8 host is UTF-8 (text::LooksLikeUtf8Text), read line by line (a
// line code page 932 cannot hold is dropped: with characters left out it could select
// other directories). A UTF-8 byte order mark is skipped.
std::string Cp932Text(std::string file_text) {
  if (!text::LooksLikeUtf8Text(file_text)) return file_text;
  std::string_view rest(file_text);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::string out;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::string cp932;
    if (sjis::FromUtf8(line, cp932)) out += cp932 + '\n';
  }
  return out;
}

// Writes every entry line to f. True when nothing failed.
bool WriteEntries(dos::File* f) {
  bool ok = true;
  for (int i = 0; i < RestoreIndexList.EntryCount && ok; ++i) {
    ok = dos::fprintf(f, ":%s\n", RestoreIndexList.Entries[i]) >= 0;
  }
  return ok;
}

}  // namespace

int16_t ReadRestoreIndexFile(const char* name) {
  const std::string path = std::string(Options.RIDirectory) + name;
  dos::FilePtr f(dos::fopen(path.c_str(), "r"));
  if (!f) return 0;

  // Once the file is open the list is replaced; more entries than the table or the pool
  // holds are left out, the first ones kept.
  RestoreIndexList.EntryCount = 0;
  const std::string text = Cp932Text(ReadText(f.get()));
  int used = 0;
  char piece[kPieceMax + 1];
  // Pieces of at most kPieceMax bytes, each up to and with its newline: as fgets reads.
  for (size_t pos = 0;
       pos < text.size() && used < kRestorePoolSize && RestoreIndexList.EntryCount < kRestoreEntryMax;) {
    const size_t newline = text.find('\n', pos);
    const size_t len =
        std::min(newline == std::string::npos ? text.size() - pos : newline + 1 - pos, static_cast<size_t>(kPieceMax));
    std::memcpy(piece, text.data() + pos, len);
    piece[len] = '\0';
    pos += len;
    if (piece[0] != ':') continue;
    const size_t n = std::strlen(piece);
    if (piece[n - 1] == '\n') piece[n - 1] = '\0';  // a last line may have none
    char entry[kRestoreEntryLengthMax + 1];
    if (!RestoreSideForm(piece + 1, entry)) continue;
    const int size = static_cast<int>(std::strlen(entry)) + 1;
    if (used + size > kRestorePoolSize) break;
    char* slot = RestoreIndexList.Pool + used;
    std::memcpy(slot, entry, static_cast<size_t>(size));
    used += size;
    RestoreIndexList.Entries[RestoreIndexList.EntryCount++] = slot;
  }
  return 1;
}

int16_t WriteRestoreIndexFile(const char* name) {
  const std::string path = std::string(Options.RIDirectory) + name;
  if (name[0] == '\0' || path.size() > static_cast<size_t>(kSavePathMax)) return 0;

  // A relative RI directory is taken from the start directory. The new list goes into a
  // file beside the old one first, so that a failed save leaves the old file whole.
  ReturnToStartDirectory();
  const int16_t result = ReplaceFile(path.c_str(), WriteEntries);
  GoToDirectory(Options.WorkDirectory);
  return result;
}

void LoadRestoreIndex() {
  const int16_t chosen = GetFilename(Options.RIDirectory, RestoreIndexFileName);
  if (chosen < 0) {
    AskOrEscape(kGetFilenameFailed, kMessageCaution);
    return;
  }
  if (chosen == 0) return;

  char first[2 * kPathMax + 8];
  std::snprintf(first, sizeof first, "%s%sの", Options.RIDirectory, RestoreIndexFileName);
  const char* const reading[] = {first, "リストアインデックスファイルを読み込んでいます．．．", nullptr};
  const WindowNo progress = ShowMessage(reading, nullptr, kMessageNotice);
  if (ReadRestoreIndexFile(RestoreIndexFileName) == 0) AskOrEscape(kReadFailed, kMessageCaution);
  CloseWindow(progress);
}

void SaveRestoreIndex() {
  for (;;) {
    char first[2 * kPathMax + 8];
    std::snprintf(first, sizeof first, "%s%sに", Options.RIDirectory, RestoreIndexFileName);
    const char* const confirm[] = {first, "リストアインデックスリストを保存します。",
                                   "エスケープキー(ESC)で中止します。", "よろしいですか？(Y/N)", nullptr};
    const char answer = AskOrEscape(confirm, kMessageCaution);
    if (answer == keys::kEscape) return;

    if (answer == 'Y') {
      const WindowNo progress = ShowMessage(kSaving, nullptr, kMessageNotice);
      if (WriteRestoreIndexFile(RestoreIndexFileName) == 0) AskOrEscape(kSaveFailed, kMessageCaution);
      CloseWindow(progress);
      return;
    }

    // 'N': another name. One longer than the name can hold, or ending in a lone lead
    // byte (no name), is not taken.
    char typed[kStringInputMax + 1];
    const int16_t n = GetString("リストアインデックスファイル名", typed);
    if (n < 0) FatalError("内部エラー(RestoreMenu/GetString)");
    if (n > 0 && n <= kRestoreIndexNameMax && !sjis::EndsInLoneLead(typed))
      std::memcpy(RestoreIndexFileName, typed, static_cast<size_t>(n) + 1);
  }
}
