// The window stack: up to ten framed windows over a background that shows only the
// title row. Each window keeps an image of its own cells, so the whole screen can be
// repainted at any time from the bottom of the stack to the top.
#pragma once

#include <cstdint>
#include <memory>

#include "console/conio.h"

using WindowNo = int16_t;
// 0 to 7 in PC-9801 colour numbering (0 black, 1 blue, 2 red, 3 magenta, 4 green,
// 5 cyan, 6 yellow, 7 white); 8 to 15 the colour of value - 8 in reverse video.
using ColourIndex = int16_t;

constexpr int kWindowMax = 10;

// PC-9801 colour number to console colour number.
inline constexpr int ColourTable[8] = {0, 1, 4, 5, 2, 3, 14, 15};

// The console attribute of a ColourIndex: plain below 8, reverse video from 8 on.
constexpr int ColourAttribute(int colour) { return ColourTable[colour & 7] | (colour >= 8 ? conio::kReverse : 0); }

// The attribute of a window's frame ring: its frame colour in reverse video, always.
constexpr int BarAttribute(int frame) { return ColourTable[frame & 7] | conio::kReverse; }

// The help text of the menu windows.
extern const char DefaultHelpLine[];

// The console's text-window information, taken right after the window was drawn: its
// rectangle and its body attribute are what the toolkit uses.
using WindowRecord = conio::text_info;

// One of the ten slots. A slot without a record is free.
struct WindowSlot {
  std::unique_ptr<WindowRecord> Record;
  std::unique_ptr<char[]> Title;
  std::unique_ptr<conio::Cell[]> Image;  // width x height cells, as last saved
};

extern WindowSlot WindowSlots[kWindowMax];
// The open windows, top first, and their count.
extern WindowNo WindowOrder[kWindowMax];
extern int16_t WindowCount;
// The window whose record item highlighting uses; -1 for none.
extern WindowNo CurrentWindow;

// Empties the stack: every slot free, no window open, no current window.
void InitWindowStack();

// Draws a framed window (rectangle in screen coordinates, frame included) with title
// on row 1 and help centred in the bottom bar (help may be null), both in the language
// in use (host::Translate), puts it on top of
// the stack and leaves it the console's text window with its body attribute. Returns
// its WindowNo, or -1 (nothing changed) when ten windows are open, the rectangle does
// not lie on the screen or memory is short.
WindowNo OpenWindow(const char* title, ColourIndex frame, int left, int top, int right, int bottom, ColourIndex body,
                    const char* help);

// Frees window w wherever it lies in the stack and repaints the screen. A w that is
// not open is passed over.
void CloseWindow(WindowNo w);

// Copies what the screen shows inside the top window w into its image: 0, or -1 when
// w is not the top window.
int16_t SaveWindow(WindowNo w);

// Blanks the inside of the top window w (all but the frame) and saves it: 0, or -1
// when w is not the top window.
int16_t ClearWindow(WindowNo w);

// Paints the background (title row) and every open window from its image, bottom to
// top, hiding the function-key row. The top window ends as the current window and the
// console's text window. Returns 0, or -1 when no window is open.
int16_t RedrawScreen();

// Writes TitleLine centred on screen row 1, yellow in reverse video, and leaves the
// attribute white. The text window must be the whole screen.
void DrawTitleLine();

// The record of an open window, or null when w is not open.
const WindowRecord* WindowRecordOf(WindowNo w);
