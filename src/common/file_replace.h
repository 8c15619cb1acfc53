// Saving a file without risking the old one: the new version is written beside it and
// put in its place only when it is complete.
#pragma once

#include <cstdint>
#include <functional>

#include "host/dos_file.h"

// Writes target anew in text mode. write(f) fills a new file in target's folder under a
// name that names no file there yet (target's name with the extension "$$$", else "$$0"
// to "$$9"); it is closed and renamed over target only when write, every write and the
// close succeeded. On any failure the new file is removed and target, like every other
// file, stays as it was. Returns 1 when target was replaced, 0 otherwise.
int16_t ReplaceFile(const char* target, const std::function<bool(dos::File* f)>& write);
