// A small program on the terminal console, for the end-to-end tests: it draws frames
// of double-byte text and reverse video, then shows every key it reads (in hex) and how
// many breaks came.
//
// Keys: q ends normally (the terminal is given back at exit); f ends as FatalError does
// (message on standard output, exit status 1); r writes a line to standard output,
// which hands the terminal over until the next key; h shows or hides the function-key
// row; a reads the keys after it as at a prompt whose ESC ends the run
// (conio::EscapeAtOnce). Argument: a file to write the process id into.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/conio.h"
#include "console/console_terminal.h"
#include "console/pc98_keys.h"
#include "console/stdout.h"

namespace {

volatile std::sig_atomic_t breaks = 0;

void OnBreak(int) {
  breaks = breaks + 1;
  std::signal(SIGINT, OnBreak);
}

void DefineCursorKeys() {
  const struct {
    int key;
    char digit;
  } keys[] = {{pc98::kKeyUp, '8'}, {pc98::kKeyLeft, '4'}, {pc98::kKeyRight, '6'}, {pc98::kKeyDown, '2'}};
  for (const auto& k : keys) {
    unsigned char buffer[20] = {static_cast<unsigned char>(k.digit), 0xFF, 0};
    pc98::SetKeyDefinition(k.key, buffer);
  }
}

void DrawFrames() {
  conio::textattr(15);
  conio::clrscr();
  conio::gotoxy(3, 1);
  conio::textattr(14 | conio::kReverse);
  conio::cputs(" 反転表示 ");
  conio::textattr(15);
  // A frame of characters the terminal draws one cell wide (box drawing, ×, °) and
  // two cells wide (kanji, kana, full-width letters): its right side must line up.
  const char* frame[] = {"┌────┐", "│漢字かな│", "│×ＡＢ°│", "└────┘"};
  for (int i = 0; i < 4; ++i) {
    conio::gotoxy(3, 3 + i);
    conio::cputs(frame[i]);
  }
  conio::gotoxy(1, 8);
  conio::cputs("ＡＢ");
  conio::gotoxy(5, 8);
  conio::putch('|');
  conio::gotoxy(5, 9);
  conio::putch('|');
}

void DrawStatus(const std::string& keys) {
  conio::window(1, 11, 80, 12);
  conio::textattr(7);
  conio::clrscr();
  conio::cprintf("keys:%s", keys.c_str());
  conio::gotoxy(1, 2);
  conio::cprintf("breaks=%d", static_cast<int>(breaks));
  conio::window(1, 1, 80, 25);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  if (conio::StartTerminal() != 0) {
    std::fprintf(stderr, "console_demo: %s\n", conio::TerminalError());
    return 2;
  }
  std::signal(SIGINT, OnBreak);
  DefineCursorKeys();
  conio::textmode(0);
  conio::_setcursortype(0);
  DrawFrames();
  std::string keys;
  int shown_breaks = -1;
  std::unique_ptr<conio::EscapeAtOnce> at_once;
  for (;;) {
    if (shown_breaks != breaks) {
      shown_breaks = breaks;
      DrawStatus(keys);
    }
    const int key = conio::getch();
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", key);
    keys += hex;
    if (keys.size() > 60) keys.erase(0, keys.size() - 60);
    DrawStatus(keys);
    if (key == 'q') return 0;
    if (key == 'f') {
      conio::textmode(0);
      conio::clrscr();
      host::WriteStdout(host::kShowFunctionKeys);
      host::PrintStdout("%s\n", "致命的なエラー(テスト)");
      std::exit(1);
    }
    if (key == 'a') at_once = std::make_unique<conio::EscapeAtOnce>();
    if (key == 'r') host::WriteStdout("外に書いた行\n");
    if (key == 'h') {
      if (conio::FunctionKeysShown()) {
        conio::HideFunctionKeys();
      } else {
        conio::ShowFunctionKeys();
      }
    }
  }
}
