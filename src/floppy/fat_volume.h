// A read-only FAT12/FAT16 reader for floppy disks: the boot sector's BPB when it has
// one, else the geometry its media byte stands for (PC-98 2HD disks carry none). Every
// structure is checked against the disk: a damaged disk gives errors, never a fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"

namespace host {

struct FatEntry {
  std::string name;  // "NAME.EXT" in code page 932 bytes, exactly as on the disk
  uint8_t attrib = 0;
  uint32_t cluster = 0;  // first cluster; 0 for an empty file and the root
  uint32_t size = 0;
};

class FatVolume {
 public:
  // Reads the layout of the disk in sectors (which must outlive the volume). False when
  // it is no FAT12/FAT16 disk or its FATs or root directory do not lie whole inside it.
  bool Open(std::span<const uint8_t> sectors);

  // The entries of a directory (nullptr: the root), in disk order, without deleted
  // entries, long-name entries, the volume label, "." and "..". False when dir is no
  // directory or its cluster chain is broken (a loop, a cluster out of range or past
  // the disk's end).
  bool List(const FatEntry* dir, std::vector<FatEntry>& out) const;

  // The contents of a file entry. A failure (EIO, naming the file) when its chain is
  // broken or holds fewer bytes than its size; EISDIR for a directory.
  Failure Read(const FatEntry& file, std::vector<uint8_t>& out) const;

  uint32_t sector_size() const { return sector_size_; }
  uint32_t cluster_count() const { return clusters_; }
  bool fat16() const { return fat16_; }

 private:
  // The clusters of the chain from first, at most limit of them (0: no limit but the
  // disk's count). False when the chain is broken.
  bool Chain(uint32_t first, size_t limit, std::vector<uint32_t>& out) const;
  uint32_t Next(uint32_t cluster) const;
  std::span<const uint8_t> ClusterBytes(uint32_t cluster) const;

  std::span<const uint8_t> disk_;
  uint32_t sector_size_ = 0;
  uint32_t cluster_sectors_ = 0;
  uint32_t fat_start_ = 0;  // byte offsets
  uint32_t fat_bytes_ = 0;
  uint32_t root_start_ = 0;
  uint32_t root_entries_ = 0;
  uint64_t data_start_ = 0;
  uint32_t clusters_ = 0;  // data clusters, numbered 2 to clusters_ + 1
  bool fat16_ = false;
};

}  // namespace host
