// Message boxes: a few centred lines in a framed box in the middle of the screen, as a
// question, a notice that waits for a key, or a progress note that stays up.
#pragma once

#include <cstdint>

#include "ui/window_stack.h"

// Text lines in display order, ended by a null pointer. The program's lists are
// constant tables; some have one empty slot that the caller fills before showing it
// (a slot left empty ends the list there).
using MessageList = const char* const*;

constexpr int kMessageCaution = 0;  // "注意！！", bell
constexpr int kMessageWarning = 1;  // "警告！", bell
constexpr int kMessageNotice = 2;   // "Push RETURN" when waiting, a blank title otherwise

constexpr int kMessageLineMax = 78;  // the widest line a box on the screen can hold
constexpr int kMessageListMax = 23;  // the most lines it can hold

// Shows list in a box of the given kind, each line in the language in use (a line that
// is no text of the program, one made with a name, as it is). With an answer buffer (2 bytes), waits for
// RETURN/'Y'/'y' ('Y'), SPACE/'N'/'n' ('N') or ESC (27), stores it with a zero byte,
// closes the box and returns 0. Without one, returns the box's WindowNo at once and
// leaves it open for the caller to close. -1 when no window is free. Lines beyond
// what the screen holds are left out; longer lines are cut.
int16_t ShowMessage(MessageList list, char* answer, int16_t kind);

// Shows list as a question (ShowMessage with an answer) and returns the answer: 'Y',
// 'N' or ESC. A box that cannot be opened ends the program with the internal error
// "内部エラー(routine/ShowMessage)".
char AskOrFail(MessageList list, int16_t kind, const char* routine);

// The same, but a box that cannot be opened answers ESC: the question is not asked and
// nothing it would have led to is done.
char AskOrEscape(MessageList list, int16_t kind);

// The caution that a typed value is longer than the max bytes its setting holds.
void ShowInputTooLong(int max);
