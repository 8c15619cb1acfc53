// The .fdi container: a header with the geometry in front of the sectors.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is an .fdi file: the header's fields agree with each other and with
// the file (which may be cut short of the size they give).
bool IsFdi(std::span<const uint8_t> file);

// IsFdi told from the file's first bytes (kImageHeadBytes of it, or all of it) and its
// size alone, as the header's fields are all it looks at; where its sectors begin (the
// header's size) goes to data_start.
bool IsFdiHead(std::span<const uint8_t> head, uint64_t size, uint64_t& data_start);

// The disk inside an .fdi file: true, with out set, when IsFdi.
bool DecodeFdi(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
