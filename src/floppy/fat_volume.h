// A read-only FAT12/FAT16 reader for floppy disks: the boot sector's BPB when it has
// one, else the geometry its media byte stands for (PC-98 2HD disks carry none). Every
// structure is checked against the disk: a damaged disk gives errors, never a fault.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "floppy/disk_reader.h"

namespace host {

struct FatEntry {
  std::string name;  // "NAME.EXT" in code page 932 bytes, exactly as on the disk
  uint8_t attrib = 0;
  uint32_t cluster = 0;  // first cluster; 0 for an empty file and the root
  uint32_t size = 0;
};

// A file of a disk to be read in pieces (FatVolume::ReadFile): its entry and its
// cluster chain, checked once when it was opened.
struct FatFile {
  FatEntry entry;
  std::vector<uint32_t> clusters;
};

class FatVolume {
 public:
  // Reads the layout of the disk, its FAT and its root directory. False when it is no
  // FAT12/FAT16 disk, its boot sector or root directory cannot be read whole, or no copy
  // of its FAT can.
  bool Open(std::unique_ptr<const DiskReader> disk);
  // The same for a disk in memory (sectors must outlive the volume).
  bool Open(std::span<const uint8_t> sectors) { return Open(std::make_unique<MemoryDisk>(sectors)); }

  // The entries of a directory (nullptr: the root), in disk order, without deleted
  // entries, long-name entries, the volume label, "." and "..". False when dir is no
  // directory, its cluster chain is broken (a loop, a cluster out of range or past
  // the disk's end) or a sector of it cannot be read.
  bool List(const FatEntry* dir, std::vector<FatEntry>& out) const;

  // The contents of a file entry. A failure (EIO, naming the file) when its chain is
  // broken or holds fewer bytes than its size, or naming the file and the first sector
  // of it that cannot be read; EISDIR for a directory.
  Failure Read(const FatEntry& file, std::vector<uint8_t>& out) const;

  // Opens a file entry to be read in pieces: its chain is checked as Read checks it,
  // with the same failures, before any of its bytes is read.
  Failure OpenFile(const FatEntry& file, FatFile& out) const;
  // out.size() bytes of an open file from offset on (which lie within its size), a
  // cluster at a time: a failure naming the file and the first sector of them that
  // cannot be read, as Read's.
  Failure ReadFile(const FatFile& file, uint64_t offset, std::span<uint8_t> out) const;

  // True when other was read from the same disk as far as its boot sector, FAT and root
  // directory tell: a disk put in the drive in place of this one is told by them.
  bool SameDisk(const FatVolume& other) const {
    return boot_ == other.boot_ && fat_ == other.fat_ && root_ == other.root_;
  }

  uint32_t sector_size() const { return sector_size_; }
  uint32_t cluster_count() const { return clusters_; }
  bool fat16() const { return fat16_; }

 private:
  // The clusters of the chain from first, at most limit of them (0: no limit but the
  // disk's count). False when the chain is broken.
  bool Chain(uint32_t first, size_t limit, std::vector<uint32_t>& out) const;
  uint32_t Next(uint32_t cluster) const;
  // Where a cluster's bytes begin on the disk; false when they do not lie whole on it.
  bool ClusterAt(uint32_t cluster, uint64_t& at) const;
  uint64_t cluster_bytes() const { return uint64_t{sector_size_} * cluster_sectors_; }

  std::unique_ptr<const DiskReader> disk_;
  std::vector<uint8_t> boot_;  // the boot sector and what follows it, up to 2 KB
  std::vector<uint8_t> fat_;   // the first copy that could be read
  std::vector<uint8_t> root_;  // the root directory's entries
  uint32_t sector_size_ = 0;
  uint32_t cluster_sectors_ = 0;
  uint64_t data_start_ = 0;  // a byte offset
  uint32_t clusters_ = 0;    // data clusters, numbered 2 to clusters_ + 1
  bool fat16_ = false;
};

}  // namespace host
