#include "shell/option_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/directories.h"
#include "common/program_state.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/stdout.h"
#include "index/backup_index.h"
#include "options/archivers.h"
#include "options/options.h"
#include "shell/option_load_save.h"
#include "text/sjis.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/select_item.h"
#include "ui/string_input.h"
#include "ui/window_stack.h"

char* OptionLines[kOptionLineCount + 1] = {};

const char* const RestoreDriveWarning[5] = {
    "リストアドライブ／ディレクトリの変更を行なったため、",
    "バックアップ／リストアインデックスリスト間の整合性が",
    "とれなくなりました。バックアップインデックスリストと",
    "リストアインデックスリストを再度読み込んでください。",
    nullptr,
};

namespace {

// Every label is 21 bytes, so the colons line up; the prompts of the change dialog are
// the labels without their padding.
constexpr int kLabelLength = 21;
constexpr const char* kLabels[6] = {
    "アーカイバ&オプション: ", "リストアドライブ     : ", "ソースドライブ       : ",
    "ワークドライブ       : ", "ＲＩディレクトリ     : ", "ＫＥＳＴＯＶＡＮ     : ",
};
constexpr bool LabelsLineUp() {
  for (const char* label : kLabels)
    if (std::string_view(label).size() != kLabelLength + 2) return false;
  return true;
}
static_assert(LabelsLineUp());
constexpr const char* kBackLine = "オプションメニューに戻る";

constexpr int kInputSize = 257;                   // what GetString can hand back
constexpr int kInputMax = kOptionLineSize - 1;    // what the change dialog takes
constexpr int kListInnerWidth = 66 - 15 + 1 - 2;  // the option list, frame excluded

enum Item {
  kArchiverItem = 1,
  kRestoreDriveItem,
  kSourceDrivesItem,
  kWorkDirectoryItem,
  kRIDirectoryItem,
  kKestovanItem,
  kBackItem
};

// Line i (0-based) := text, cut at a character boundary to what its buffer holds.
void SetLine(int i, std::string_view text) {
  const size_t n = sjis::FitPrefix(text, kOptionLineSize - 1);
  std::memcpy(OptionLines[i], text.data(), n);
  OptionLines[i][n] = '\0';
}

// The rules for a typed directory: a text beginning with "." becomes the start
// directory, and "X:." the start drive's start directory, whatever letter X is.
std::string DirectoryValue(std::string text) {
  if (!text.empty() && text[0] == '.') text = StartDirectory;
  if (text.size() == 3 && text[2] == '.')
    text = std::string(1, static_cast<char>('A' + StartDrive)) + ":" + StartDirectory;
  if (!sjis::EndsInBackslash(text)) text += '\\';
  return text;
}

// Stores a typed value into a field of capacity max, or says that it does not fit and
// leaves the field alone. Returns whether it was stored.
bool StoreOrRefuse(char* field, int max, const std::string& value) {
  if (value.size() > static_cast<size_t>(max)) {
    ShowInputTooLong(max);
    return false;
  }
  SetText(field, max, value.c_str());
  return true;
}

void SetArchiver(const char* input) {
  const std::string upper = sjis::UpperAscii(input);
  for (const ArchiverRow& row : NamedArchivers) {
    if (upper == row.Name) {
      Options.Archiver = row.Kind;
      return;
    }
  }
  if (StoreOrRefuse(Options.CustomArchiver, kCustomArchiverMax, upper)) Options.Archiver = Custom;
}

// Says why a typed value is not taken, in the words the command line uses for it.
void Refuse(const char* message) {
  const char* const lines[] = {message, nullptr};
  AskOrEscape(lines, kMessageCaution);
}

void SetRestoreDrive(const char* input) {
  if (!IsDriveValue(input)) {
    Refuse(kBadDriveMessage);
    return;
  }
  std::string value = input;
  if (!sjis::EndsInBackslash(value)) value += '\\';
  if (!StoreOrRefuse(Options.RestoreDrive, kPathMax, value)) return;
  // The backup index was mapped onto the old restore drive: it no longer fits.
  AskOrEscape(RestoreDriveWarning, kMessageCaution);
  BackupIndexList.DiskCount = 0;
}

// Words at blanks, at most four; a fifth and later words are passed over. A word that
// cannot be a drive refuses the input as a whole.
void SetSourceDrives(std::string_view input) {
  std::string words[kSourceDriveMax];
  int count = 0;
  size_t i = 0;
  while (count < kSourceDriveMax) {
    while (i < input.size() && input[i] == ' ') ++i;
    if (i == input.size()) break;
    const size_t end = std::min(input.find(' ', i), input.size());
    words[count] = std::string(input.substr(i, end - i));
    if (!IsDriveValue(words[count++])) {
      Refuse(kBadDriveMessage);
      return;
    }
    i = end;
  }
  for (int j = 0; j < count; ++j) SetText(Options.SourceDrives[j], kPathMax, words[j].c_str());
  Options.SourceDriveCount = static_cast<int16_t>(count);
}

// A typed directory: refused when it ends in a lone lead byte (no directory).
void SetDirectoryItem(char* field, const char* input, const char* refusal) {
  if (sjis::EndsInLoneLead(input)) {
    Refuse(refusal);
    return;
  }
  StoreOrRefuse(field, kPathMax, DirectoryValue(input));
}

// Applies the text typed for item k of the change dialog.
void ApplyInput(int k, const char* input) {
  if (std::strlen(input) > static_cast<size_t>(kInputMax)) {
    ShowInputTooLong(kInputMax);
    return;
  }
  switch (k) {
    case kArchiverItem: SetArchiver(input); break;
    case kRestoreDriveItem: SetRestoreDrive(input); break;
    case kSourceDrivesItem: SetSourceDrives(input); break;
    case kWorkDirectoryItem: SetDirectoryItem(Options.WorkDirectory, input, "ワークドライブの指定が違います。"); break;
    case kRIDirectoryItem: SetDirectoryItem(Options.RIDirectory, input, "ＲＩディレクトリの指定が違います。"); break;
    case kKestovanItem: SetText(Options.KestovanCommand, kKestovanCommandMax, input); break;
    default: break;
  }
}

}  // namespace

void BuildOptionLines() {
  sjis::UpperAscii(Options.RestoreDrive);
  for (int i = 0; i < Options.SourceDriveCount; ++i) sjis::UpperAscii(Options.SourceDrives[i]);
  sjis::UpperAscii(Options.WorkDirectory);
  sjis::UpperAscii(Options.RIDirectory);
  sjis::UpperAscii(Options.KestovanCommand);

  const auto label = [](int i) { return std::string(host::Translate(kLabels[i])); };
  std::string sources = label(2);
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    sources += Options.SourceDrives[i];
    sources += ' ';
  }
  SetLine(0, label(0) + ArchiverTable[Options.Archiver].Name);
  SetLine(1, label(1) + Options.RestoreDrive);
  SetLine(2, sources);
  SetLine(3, label(3) + Options.WorkDirectory);
  SetLine(4, label(4) + Options.RIDirectory);
  SetLine(5, label(5) + Options.KestovanCommand);
  SetLine(6, host::Translate(kBackLine));
  OptionLines[kOptionLineCount] = nullptr;
}

void OptionMenu() {
  static constexpr MenuItem kItems[] = {
      {"オプションの表示", ShowOptions},
      {"オプションの変更",
       [] {
         SetOptions();
         GoToDirectory(Options.WorkDirectory);
       }},
      {"オプションの読み込み",
       [] {
         LoadOptions();
         GoToDirectory(Options.WorkDirectory);
       }},
      {"オプションの保存", SaveOptions},
      {"メインメニューに戻る", nullptr},
  };
  const int w = OpenWindow("オプションメニュー", 13, 21, 4, 60, 16, 7, DefaultHelpLine);
  if (w < 0) return;
  RunMenu(w, kItems, "OptionMenu", MenuFailure::kReport);
}

namespace {

// An option line as the two windows show it: what fits inside the frame, so a long
// value does not run on over it.
std::string Shown(const char* line) {
  const std::string_view text(line);
  return std::string(text.substr(0, sjis::FitPrefix(text, kListInnerWidth)));
}

}  // namespace

void ShowOptions() {
  const int w = OpenWindow("オプション一覧", 12, 15, 5, 66, 19, 7, nullptr);
  if (w < 0) return;
  BuildOptionLines();
  for (int i = 0; i < 6; ++i) {
    conio::gotoxy(2, 2 * i + 3);
    conio::cputs(Shown(OptionLines[i]).c_str());
  }
  conio::getch();
  CloseWindow(w);
}

void SetOptions() {
  const int w = OpenWindow("オプションの変更", 13, 15, 5, 66, 21, 7, "2,4,6,8で選択 RETURNで入力");
  if (w < 0) return;
  int k = 1;
  std::string shown[kOptionLineCount];
  const char* items[kOptionLineCount + 1] = {};
  for (;;) {
    BuildOptionLines();
    for (int i = 0; i < kOptionLineCount; ++i) {
      shown[i] = Shown(OptionLines[i]);
      items[i] = shown[i].c_str();
    }
    k = SelectItem(w, items, k - 1, -1);
    if (SaveWindow(w) < 0) FatalError("内部エラー(SetOptions)");
    if (k == 0 || k == kBackItem) {
      CloseWindow(w);
      return;
    }
    if (k < 0) {
      host::WriteStdout("Error on SelectItem\n");
      CloseWindow(w);
      return;
    }
    std::string prompt(OptionLines[k - 1], sjis::FitPrefix(OptionLines[k - 1], kLabelLength));
    while (!prompt.empty() && prompt.back() == ' ') prompt.pop_back();

    char input[kInputSize] = "";
    const int n = GetString(prompt.c_str(), input);
    if (n < 0) FatalError("内部エラー(SetOptions/GetString)");
    if (n > 0) ApplyInput(k, input);
  }
}
