/*
 * Makes a uniquely named folder with mkdtemp and removes the whole tree with its owner.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <system_error>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so it needs a writable copy ending in a null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code error;
  // File system errors are dropped here, since an exception leaving a destructor ends the program.
  std::filesystem::remove_all(path_, error);
}

}  // namespace testsupport
