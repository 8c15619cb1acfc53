/*
 * Keeps two structures in step: the slots, which own each window's record, title and image, and
 * WindowOrder, which lists the used slot numbers from top to bottom. Opening draws on the screen
 * first and then captures the result as the image; closing frees the slot, drops it from the order
 * and repaints what is left. Repainting relies on the images alone, so text written into a window
 * after opening lasts only if SaveWindow is called while that window is on top.
 */
#include "ui/window_stack.h"

#include <cstring>
#include <new>

#include "common/program_state.h"
#include "console/console_language.h"
#include "text/sjis.h"

const char DefaultHelpLine[] = "2,4,6,8で移動 RETURNで決定 ESC";

WindowSlot WindowSlots[kWindowMax];
WindowNo WindowOrder[kWindowMax] = {};
int16_t WindowCount = 0;
WindowNo CurrentWindow = -1;

namespace {

// The range is tested first, so a number such as -1 never indexes the array.
bool IsOpen(WindowNo w) { return w >= 0 && w < kWindowMax && WindowSlots[w].Record; }

bool IsTop(WindowNo w) { return WindowCount > 0 && WindowOrder[0] == w && IsOpen(w); }

void WriteSpaces(int count) {
  for (int i = 0; i < count; ++i) conio::putch(' ');
}

void FreeSlot(WindowSlot& slot) {
  slot.Record.reset();
  slot.Title.reset();
  slot.Image.reset();
}

}  // namespace

// Touches no screen cells. WindowOrder keeps its old entries, which no longer count once
// WindowCount is 0.
void InitWindowStack() {
  for (WindowSlot& slot : WindowSlots) FreeSlot(slot);
  WindowCount = 0;
  CurrentWindow = -1;
}

void DrawTitleLine() {
  const char* const title = host::Translate(TitleLine);
  const int length = static_cast<int>(std::strlen(title));
  conio::gotoxy((conio::kScreenWidth - length) / 2 + 1, 1);
  conio::textattr(ColourTable[6] | conio::kReverse);
  conio::cputs(title);
  conio::textattr(ColourTable[7]);
}

WindowNo OpenWindow(const char* title, ColourIndex frame, int left, int top, int right, int bottom, ColourIndex body,
                    const char* help) {
  if (WindowCount >= kWindowMax) return -1;
  title = host::Translate(title);
  if (help) help = host::Translate(help);
  // Takes the lowest free slot. The number stays with the window while its place in WindowOrder
  // shifts.
  WindowNo w = 0;
  while (w < kWindowMax && WindowSlots[w].Record) ++w;
  if (w == kWindowMax) return -1;

  const int width = right - left + 1;
  const int height = bottom - top + 1;
  // A rectangle the console would not take could be neither drawn nor saved.
  if (width < 1 || height < 1 || left < 1 || top < 1 || right > conio::kScreenWidth || bottom > conio::kScreenHeight)
    return -1;

  // A title wider than the window is cut to it, at a character boundary so that no
  // lone lead byte reaches the screen.
  const size_t length = sjis::FitPrefix(title, static_cast<size_t>(width));
  // All memory is obtained before the stack or the screen changes, so a failure only has to
  // return; the pointers free whatever was allocated.
  std::unique_ptr<char[]> title_copy(new (std::nothrow) char[length + 1]);
  std::unique_ptr<WindowRecord> record(new (std::nothrow) WindowRecord{});
  std::unique_ptr<conio::Cell[]> image(new (std::nothrow) conio::Cell[static_cast<size_t>(width) * height]);
  if (!title_copy || !record || !image) return -1;
  std::memcpy(title_copy.get(), title, length);
  title_copy[length] = '\0';

  // Moves the entries down one place to free index 0. WindowCount is below kWindowMax here, so the
  // last write stays in range.
  for (int i = WindowCount; i > 0; --i) WindowOrder[i] = WindowOrder[i - 1];
  WindowOrder[0] = w;
  ++WindowCount;

  conio::window(left, top, right, bottom);
  conio::clrscr();

  const int bar = BarAttribute(frame);
  const int title_length = static_cast<int>(length);
  // With width 20 and a title of 7 bytes, start is 7: six spaces before the title, seven after it
  // from column 14.
  const int start = (width - title_length) / 2 + 1;
  conio::textattr(bar);
  if (start > 1) {
    conio::gotoxy(1, 1);
    WriteSpaces(start - 1);
    conio::gotoxy(start + title_length, 1);
    WriteSpaces(width - (start + title_length) + 1);
  }

  // The side frame is made by copying one cell, so the bottom-right cell is never
  // written as output and the window never scrolls.
  conio::gotoxy(1, 2);
  conio::putch(' ');
  conio::Cell frame_cell;
  // Cursor positions count from the window's corner but gettext takes screen coordinates, so this
  // reads the cell just written.
  conio::gettext(left, top + 1, left, top + 1, &frame_cell);
  for (int row = top + 1; row <= bottom; ++row) {
    conio::puttext(left, row, left, row, &frame_cell);
    conio::puttext(right, row, right, row, &frame_cell);
  }

  const int inner = width - 2;
  if (inner > 0) {
    conio::gotoxy(2, height);
    const int help_length = help ? static_cast<int>(std::strlen(help)) : 0;
    // A help text too wide for the bar is left out whole and the bar stays blank.
    if (!help || help_length > inner) {
      WriteSpaces(inner);
    } else {
      const int spare = inner - help_length;
      // An odd remainder goes to the right: spare 7 gives 3 spaces before the help and 4 after.
      WriteSpaces(spare / 2);
      conio::cputs(help);
      WriteSpaces(spare - spare / 2);
    }
  }

  conio::gotoxy(start, 1);
  conio::textattr(ColourAttribute(frame));
  conio::cputs(title_copy.get());

  // Must come before gettextinfo, which records the attribute in force; RedrawScreen and
  // SelectItem later use it as the body attribute.
  conio::textattr(ColourAttribute(body));
  conio::gettextinfo(record.get());
  conio::gettext(left, top, right, bottom, image.get());

  WindowSlot& slot = WindowSlots[w];
  slot.Record = std::move(record);
  slot.Title = std::move(title_copy);
  slot.Image = std::move(image);
  CurrentWindow = w;
  return w;
}

void CloseWindow(WindowNo w) {
  if (!IsOpen(w)) return;
  FreeSlot(WindowSlots[w]);
  // The entry has to go before RedrawScreen runs, as that dereferences the record of every listed
  // window and this one is already freed.
  int i = 0;
  while (i < WindowCount && WindowOrder[i] != w) ++i;
  for (; i + 1 < WindowCount; ++i) WindowOrder[i] = WindowOrder[i + 1];
  --WindowCount;
  // This lasts only when the stack is now empty; otherwise RedrawScreen makes the top window
  // current.
  if (CurrentWindow == w) CurrentWindow = -1;
  RedrawScreen();
}

int16_t SaveWindow(WindowNo w) {
  // A lower window may be partly covered, and its image would then take in cells of the windows
  // above.
  if (!IsTop(w)) return -1;
  const WindowRecord& r = *WindowSlots[w].Record;
  conio::gettext(r.winleft, r.wintop, r.winright, r.winbottom, WindowSlots[w].Image.get());
  return 0;
}

int16_t ClearWindow(WindowNo w) {
  if (!IsTop(w)) return -1;
  const WindowRecord& r = *WindowSlots[w].Record;
  conio::window(r.winleft + 1, r.wintop + 1, r.winright - 1, r.winbottom - 1);
  conio::clrscr();
  // Restores the full rectangle, so that later cursor positions count from the frame's corner
  // again.
  conio::window(r.winleft, r.wintop, r.winright, r.winbottom);
  SaveWindow(w);
  return 0;
}

int16_t RedrawScreen() {
  if (conio::FunctionKeysShown()) conio::HideFunctionKeys();
  conio::window(1, 1, conio::kScreenWidth, conio::kScreenHeight);
  conio::clrscr();
  DrawTitleLine();
  // Comes after the title row is drawn, so an empty stack still gets its background.
  if (WindowCount == 0) return -1;
  // The top window is at index 0 and is painted last, over the others, which also leaves it
  // current.
  for (int i = WindowCount - 1; i >= 0; --i) {
    const WindowNo w = WindowOrder[i];
    const WindowRecord& r = *WindowSlots[w].Record;
    conio::window(r.winleft, r.wintop, r.winright, r.winbottom);
    conio::clrscr();
    conio::textattr(r.attribute);
    CurrentWindow = w;
    conio::puttext(r.winleft, r.wintop, r.winright, r.winbottom, WindowSlots[w].Image.get());
  }
  return 0;
}

// The slot keeps ownership: the pointer is good only until CloseWindow or InitWindowStack frees
// the window.
const WindowRecord* WindowRecordOf(WindowNo w) { return IsOpen(w) ? WindowSlots[w].Record.get() : nullptr; }
