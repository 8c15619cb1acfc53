#include "support/file_tree.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "support/sha256.h"

namespace testsupport {

FileDigests FilesBelow(const std::filesystem::path& root) {
  FileDigests files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) {
      files[std::filesystem::relative(it->path(), root).string()] = Sha256HexOfFile(it->path());
    }
  }
  return files;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace testsupport
