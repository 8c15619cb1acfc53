// Reading and writing small trees of host files in tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Every plain file below root, by its path relative to root ("SUB/S.TXT"), with the
// SHA-256 of its bytes.
using FileDigests = std::map<std::string, std::string>;
FileDigests FilesBelow(const std::filesystem::path& root);

// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Writes bytes as the whole file, making the folders above it; false on a failure.
bool WriteBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testsupport
