#include "common/program_state.h"

#include <cstdio>
#include <cstdlib>

#include "common/cursor_keys.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/console_terminal.h"
#include "console/stdout.h"
#include "dos/dos_dir.h"

int16_t StartDrive = 0;
char StartDirectory[kPathSize] = "\\";
volatile sig_atomic_t BreakFlag = 0;
bool Unattended = false;
const char TitleLine[] = "ＭＩＲＡＬＯＦＴ　リストアユーティリティー　Version 2.02";

void ReturnToStartDirectory() {
  dos::setdisk(StartDrive);
  dos::chdir(StartDirectory);
}

void FatalError(const char* message) {
  conio::textmode(0);
  conio::clrscr();
  // The terminal as it was found, so that the message lands on the normal screen.
  conio::StopTerminal();
  host::WriteStdout(host::kShowFunctionKeys);
  host::WriteStdout(host::Translate(message));
  host::WriteStdout("\n");
  std::fflush(stdout);
  ReturnToStartDirectory();
  // The key definitions live in this process only; they are given back for tidiness.
  RemapCursorKeys(0);
  std::exit(1);
}

void OnBreak(int) {
  BreakFlag = 1;
  std::signal(SIGINT, OnBreak);
  conio::HideCursorAtNextUpdate();
}
