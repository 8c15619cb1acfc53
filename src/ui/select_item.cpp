/*
 * Spreads the items over the rows of the window, draws them all in the body attribute, then runs a
 * key loop that redraws just the item under the bar. Each pass draws that item reversed, waits for
 * a key and draws it plain again before the position changes, so one item at most is ever
 * reversed.
 */
#include "ui/select_item.h"

#include "console/keys.h"

#include <cstring>

namespace {

struct Layout {
  int first_row;
  int spacing;
};

// The column of an item: 2 when aligned left, else centred (1 when wider than the
// window).
int ItemColumn(const char* item, int width, int align) {
  if (align == -1) return 2;
  const int length = static_cast<int>(std::strlen(item));
  return length > width ? 1 : (width - length) / 2 + 1;
}

void WriteItem(const char* const* items, int i, Layout layout, int width, int align, int attr) {
  conio::textattr(attr);
  conio::gotoxy(ItemColumn(items[i], width, align), layout.first_row + i * layout.spacing);
  conio::cputs(items[i]);
}

}  // namespace

int16_t SelectItem(WindowNo w, const char* const* items, int initial, int align) {
  int n = 0;
  while (items[n]) ++n;
  if (n == 0) return -1;
  const WindowRecord* record = WindowRecordOf(w);
  if (!record) return -1;

  ClearWindow(w);
  // Puts the console's origin at the window's corner, as the columns and rows below are counted
  // from there.
  conio::window(record->winleft, record->wintop, record->winright, record->winbottom);
  const int width = record->winright - record->winleft + 1;
  const int height = record->winbottom - record->wintop + 1;

  int rows = height - 1;
  if (rows < n) return -1;
  int gap = rows - n;
  if (gap > 1) {
    gap = 1;
    rows -= 1;
  }
  // With height 12 and 5 items, rows goes from 11 to 10 and gap from 6 to 1: the items stand on
  // rows 3, 5, 7, 9 and 11.
  const Layout layout{2 + gap, rows / n};

  // Highlighting follows the current window's record, which is w for every caller.
  const WindowRecord* current = WindowRecordOf(CurrentWindow);
  const int body = current ? current->attribute : record->attribute;

  for (int i = 0; i < n; ++i) WriteItem(items, i, layout, width, align, body);

  int p = (initial >= 0 && initial < n) ? initial : 0;
  int key;
  do {
    WriteItem(items, p, layout, width, align, body | conio::kReverse);
    conio::textattr(body);
    key = conio::getch();
    // Done for RETURN and ESC too, so a caller that saves the window afterwards stores it without
    // the bar.
    WriteItem(items, p, layout, width, align, body);
    if (key == '2' || key == '6') ++p;
    if (key == '4' || key == '8') --p;
    if (p < 0) p = n - 1;
    if (p >= n) p = 0;
  } while (key != keys::kReturn && key != keys::kEscape);
  return key == keys::kReturn ? static_cast<int16_t>(p + 1) : 0;
}
