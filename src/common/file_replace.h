// Saving a file without risking the old one: the new version is written beside it and
// put in its place only when it is complete.
#pragma once

#include <cstdint>
#include <functional>

#include "dos/dos_file.h"

// Writes target anew in text mode (dos::ReplaceFile): write(f) fills a new hidden file
// beside it, which takes target's place only when it was written completely. A failed
// or interrupted save leaves target as it was and no new file. Returns 1 when target
// was replaced, 0 otherwise.
int16_t ReplaceFile(const char* target, const std::function<bool(dos::File* f)>& write);
