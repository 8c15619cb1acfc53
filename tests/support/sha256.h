// SHA-256 digests for comparing extracted files with known checksums.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The digest of data as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

// The digest of a file's bytes; an empty string when the file cannot be read.
std::string Sha256HexOfFile(const std::filesystem::path& file);

}  // namespace testsupport
