/*
 * Reads a disk held in memory, all or nothing: out stays untouched when the range passes the end
 * or meets an unreadable stretch.
 */
#include "floppy/disk_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

Failure MemoryDisk::Read(uint64_t offset, std::span<uint8_t> out, uint64_t& bad) const {
  if (offset > bytes_.size() || bytes_.size() - offset < out.size()) {
    bad = std::max<uint64_t>(offset, bytes_.size());
    return MakeFailure("reading past the end of the disk", EIO);
  }
  const uint64_t end = offset + out.size();
  for (const UnreadableBytes& u : unreadable_) {
    // The stretches are in offset order, so no later one can overlap.
    if (u.offset >= end) break;
    if (u.offset + u.length > offset) {
      bad = std::max(u.offset, offset);
      return MakeFailure("reading a damaged sector", EIO);
    }
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

}  // namespace host
