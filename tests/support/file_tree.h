// Reading and writing host files and small trees of them in tests.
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
std::string ReadHostFile(const std::filesystem::path& file);

// Writes bytes as the whole file, making the folders above it. False, with a test
// failure recorded, when it cannot.
bool WriteHostFile(const std::filesystem::path& file, const std::string& bytes);

// Writes script as the whole file, as WriteHostFile does, and makes it executable
// (mode 0755).
bool WriteHostProgram(const std::filesystem::path& file, const std::string& script);

// Whether anything (a dangling symbolic link too) is at path.
bool HostExists(const std::filesystem::path& path);

}  // namespace testsupport
