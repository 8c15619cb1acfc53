#include "ui/string_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/keys.h"
#include "text/sjis.h"
#include "ui/window_stack.h"

int16_t GetString(const char* title, char* buffer, int size) {
  const WindowNo w = OpenWindow(title, 13, 10, 22, 71, 24, 7, nullptr);
  if (w < 0) return -1;
  conio::gotoxy(2, 2);
  conio::_setcursortype(1);

  const int limit = std::min(kStringInputMax, size - 1);
  char line[kStringInputMax + 1];
  int n = 0;
  while (n < limit) {
    const int key = conio::getch();
    if (key == keys::kReturn) break;
    if (key == keys::kEscape) {
      n = 0;
      break;
    }
    if (key == keys::kBackspace) {
      if (n > 0) {
        --n;
        conio::putch(keys::kBackspace);
        conio::putch(' ');
        conio::putch(keys::kBackspace);
      }
    } else if (n == limit - 1 && sjis::IsLead(static_cast<unsigned char>(key)) &&
               !sjis::EndsInLoneLead(std::string_view(line, static_cast<size_t>(n)))) {
      // A double-byte character no longer fits: it is dropped whole, so the line never
      // ends in half a character and the other half cannot answer the next question.
      conio::getch();
    } else if (key >= 32) {
      conio::putch(key);
      line[n++] = static_cast<char>(key);
    }
  }
  if (n > 0) {
    std::memcpy(buffer, line, static_cast<size_t>(n));
    buffer[n] = '\0';
  }

  conio::_setcursortype(0);
  CloseWindow(w);
  return static_cast<int16_t>(n);
}
