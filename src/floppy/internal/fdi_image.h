// The .fdi container: a header with the geometry in front of the sectors.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is an .fdi file: the header's fields agree with each other and with
// the file (which may be cut short of the size they give).
bool IsFdi(std::span<const uint8_t> file);

// The disk inside an .fdi file: true, with out set, when IsFdi.
bool DecodeFdi(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
