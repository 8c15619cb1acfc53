#include "support/fixtures.h"

#include <cstdlib>

namespace testsupport {

bool FindFixtures(std::filesystem::path& folder, std::string& why) {
  const char* env = std::getenv("MIRALOFT_FIXTURES");
  const std::filesystem::path candidate = env && *env ? env : MIRALOFT_FIXTURES;
  std::error_code error;
  if (std::filesystem::is_directory(candidate / "archives", error)) {
    folder = candidate;
    return true;
  }
  why = "no MS-DOS fixture archives at " + (candidate / "archives").string() +
        " (set MIRALOFT_FIXTURES to the folder holding archives/)";
  return false;
}

bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace testsupport
