// The .nfd container of revision 0: a fixed table of 163 tracks of 26 sector IDs, the sectors' data after it in the
// table's order.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/floppy_image.h"

namespace host {

// True when file is one: its signature, and header fields that agree with each other
// and with the file (which may be cut short of the size they give).
bool IsNfdR0(std::span<const uint8_t> file);

// False when a file of size bytes that begins with head lacks the .nfd (revision 0) ID; never
// false for a file IsNfdR0 takes.
bool MayBeNfdR0(std::span<const uint8_t> head, uint64_t size);

// The disk inside it, in logical sector order (AssembleSectors), a sector whose ID
// says its read failed (NfdReadFailed) unreadable: true, with out set, when IsNfdR0.
bool DecodeNfdR0(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
