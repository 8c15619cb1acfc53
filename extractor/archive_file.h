// Reading an archive the readers have open: a piece of it at an offset, whole or not at
// all (a read cut short by the end of the file is a damaged archive to them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace extractor {

// Reads length bytes at offset into buf (resized to them); false when the file ends
// before or the read fails.
bool ReadAt(int fd, std::string& buf, size_t length, uint64_t offset);

}  // namespace extractor
