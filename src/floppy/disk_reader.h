// The bytes of a disk as the FAT reader asks for them: an image decoded in memory, an
// image file or a drive read as needed. A sector that cannot be read (one a container
// marks bad or missing, one a drive fails on) fails only the reads that take it in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.h"

namespace host {

// Bytes of a disk that cannot be read, from offset on.
struct UnreadableBytes {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const UnreadableBytes&) const = default;
};

class DiskReader {
 public:
  virtual ~DiskReader() = default;

  // How many of the disk's bytes there are to read: a disk cut short has fewer than its
  // geometry gives, and what lies past them is missing.
  virtual uint64_t size() const = 0;

  // out.size() bytes from offset, which lie within size(). A failure (EIO) when some of
  // them cannot be read; bad is then the offset of the first byte that could not.
  virtual Failure Read(uint64_t offset, std::span<uint8_t> out, uint64_t& bad) const = 0;
};

// A disk held in memory, with the stretches of it that cannot be read.
class MemoryDisk final : public DiskReader {
 public:
  // bytes must outlive the reader; unreadable in order of offset.
  explicit MemoryDisk(std::span<const uint8_t> bytes, std::vector<UnreadableBytes> unreadable = {})
      : bytes_(bytes), unreadable_(std::move(unreadable)) {}

  uint64_t size() const override { return bytes_.size(); }
  Failure Read(uint64_t offset, std::span<uint8_t> out, uint64_t& bad) const override;

 private:
  std::span<const uint8_t> bytes_;
  std::vector<UnreadableBytes> unreadable_;
};

}  // namespace host
