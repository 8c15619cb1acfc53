/*
 * Measures the translated lines, opens a box centred around the widest and writes each with the
 * same cut that measured it. The answer buffer decides the rest: with one, keys are read until
 * AnswerOf maps one to a reply and the box closes; without one, the box stays up and its number is
 * returned. The two Ask functions supply the buffer and differ in how they take a failed opening.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/program_state.h"
#include "console/console_language.h"
#include "console/keys.h"
#include "text/sjis.h"

namespace {

constexpr int kPushReturnLength = 11;  // the length of "Push RETURN"
constexpr int kBell = 7;

const char* TitleOf(int kind, bool waits) {
  switch (kind) {
    case kMessageWarning: return "警告！";
    case kMessageNotice: return waits ? "Push RETURN" : "　";
    default: return "注意！！";
  }
}

int AnswerOf(int key) {
  switch (key) {
    case keys::kReturn:
    case 'Y':
    case 'y': return 'Y';
    case keys::kSpace:
    case 'N':
    case 'n': return 'N';
    case keys::kEscape: return keys::kEscape;
    default: return 0;
  }
}

}  // namespace

int16_t ShowMessage(MessageList texts, char* answer, int16_t kind) {
  const char* list[kMessageListMax];
  int n = 0;
  // The least width, so that the title "Push RETURN" fits above shorter lines.
  int widest = kPushReturnLength;
  for (; texts[n] && n < kMessageListMax; ++n) {
    list[n] = host::Translate(texts[n]);
    const int length = static_cast<int>(sjis::FitPrefix(list[n], kMessageLineMax));
    widest = std::max(widest, length);
  }

  const int left = (conio::kScreenWidth - widest) / 2;
  // The box is widest + 2 columns across, the outer two for the frame.
  const int right = left + widest + 1;
  const int top = (conio::kScreenHeight - n) / 2;
  const int bottom = top + n + 1;
  const WindowNo w = OpenWindow(TitleOf(kind, answer != nullptr), 14, left, top, right, bottom, 7, nullptr);
  if (w < 0) return -1;

  for (int i = 0; i < n; ++i) {
    const int length = static_cast<int>(sjis::FitPrefix(list[i], kMessageLineMax));
    // With widest 11, a line of 5 bytes covers columns 5 to 9 of 13.
    conio::gotoxy((widest - length) / 2 + 2, i + 2);
    for (int j = 0; j < length; ++j) conio::putch(static_cast<unsigned char>(list[i][j]));
  }
  // The image OpenWindow took has no text yet; without this save a repaint would lose the lines.
  SaveWindow(w);
  if (kind == kMessageCaution || kind == kMessageWarning) conio::putch(kBell);

  if (!answer) {
    conio::Present();  // a progress note: on the terminal before the work it announces
    return w;
  }
  int reply = 0;
  while (reply == 0) reply = AnswerOf(conio::getch());
  answer[0] = static_cast<char>(reply);
  answer[1] = '\0';
  CloseWindow(w);
  return 0;
}

char AskOrFail(MessageList list, int16_t kind, const char* routine) {
  char answer[2] = {};
  if (ShowMessage(list, answer, kind) < 0) {
    char message[96];
    std::snprintf(message, sizeof message, host::Translate("内部エラー(%s/ShowMessage)"), routine);
    FatalError(message);
  }
  return answer[0];
}

char AskOrEscape(MessageList list, int16_t kind) {
  char answer[2] = {};
  return ShowMessage(list, answer, kind) < 0 ? static_cast<char>(keys::kEscape) : answer[0];
}

void ShowInputTooLong(int max) {
  char limit[48];
  std::snprintf(limit, sizeof limit, host::Translate("%dバイトまで入力できます。"), max);
  const char* const lines[] = {"入力が長過ぎます。", limit, nullptr};
  AskOrEscape(lines, kMessageCaution);
}
