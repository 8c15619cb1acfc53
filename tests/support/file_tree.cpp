/*
 * Reads, writes and digests host files for tests. The two writers record a test failure themselves
 * as well as returning false, so a caller that ignores the result still gets a failed test.
 */
#include "support/file_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "support/sha256.h"

namespace testsupport {

FileDigests FilesBelow(const std::filesystem::path& root) {
  FileDigests files;
  std::error_code error;
  // A root that cannot be opened sets error at once and gives an empty map; an error later in the
  // walk ends it with the files found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) {
      files[std::filesystem::relative(it->path(), root).string()] = Sha256HexOfFile(it->path());
    }
  }
  return files;
}

std::string ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteHostFile(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code error;
  // The error is not looked at: if a folder is really missing, the open below fails and is
  // reported.
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the last bytes, so a write error may show only now; out must be tested after
  // this.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << file;
  return static_cast<bool>(out);
}

bool WriteHostProgram(const std::filesystem::path& file, const std::string& script) {
  if (!WriteHostFile(file, script)) return false;
  std::error_code error;
  std::filesystem::permissions(file, std::filesystem::perms(0755), error);
  if (error) ADD_FAILURE() << "cannot make " << file << " executable: " << error.message();
  return !error;
}

bool HostExists(const std::filesystem::path& path) {
  std::error_code error;
  // exists(path) alone would follow a link and report a dangling one as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace testsupport
