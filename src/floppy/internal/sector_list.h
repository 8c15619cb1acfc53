// The sectors of a container that lists each sector with its ID (C, H, R) and keeps the
// data apart, in an order of its own: put into the logical order the FAT reader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/floppy_image.h"

namespace host {

struct ListedSector {
  uint8_t c, h, r;
  size_t at;         // where its data begins in the file
  size_t size;       // its bytes
  int fill = -1;     // 0-255: a sector of that byte alone, not stored
  bool bad = false;  // marked bad by the container: what is kept of it cannot be read
};

// True when a PC-98 disk BIOS result of reading a sector (the status .d88 and .nfd keep
// for each sector) is an error: anything but a normal end (00h) or one that found the
// deleted-data mark (10h). The data kept then is not what the disk holds.
bool BiosReadFailed(uint8_t status);

// True when an .nfd sector ID (of either revision) says reading the sector failed: its
// disk BIOS result (BiosReadFailed), or the controller's status saying its ID or data
// had a CRC error (ST1 DE, ST2 DD), it was not found (ST1 ND) or had no address mark
// (ST1 MA, ST2 MD).
bool NfdReadFailed(std::span<const uint8_t> id);

// Puts the sectors into out.sectors, each at its place on the logical disk: sector R of
// cylinder C, head H at ((C x heads + H) x sectors per track + R - first R) x sector
// size, with the disk's sector size the size most of its sectors have, its heads two
// when a sector lies on head 1, and its tracks as long as the lowest and highest sector
// numbers give. A sector no sector is listed for before the last one (a hole), and one
// marked bad, go into out.unreadable (the hole as zeros). A sector of another size or
// on another head, or the second listing of one, is no sector of the disk. The disk
// ends at the first sector whose data lies past the end of a file cut short.
void AssembleSectors(std::span<const uint8_t> file, std::span<const ListedSector> sectors, FloppyImage& out);

}  // namespace host
