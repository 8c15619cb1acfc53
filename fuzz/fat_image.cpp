// Fuzz target for the floppy image reader: any bytes as an image file, read the way a
// drive reads a disk (every directory, every file). It keeps no state between calls.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"

namespace {

constexpr int kDepthMax = 16;  // deeper than any path DOS can name

void Walk(const host::FatVolume& volume, const host::FatEntry* dir, int depth) {
  std::vector<host::FatEntry> entries;
  if (depth > kDepthMax || !volume.List(dir, entries)) return;
  std::vector<uint8_t> data;
  for (const host::FatEntry& e : entries) {
    if (e.attrib & 0x10) {
      Walk(volume, &e, depth + 1);
    } else if (!volume.Read(e, data).failed() && data.size() != e.size) {
      __builtin_trap();  // a file that reads must read whole
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const host::FloppyImage image = host::DecodeImage(std::span<const uint8_t>(data, size));
  host::FatVolume volume;
  if (volume.Open(image.sectors)) Walk(volume, nullptr, 0);
  return 0;
}
