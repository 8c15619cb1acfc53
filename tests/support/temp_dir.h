// A fresh temporary folder that is removed with everything in it when the owner ends.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  // Makes a new folder under the system's temporary folder; a failure aborts the test
  // program, since no test can go on without its folder.
  explicit TempDir(const std::string& prefix = "miraloft-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
