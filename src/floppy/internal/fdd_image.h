// The .fdd container: a fixed map of 160 tracks of 26 sectors, each with its ID and where its data lies in the file (or
// the one byte that fills it).
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is one: its signature, and header fields that agree with each other
// and with the file (which may be cut short of the size they give).
bool IsFdd(std::span<const uint8_t> file);

// False when a file of size bytes that begins with head lacks the .fdd ID; never
// false for a file IsFdd takes.
bool MayBeFdd(std::span<const uint8_t> head, uint64_t size);

// The disk inside it, in logical sector order (AssembleSectors; the map marks no sector
// bad, but a sector it leaves out is a hole): true, with out set, when IsFdd.
bool DecodeFdd(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
