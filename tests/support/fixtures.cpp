/*
 * Works out where the fixture archives should lie, and whether their absence is a failure; the
 * environment is read afresh at each call.
 */
#include "support/fixtures.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

std::filesystem::path Wanted() {
  const char* env = std::getenv("MIRALOFT_FIXTURES");
  // A variable set to an empty string counts as not set.
  return std::filesystem::path(env && *env ? env : MIRALOFT_FIXTURES) / "archives";
}

}  // namespace

std::filesystem::path FixtureArchives() {
  const std::filesystem::path wanted = Wanted();
  std::error_code ec;
  // With ec, a folder that cannot be examined gives an empty path, not an exception.
  return std::filesystem::is_directory(wanted, ec) ? wanted : std::filesystem::path();
}

std::string FixturesMissingReason() {
  return "the MS-DOS fixture archives are not here: no folder " + Wanted().string() +
         " (set MIRALOFT_FIXTURES to the folder holding archives/)";
}

bool FixturesRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport
