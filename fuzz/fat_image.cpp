// Fuzz target for the floppy image reader: any bytes as an image file, each disk it holds
// read the way a drive reads a disk (every directory, every file), the sectors its
// container marks bad unreadable; what its first bytes tell of its kind is what the
// whole file tells. It keeps no state between calls.
// Directories may point back at themselves or their parents, so the walk has a budget
// of work: so many folders listed, entries looked at and file bytes read in all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"

namespace {

constexpr int kDepthMax = 16;  // deeper than any path DOS can name

// What one input may cost: a listing reads at most the whole image, a file at most its
// size or the image's.
struct Budget {
  int folders = 64;
  size_t entries = 4096;
  uint64_t bytes = uint64_t{16} << 20;
};

void Walk(const host::FatVolume& volume, const host::FatEntry* dir, int depth, uint64_t image_size, Budget& budget) {
  std::vector<host::FatEntry> entries;
  if (depth > kDepthMax || budget.folders == 0) return;
  --budget.folders;
  if (!volume.List(dir, entries)) return;
  std::vector<uint8_t> data;
  for (const host::FatEntry& e : entries) {
    if (budget.entries == 0) return;
    --budget.entries;
    if (e.attrib & 0x10) {
      Walk(volume, &e, depth + 1, image_size, budget);
      continue;
    }
    const uint64_t cost = std::min<uint64_t>(e.size, image_size);
    if (cost > budget.bytes) continue;
    budget.bytes -= cost;
    if (!volume.Read(e, data).failed() && data.size() != e.size) __builtin_trap();  // a file that reads must read whole
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  // What the first bytes tell must be what the whole file tells.
  const host::ImageHead head = host::TellImageHead(file.first(std::min(size, host::kImageHeadBytes)), size);
  if (!head.whole_needed && (head.image != host::IsDiskImage(file) || head.kind != host::DecodeImage(file).kind ||
                             host::DisksOfImageFile(file).size() != 1))
    __builtin_trap();
  Budget budget;
  for (const std::span<const uint8_t> disk : host::DisksOfImageFile(file)) {
    const host::FloppyImage image = host::DecodeImage(disk);
    host::FatVolume volume;
    if (volume.Open(std::make_unique<host::MemoryDisk>(image.sectors, image.unreadable)))
      Walk(volume, nullptr, 0, image.sectors.size(), budget);
  }
  return 0;
}
