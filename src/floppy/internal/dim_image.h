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

// False when a file of size bytes that begins with head lacks the .dim signature; never
// false for a file IsDim takes.
bool MayBeDim(std::span<const uint8_t> head, uint64_t size);

// The disk inside it, in logical sector order: true, with out set, when IsDim.
bool DecodeDim(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
