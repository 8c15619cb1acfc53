// The .d88 container (.d98, .88d): each track's sectors behind a 16-byte header of their
// own, found through a table of track offsets. A file may hold several disks, one after
// another.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "floppy/floppy_image.h"

namespace host {

// The disks of a .d88 file in file order, each a .d88 file of one disk: every disk's
// header and track table agree with the size its header gives, the last one's file
// perhaps cut short of it. Empty when file is no .d88 file.
std::vector<std::span<const uint8_t>> D88Disks(std::span<const uint8_t> file);

// True when file is a .d88 file: D88Disks finds its disks.
bool IsD88(std::span<const uint8_t> file);

// False when a file of size bytes that begins with head (kImageHeadBytes of it, or all
// of it) is surely no .d88 file: its first header's media type or disk size cannot be
// one's. Never false for a file IsD88 takes.
bool MayBeD88(std::span<const uint8_t> head, uint64_t size);

// The (first) disk inside a .d88 file: its sectors at their places by their IDs
// (AssembleSectors), those whose status is a read error (BiosReadFailed) unreadable;
// true, with out set, when IsD88 (tracks past the end of a file cut short are missing).
bool DecodeD88(std::span<const uint8_t> file, FloppyImage& out);

}  // namespace host
