// The .nfd container of revision 1: a table of track offsets, each track's sector IDs (and its special-read entries) in
// the header, the sectors' data after the header in the same order.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is one: its signature, and header fields that agree with each other
// and with the file (which may be cut short of the size they give).
bool IsNfdR1(std::span<const uint8_t> file);

// False when a file of size bytes that begins with head lacks the .nfd (revision 1) ID; never
// false for a file IsNfdR1 takes.
bool MayBeNfdR1(std::span<const uint8_t> head, uint64_t size);

// The disk inside it, in logical sector order (AssembleSectors), a sector whose ID
// says its read failed (NfdReadFailed) unreadable: true, with out set, when IsNfdR1.
bool DecodeNfdR1(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
