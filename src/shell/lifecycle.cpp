#include "shell/lifecycle.h"

int16_t StartDrive = 0;
char StartDirectory[129] = "\\";
volatile sig_atomic_t BreakFlag = 0;
const char TitleLine[] = "ＭＩＲＡＬＯＦＴ　リストアユーティリティー　Version 2.02";
