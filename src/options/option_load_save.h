// The option menu's load and save items.
#pragma once

constexpr int kFileNameLineSize = 129;

// "ファイル名は%sです。" with the option file's name; allocated at start-up.
extern char* FileNameLine;
