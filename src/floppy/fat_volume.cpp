#include "floppy/fat_volume.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/little_endian.h"

namespace host {

namespace {

constexpr size_t kEntrySize = 32;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kLongName = 0x0F;
constexpr uint32_t kFat12Clusters = 4085;  // fewer clusters than this: FAT12
constexpr uint32_t kFat16Clusters = 65525;

struct Layout {
  uint32_t sector_size;
  uint32_t cluster_sectors;
  uint32_t reserved;
  uint32_t fats;
  uint32_t root_entries;
  uint32_t total_sectors;
  uint32_t fat_sectors;
};

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The BPB of the boot sector, when it holds a plausible one.
bool ReadBpb(std::span<const uint8_t> disk, Layout& l) {
  if (disk.size() < 512) return false;
  l.sector_size = Le16(disk, 0x0B);
  l.cluster_sectors = disk[0x0D];
  l.reserved = Le16(disk, 0x0E);
  l.fats = disk[0x10];
  l.root_entries = Le16(disk, 0x11);
  l.total_sectors = Le16(disk, 0x13);
  if (l.total_sectors == 0) l.total_sectors = Le32(disk, 0x20);
  l.fat_sectors = Le16(disk, 0x16);
  const uint8_t media = disk[0x15];
  return l.sector_size >= 128 && l.sector_size <= 4096 && PowerOfTwo(l.sector_size) && PowerOfTwo(l.cluster_sectors) &&
         l.reserved >= 1 && l.fats >= 1 && l.fats <= 4 && l.root_entries > 0 && l.total_sectors > 0 &&
         l.fat_sectors > 0 && media >= 0xF0;
}

// A disk without a BPB: its geometry from the media byte that starts the first FAT,
// right after a one-sector boot area.
bool LayoutFromMedia(std::span<const uint8_t> disk, uint64_t disk_size, Layout& l) {
  struct Known {
    uint8_t media;
    uint32_t sector_size, cluster_sectors, root_entries, total_sectors, fat_sectors;
  };
  static constexpr Known kKnown[] = {
      {0xFE, 1024, 1, 192, 1232, 2},  // PC-98 2HD, 1.25 MB
      {0xF0, 512, 1, 224, 2880, 9},   // 1.44 MB
      {0xF9, 512, 1, 224, 2400, 7},   // 2HC, 1.2 MB
      {0xF9, 512, 2, 112, 1440, 3},   // 2DD, 720 KB
      {0xFB, 512, 2, 112, 1280, 2},   // PC-98 2DD, 640 KB
      {0xFF, 512, 2, 112, 640, 1},    // 2D, 320 KB
  };
  const Known* best = nullptr;
  for (const Known& k : kKnown) {
    const size_t at = k.sector_size;
    if (disk.size() < at + 3 || disk[at] != k.media || disk[at + 1] != 0xFF || disk[at + 2] != 0xFF) continue;
    // Of two geometries with one media byte, the one the image's size fits.
    const uint64_t bytes = uint64_t{k.sector_size} * k.total_sectors;
    if (!best || (bytes == disk_size && uint64_t{best->sector_size} * best->total_sectors != disk_size)) best = &k;
  }
  if (!best) return false;
  l = {best->sector_size, best->cluster_sectors, 1, 2, best->root_entries, best->total_sectors, best->fat_sectors};
  return true;
}

// Reads length bytes from offset whole, or nothing.
bool ReadWhole(const DiskReader& disk, uint64_t offset, uint64_t length, std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(length), 0);
  uint64_t bad = 0;
  return offset <= disk.size() && disk.size() - offset >= length && !disk.Read(offset, out, bad).failed();
}

}  // namespace

bool FatVolume::Open(std::unique_ptr<const DiskReader> disk) {
  *this = FatVolume();
  if (!disk) return false;
  // The boot sector, and as far as a FAT that begins after a 1024-byte one.
  std::vector<uint8_t> head;
  if (!ReadWhole(*disk, 0, std::min<uint64_t>(disk->size(), 2048), head)) return false;
  Layout l;
  if (!ReadBpb(head, l) && !LayoutFromMedia(head, disk->size(), l)) return false;
  const uint64_t ss = l.sector_size;
  const uint64_t fat_start = l.reserved * ss;
  const uint64_t fat_bytes = l.fat_sectors * ss;
  const uint64_t root_start = fat_start + l.fats * fat_bytes;
  const uint64_t root_bytes = (uint64_t{l.root_entries} * kEntrySize + ss - 1) / ss * ss;
  const uint64_t data_start = root_start + root_bytes;
  const uint64_t total = l.total_sectors * ss;
  // The FAT and the root directory must be there whole; the data area may be cut short.
  if (data_start > total || root_start + uint64_t{l.root_entries} * kEntrySize > disk->size()) return false;
  uint64_t clusters = (total - data_start) / (ss * l.cluster_sectors);
  if (clusters == 0 || clusters >= kFat16Clusters) return false;
  const bool fat16 = clusters >= kFat12Clusters;
  // No more clusters than the FAT has entries for (two of them are reserved).
  const uint64_t entries = fat16 ? fat_bytes / 2 : fat_bytes * 2 / 3;
  if (entries < 3) return false;
  clusters = std::min<uint64_t>(clusters, entries - 2);
  // A FAT copy with a sector that cannot be read gives way to the next one.
  bool fat_read = false;
  for (uint32_t copy = 0; copy < l.fats && !fat_read; ++copy)
    fat_read = ReadWhole(*disk, fat_start + copy * fat_bytes, fat_bytes, fat_);
  if (!fat_read || !ReadWhole(*disk, root_start, uint64_t{l.root_entries} * kEntrySize, root_)) return false;
  disk_ = std::move(disk);
  boot_ = std::move(head);
  sector_size_ = l.sector_size;
  cluster_sectors_ = l.cluster_sectors;
  data_start_ = data_start;
  clusters_ = static_cast<uint32_t>(clusters);
  fat16_ = fat16;
  return true;
}

uint32_t FatVolume::Next(uint32_t cluster) const {
  const std::span<const uint8_t> fat(fat_);
  if (fat16_) {
    const size_t at = size_t{cluster} * 2;
    return at + 1 < fat.size() ? Le16(fat, at) : 0;
  }
  const size_t at = size_t{cluster} + cluster / 2;
  if (at + 1 >= fat.size()) return 0;
  const uint16_t v = Le16(fat, at);
  return (cluster & 1) ? v >> 4 : v & 0x0FFF;
}

bool FatVolume::Chain(uint32_t first, size_t limit, std::vector<uint32_t>& out) const {
  out.clear();
  const uint32_t end = fat16_ ? 0xFFF8 : 0x0FF8;
  std::vector<bool> seen(size_t{clusters_} + 2);
  uint32_t c = first;
  uint64_t at = 0;
  for (;;) {
    // Out of range (a free or bad cluster too), or one already in the chain: a loop.
    if (c < 2 || c > clusters_ + 1 || seen[c]) return false;
    if (!ClusterAt(c, at)) return false;  // past the end of a disk cut short
    seen[c] = true;
    out.push_back(c);
    if (limit != 0 && out.size() == limit) return true;
    c = Next(c);
    if (c >= end) return true;
  }
}

bool FatVolume::ClusterAt(uint32_t cluster, uint64_t& at) const {
  at = data_start_ + (cluster - 2) * cluster_bytes();
  return at <= disk_->size() && disk_->size() - at >= cluster_bytes();
}

bool FatVolume::List(const FatEntry* dir, std::vector<FatEntry>& out) const {
  out.clear();
  std::vector<uint8_t> bytes;
  if (!dir) {
    bytes = root_;
  } else {
    std::vector<uint32_t> chain;
    if (!(dir->attrib & kAttrDirectory) || !Chain(dir->cluster, 0, chain)) return false;
    bytes.resize(chain.size() * cluster_bytes());
    uint64_t at = 0, bad = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
      ClusterAt(chain[i], at);
      const std::span<uint8_t> cluster = std::span<uint8_t>(bytes).subspan(i * cluster_bytes(), cluster_bytes());
      if (disk_->Read(at, cluster, bad).failed()) return false;
    }
  }
  const std::span<const uint8_t> all(bytes);
  for (size_t at = 0; at + kEntrySize <= all.size(); at += kEntrySize) {
    const auto e = all.subspan(at, kEntrySize);
    if (e[0] == 0x00) break;  // the rest of the directory was never used
    const uint8_t attrib = e[11];
    if (e[0] == 0xE5 || e[0] == '.' || e[0] == ' ' || attrib == kLongName || (attrib & kAttrVolume)) continue;
    FatEntry f;
    std::string base(reinterpret_cast<const char*>(e.data()), 8);
    std::string ext(reinterpret_cast<const char*>(e.data() + 8), 3);
    if (base[0] == '\x05') base[0] = '\xE5';  // a name whose first byte is E5h
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    f.name = ext.empty() ? base : base + "." + ext;
    f.attrib = attrib;
    f.cluster = Le16(e, 26);
    f.size = (attrib & kAttrDirectory) ? 0 : Le32(e, 28);
    out.push_back(std::move(f));
  }
  return true;
}

Failure FatVolume::Read(const FatEntry& file, std::vector<uint8_t>& out) const {
  out.clear();
  FatFile open;
  if (Failure f = OpenFile(file, open); f.failed()) return f;
  out.resize(file.size);
  if (Failure f = ReadFile(open, 0, out); f.failed()) {
    out.clear();
    return f;
  }
  return {};
}

Failure FatVolume::OpenFile(const FatEntry& file, FatFile& out) const {
  out = FatFile{file, {}};
  if (file.attrib & kAttrDirectory) return MakeFailure(file.name + " is a directory", EISDIR);
  if (file.size == 0) return {};
  const uint64_t need = (file.size + cluster_bytes() - 1) / cluster_bytes();
  if (need > clusters_ || !Chain(file.cluster, static_cast<size_t>(need), out.clusters)) {
    out.clusters.clear();
    return MakeFailure("the clusters of " + file.name + " on the disk are damaged (a broken chain)", EIO);
  }
  if (out.clusters.size() != need) {
    out.clusters.clear();
    return MakeFailure("the cluster chain of " + file.name + " on the disk ends before its size", EIO);
  }
  return {};
}

Failure FatVolume::ReadFile(const FatFile& file, uint64_t offset, std::span<uint8_t> out) const {
  if (offset > file.entry.size || file.entry.size - offset < out.size())
    return MakeFailure("reading past the end of " + file.entry.name, EINVAL);
  uint64_t at = 0, bad = 0;
  for (size_t done = 0; done < out.size();) {
    const uint64_t in_file = offset + done;
    const uint64_t in_cluster = in_file % cluster_bytes();
    ClusterAt(file.clusters[static_cast<size_t>(in_file / cluster_bytes())], at);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(cluster_bytes() - in_cluster, out.size() - done));
    if (const Failure f = disk_->Read(at + in_cluster, out.subspan(done, length), bad); f.failed()) {
      return MakeFailure(
          "sector " + std::to_string(bad / sector_size_) + " of the disk, in " + file.entry.name + ", cannot be read",
          f.error != 0 ? f.error : EIO);
    }
    done += length;
  }
  return {};
}

}  // namespace host
