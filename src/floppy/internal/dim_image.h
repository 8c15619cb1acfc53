// The .dim container: a 256-byte header with the media type and a flag for each track present, the present tracks'
// sectors after it.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is one: its signature, and header fields that agree with each other
// and with the file (which may be cut short of the size they give).
bool IsDim(std::span<const uint8_t> file);

// The disk inside it, in logical sector order: true, with out set, when IsDim.
bool DecodeDim(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
