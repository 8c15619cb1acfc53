// The .d88 container (.d98, .88d): each track's sectors behind a 16-byte header of their
// own, found through a table of track offsets.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is a .d88 file: the header and the track table agree with the file
// (which may be cut short of the size they give).
bool IsD88(std::span<const uint8_t> file);

// The disk inside a .d88 file: its sectors in order of track and sector number; true,
// with out set, when IsD88 (tracks past the end of a file cut short are missing).
bool DecodeD88(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
