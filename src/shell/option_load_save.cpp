/*
 * Reloads the option file, or saves the settings under a name the user confirms or retypes.
 * SaveOptions loops over BuildFileNameLine and its question until the answer is neither 'N' nor
 * ESC, so the name on screen matches Options.OptionFilePath, the path it has just stored.
 * FileNameLine must be allocated before either is called.
 */
#include "shell/option_load_save.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/program_state.h"
#include "console/console_language.h"
#include "console/keys.h"
#include "index/restore_index.h"
#include "options/option_file.h"
#include "options/options.h"
#include "text/sjis.h"
#include "ui/message_box.h"
#include "ui/string_input.h"
#include "ui/window_stack.h"

char* FileNameLine = nullptr;

namespace {

constexpr int kInputSize = 257;  // what GetString can hand back

constexpr const char* kNameBefore = "ファイル名は";
constexpr const char* kNameAfter = "です。";
constexpr std::string_view kCut = "...";

const char* const kLoadQuestion[] = {"オプションファイルを読み込みます", "よろしいですか？(Y/N)", nullptr};
const char* const kLoadProgress[] = {"オプションファイルを読み込み中．．．", nullptr};
const char* const kLoadDone[] = {"オプションファイルを読み込みました。", nullptr};
// Not const like its neighbours: SaveOptions puts FileNameLine into slot 1 before each question.
const char* kSaveQuestion[] = {
    "オプションファイルを保存します",
    nullptr,  // the file-name line
    "エスケープキー(ESC)で中止します。",
    "よろしいですか？(Y/N)",
    nullptr,
};
const char* const kSaveProgress[] = {"オプションファイルを保存中．．．", nullptr};
const char* const kSaveFailed[] = {"保存できませんでした。", nullptr};
const char* const kSaveDone[] = {"保存しました。", nullptr};

// The last characters of s that fit max bytes, starting on a character boundary.
std::string_view FitSuffix(std::string_view s, size_t max) {
  // Steps over whole characters: for two double-byte characters followed by "AB" (6 bytes) and max
  // 3, i goes 0, 2, 4 and "AB" is left, one byte under the limit.
  size_t i = 0;
  while (s.size() - i > max) i += sjis::CharacterLength(s, i);
  return s.substr(i);
}

}  // namespace

void BuildFileNameLine() {
  const std::string_view path = Options.OptionFilePath;
  const std::string_view before = host::Translate(kNameBefore);
  const std::string_view after = host::Translate(kNameAfter);
  // Room for the name in bytes. Both words and kCut together must stay within kMessageLineMax,
  // since these subtractions are unsigned.
  const size_t room = kMessageLineMax - before.size() - after.size();
  std::string shown(path);
  if (path.size() > room) shown = std::string(kCut) + std::string(FitSuffix(path, room - kCut.size()));
  std::snprintf(FileNameLine, kFileNameLineSize, "%.*s%s%.*s", static_cast<int>(before.size()), before.data(),
                shown.c_str(), static_cast<int>(after.size()), after.data());
}

void LoadOptions() {
  const char answer = AskOrEscape(kLoadQuestion, kMessageCaution);
  if (answer == 'N' || answer == keys::kEscape) return;
  const int progress = ShowMessage(kLoadProgress, nullptr, kMessageNotice);
  ReadOptionFile(nullptr);
  // A negative number means that no progress window was opened.
  if (progress >= 0) CloseWindow(progress);
  AskOrEscape(kLoadDone, kMessageNotice);
}

void SaveOptions() {
  for (;;) {
    BuildFileNameLine();
    kSaveQuestion[1] = FileNameLine;
    const char answer = AskOrEscape(kSaveQuestion, kMessageCaution);
    // Nothing is written, but a name typed in an earlier round stays in Options.OptionFilePath.
    if (answer == keys::kEscape) return;
    if (answer != 'N') break;

    char input[kInputSize] = "";
    const int n = GetString("オプションファイル名", input);
    if (n < 0) FatalError("内部エラー(SaveOptions/GetString)");
    // Nothing entered: the question comes back with the name unchanged.
    if (n == 0) continue;
    if (std::string_view(input).size() > static_cast<size_t>(kPathMax)) {
      ShowInputTooLong(kPathMax);
      continue;
    }
    SetText(Options.OptionFilePath, kPathMax, input);
  }
  const int progress = ShowMessage(kSaveProgress, nullptr, kMessageNotice);
  // The entries of the restore index list are handed over too; a result of 0 means failure.
  const int ok = WriteOptionFile(std::span<char* const>(RestoreIndexList.Entries, RestoreIndexList.EntryCount));
  if (progress >= 0) CloseWindow(progress);
  if (ok == 0) {
    AskOrEscape(kSaveFailed, kMessageCaution);
  } else {
    AskOrEscape(kSaveDone, kMessageNotice);
  }
}
