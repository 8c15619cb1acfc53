#include "index/restore_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/directories.h"
#include "common/file_replace.h"
#include "common/program_state.h"
#include "console/console_language.h"
#include "console/keys.h"
#include "dos/dos_file.h"
#include "index/backup_index.h"
#include "options/options.h"
#include "text/sjis.h"
#include "text/text_encoding.h"
#include "text/utf8.h"
#include "ui/file_selector.h"
#include "ui/message_box.h"
#include "ui/string_input.h"
#include "ui/window_stack.h"

RestoreIndexListRecord RestoreIndexList = {};
char RestoreIndexFileName[kRestoreIndexNameMax + 1] = "";

namespace {

constexpr int kPieceMax = 256;     // bytes of one line read at a time
constexpr int kSavePathMax = 129;  // RIDirectory + name when saving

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

// Whether the whole text of f (text mode: CR LF read as LF, ending at a Ctrl-Z) is
// UTF-8 by text::LooksLikeUtf8Text, read a block at a time.
bool TextLooksLikeUtf8(dos::File* f) {
  char buf[4096];
  text::Utf8TextJudge judge;
  for (size_t n; (n = dos::fread(buf, 1, sizeof buf, f)) != 0;)
    if (!judge.Feed(std::string_view(buf, n))) return false;
  return judge.Finish();
}

// Fills the list from the pieces of a file, as fgets reads them: at most kPieceMax
// bytes, each up to and with its newline. More entries than the table or the pool
// holds are left out, the first ones kept. A UTF-8 line that code page 932 cannot hold
// is taken back whole once its end shows it (Mark, Back).
class ListFiller {
 public:
  struct Mark {
    int used;
    int16_t count;
    bool full;
  };

  ListFiller() { RestoreIndexList.EntryCount = 0; }

  // Whether the list takes no more entries.
  bool Full() const { return full_; }

  void Offer(char* piece) {
    if (full_ || piece[0] != ':') return;
    const size_t n = std::strlen(piece);
    if (piece[n - 1] == '\n') piece[n - 1] = '\0';  // a last line may have none
    char entry[kRestoreEntryLengthMax + 1];
    if (!RestoreSideForm(piece + 1, entry)) return;
    const int size = static_cast<int>(std::strlen(entry)) + 1;
    if (used_ + size > kRestorePoolSize) {
      full_ = true;
      return;
    }
    char* slot = RestoreIndexList.Pool + used_;
    std::memcpy(slot, entry, static_cast<size_t>(size));
    used_ += size;
    RestoreIndexList.Entries[RestoreIndexList.EntryCount++] = slot;
    full_ = used_ >= kRestorePoolSize || RestoreIndexList.EntryCount >= kRestoreEntryMax;
  }

  Mark Here() const { return {used_, RestoreIndexList.EntryCount, full_}; }
  void Back(const Mark& m) {
    used_ = m.used;
    RestoreIndexList.EntryCount = m.count;
    full_ = m.full;
  }

 private:
  int used_ = 0;
  bool full_ = false;
};

// The pieces of a Shift-JIS file.
void ReadShiftJisEntries(dos::File* f, ListFiller& list) {
  char piece[kPieceMax + 1];
  while (!list.Full() && dos::fgets(piece, sizeof piece, f)) list.Offer(piece);
}

// Reads into buf up to max bytes of f, through the next newline at most, as fgets
// does, but counting them: a zero byte is a character of UTF-8 too. 0 at the end.
size_t ReadLinePart(dos::File* f, char* buf, size_t max) {
  size_t n = 0;
  for (int c; n < max && (c = dos::fgetc(f)) != EOF;) {
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}

// The pieces of a UTF-8 file (a byte order mark skipped), in code page 932 line by
// line: a line code page 932 cannot hold gives none, as with characters left out it
// could select other directories. A line is converted as it is read, in reads ending
// on whole characters, so that no line is held whole: what it gave is taken back once
// it fails.
void ReadUtf8Entries(dos::File* f, ListFiller& list) {
  constexpr int kChunk = 4096;
  char buf[kChunk + 4];  // a read and up to three bytes of a character cut by the last
  size_t carried = 0;
  ListFiller::Mark line_start = list.Here();
  bool line_ok = true;
  char piece[kPieceMax + 1];
  size_t piece_len = 0;
  const auto offer_piece = [&] {
    piece[piece_len] = '\0';
    if (line_ok) list.Offer(piece);
    piece_len = 0;
  };
  std::string cp932;
  for (bool first = true;; first = false) {
    const size_t n = ReadLinePart(f, buf + carried, kChunk);
    std::string_view s(buf, carried + n);
    if (first && s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    const bool newline = s.ends_with('\n');
    const bool line_ends = newline || n == 0;
    if (newline) s.remove_suffix(1);
    size_t whole = utf8::ValidPrefix(s);
    if (line_ends || !utf8::IsCutShort(s.substr(whole))) whole = s.size();
    if (line_ok && whole > 0) {
      cp932.clear();
      line_ok = sjis::FromUtf8(s.substr(0, whole), cp932);
      for (const char c : cp932) {
        piece[piece_len++] = c;
        if (piece_len == static_cast<size_t>(kPieceMax)) offer_piece();
      }
    }
    std::memmove(buf, s.data() + whole, s.size() - whole);
    carried = s.size() - whole;
    if (!line_ends) continue;
    if (newline) piece[piece_len++] = '\n';  // the piece ends with its line
    if (piece_len > 0) offer_piece();
    if (!line_ok) list.Back(line_start);
    if (n == 0 || list.Full()) return;
    line_start = list.Here();
    line_ok = true;
  }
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

  // The whole file decides its encoding, so it is read twice: to judge it, then for its
  // lines, which replace the list.
  const bool is_utf8 = TextLooksLikeUtf8(f.get());
  if (dos::fseek(f.get(), 0, SEEK_SET) != 0) return 0;
  ListFiller list;
  if (is_utf8) {
    ReadUtf8Entries(f.get(), list);
  } else {
    ReadShiftJisEntries(f.get(), list);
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
  std::snprintf(first, sizeof first, host::Translate("%s%sの"), Options.RIDirectory, RestoreIndexFileName);
  const char* const reading[] = {first, "リストアインデックスファイルを読み込んでいます．．．", nullptr};
  const WindowNo progress = ShowMessage(reading, nullptr, kMessageNotice);
  if (ReadRestoreIndexFile(RestoreIndexFileName) == 0) AskOrEscape(kReadFailed, kMessageCaution);
  CloseWindow(progress);
}

void SaveRestoreIndex() {
  for (;;) {
    char first[2 * kPathMax + 8];
    std::snprintf(first, sizeof first, host::Translate("%s%sに"), Options.RIDirectory, RestoreIndexFileName);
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
