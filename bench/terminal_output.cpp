// How many bytes the terminal backend sends for the screen changes the program makes
// most: (a) one move of a reverse-video menu bar, (b) the close of a window over a menu
// (the whole screen rebuilt from window images, most cells unchanged), against (c) a
// full repaint of the same screen. The backend runs on a pseudo-terminal; the bytes are
// counted on its master side. Run by hand: build/bench/bench_terminal_output
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <vector>

#include "host/conio.h"
#include "host/console_terminal.h"

namespace {

struct Rect {
  int l, t, r, b;
};

constexpr Rect kMenu = {20, 3, 61, 13};
constexpr Rect kBox = {24, 7, 57, 15};
const char* const kItems[] = {"フルリストア", "パーシャルリストア", "オプション", "KESTOVAN起動", "終了"};

// Reads what the pseudo-terminal has passed on, until it has been quiet for a while.
size_t Drain(int master) {
  size_t total = 0;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 100) == 1) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

void Frame(const Rect& r, int bar, int body, const char* title) {
  conio::window(r.l, r.t, r.r, r.b);
  conio::textattr(bar);
  conio::clrscr();
  conio::gotoxy((r.r - r.l + 1 - static_cast<int>(std::strlen(title))) / 2 + 1, 1);
  conio::cputs(title);
  conio::window(r.l + 1, r.t + 1, r.r - 1, r.b - 1);
  conio::textattr(body);
  conio::clrscr();
}

void Item(int i, bool selected) {
  conio::window(kMenu.l + 1, kMenu.t + 1, kMenu.r - 1, kMenu.b - 1);
  conio::textattr(selected ? 7 | conio::kReverse : 7);
  conio::gotoxy(3, 2 * i + 1);
  conio::cprintf(" %d. %-24s", i + 1, kItems[i]);
}

void Background() {
  conio::window(1, 1, 80, 25);
  conio::textattr(15);
  conio::clrscr();
  const char* title = "ＭＩＲＡＬＯＦＴ　リストアユーティリティー　Version 2.02";
  conio::gotoxy((80 - static_cast<int>(std::strlen(title))) / 2 + 1, 1);
  conio::textattr(14 | conio::kReverse);
  conio::cputs(title);
  conio::textattr(15);
}

}  // namespace

int main() {
  // A UTF-8 locale, the user's own when it is one.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "");
  }
  int master = -1, slave = -1;
  winsize size{conio::kScreenHeight, conio::kScreenWidth, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  FILE* out = fdopen(dup(slave), "w");
  FILE* in = fdopen(dup(slave), "r");
  host::TerminalConsole terminal;
  std::string error;
  if (!terminal.Open(out, in, "xterm-256color", &error)) {
    std::fprintf(stderr, "terminal_output: %s\n", error.c_str());
    return 1;
  }
  conio::ResetConsole();
  conio::HideFunctionKeys();
  conio::_setcursortype(0);
  conio::SetBackend(&terminal);

  // The main menu with its first item selected.
  Background();
  Frame(kMenu, 3 | conio::kReverse, 7, "メインメニュー");
  for (int i = 0; i < 5; ++i) Item(i, i == 0);
  std::vector<conio::Cell> menu((kMenu.r - kMenu.l + 1) * (kMenu.b - kMenu.t + 1));
  conio::gettext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());
  conio::Present();
  const size_t first = Drain(master);

  // (a) The bar moves down one item.
  Item(0, false);
  Item(1, true);
  conio::Present();
  const size_t bar_move = Drain(master);
  conio::gettext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());

  // A message box over the menu.
  Frame(kBox, 6 | conio::kReverse, 7, "注意！！");
  conio::gotoxy(3, 3);
  conio::cputs("ディスク1を入れてください");
  conio::Present();
  Drain(master);

  // (b) It closes: background, then the menu from its image.
  Background();
  conio::window(kMenu.l, kMenu.t, kMenu.r, kMenu.b);
  conio::clrscr();
  conio::puttext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());
  conio::Present();
  const size_t window_close = Drain(master);

  // (c) The same screen repainted whole, on a terminal opened anew.
  terminal.Close();
  Drain(master);
  if (!terminal.Open(out, in, "xterm-256color", &error)) return 1;
  conio::Present();
  const size_t full = Drain(master);

  conio::SetBackend(nullptr);
  terminal.Close();
  Drain(master);

  std::printf("%-48s %8s\n", "terminal output (80 x 25, xterm-256color, UTF-8)", "bytes");
  std::printf("%-48s %8zu\n", "first screen (title and menu)", first);
  std::printf("%-48s %8zu\n", "(a) menu bar moves one item", bar_move);
  std::printf("%-48s %8zu\n", "(b) window over the menu closes (full rebuild)", window_close);
  std::printf("%-48s %8zu\n", "(c) full repaint of the same screen", full);
  std::fclose(out);
  std::fclose(in);
  close(master);
  close(slave);
  return 0;
}
