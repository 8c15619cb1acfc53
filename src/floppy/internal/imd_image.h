// The .imd container: an ASCII header, then each track as a record of its geometry, its
// sector numbers and each sector's data, stored whole, as one fill byte, or not at all.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is an .imd file: the signature, the header's end mark and track
// records that hold together as far as the file goes (it may be cut short).
bool IsImd(std::span<const uint8_t> file);

// False when a file that begins with head lacks the .imd signature; never false for a
// file IsImd takes.
bool MayBeImd(std::span<const uint8_t> head, uint64_t size);

// The disk inside an .imd file: the sectors at their places by their IDs (AssembleSectors),
// fill sectors expanded; a sector without data (as zeros) or read with a data error
// cannot be read. True, with out set, when IsImd (what lies past the end of a file cut
// short is missing).
bool DecodeImd(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
