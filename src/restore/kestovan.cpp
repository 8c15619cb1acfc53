#include "restore/kestovan.h"

#include <string>
#include <string_view>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/keys.h"
#include "options/options.h"
#include "programs/command.h"
#include "text/sjis.h"
#include "ui/message_box.h"
#include "ui/string_input.h"
#include "ui/window_stack.h"

namespace {

constexpr int kInputSize = 257;  // what GetString can hand back

// The longest command line (127 + 1 + 256 bytes) takes five rows of a message box.
constexpr int kCommandRowMax = 5;

// Splits text into rows of at most kMessageLineMax bytes at character boundaries.
int SplitRows(std::string_view text, std::string (&rows)[kCommandRowMax]) {
  int count = 0;
  while (count < kCommandRowMax) {
    const size_t n = sjis::FitPrefix(text, kMessageLineMax);
    rows[count++] = std::string(text.substr(0, n));
    text.remove_prefix(n);
    if (text.empty()) break;
  }
  return count;
}

// Asks for the arguments and confirms the command line. Returns false when the user
// gave up; command then is not to be run.
bool AskCommandLine(std::string& command) {
  for (;;) {
    char typed[kInputSize] = "";
    const int n = GetString("起動オプション／引数の入力", typed);
    if (n < 0) FatalError("内部エラー(DoKestovan/GetString)");
    if (n == 0) return false;
    command = std::string(Options.KestovanCommand) + " " + typed;

    // A command line wider than a box line is shown whole, over several rows.
    std::string rows[kCommandRowMax];
    const int row_count = SplitRows(command, rows);
    const char* lines[4 + kCommandRowMax + 1];
    int i = 0;
    lines[i++] = "ＫＥＳＴＯＶＡＮを";
    for (int r = 0; r < row_count; ++r) lines[i++] = rows[r].c_str();
    lines[i++] = "で起動します。";
    lines[i++] = "エスケープキー(ESC)で中止します。";
    lines[i++] = "よろしいですか？(Y/N)";
    lines[i] = nullptr;

    const char answer = AskOrEscape(lines, kMessageCaution);
    if (answer == 'N') continue;
    return answer != keys::kEscape;
  }
}

}  // namespace

void DoKestovan() {
  std::string command;
  if (!AskCommandLine(command)) return;

  if (!conio::FunctionKeysShown()) conio::ShowFunctionKeys();
  conio::window(1, 1, conio::kScreenWidth, conio::kScreenHeight - 1);
  conio::clrscr();
  // Whether it ran, and how it ended, changes nothing here: a line too long for the
  // interpreter is simply not run.
  dos::system(command.c_str());
  RedrawScreen();
}
