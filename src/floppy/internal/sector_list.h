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
  size_t at;      // where its data begins in the file
  size_t size;    // its bytes
  int fill = -1;  // 0-255: a sector of that byte alone, not stored
};

// Sorts sectors by cylinder, head and sector number and puts their data one after
// another into out.sectors; a sector whose data lies past the end of a file cut short
// ends the disk there.
void AssembleSectors(std::span<const uint8_t> file, std::vector<ListedSector>& sectors, FloppyImage& out);

}  // namespace host
