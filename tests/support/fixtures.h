// The real MS-DOS archives of the shared test fixtures: found through MIRALOFT_FIXTURES
// in the environment, else the folder the build was configured with (by default
// ../shared/fixtures beside the source). A user's clone has none: a test that needs
// them is skipped with the reason, except under CI=true, where their absence fails.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

// The folder that holds archives/ and README.md; false, with why set, when none is there.
bool FindFixtures(std::filesystem::path& folder, std::string& why);

// Whether the tests run in CI (CI=true), where nothing may be skipped for lack of files.
bool RunningInCi();

}  // namespace testsupport

// Sets var to the fixtures folder, or skips (fails under CI) the current test.
#define MIRALOFT_REQUIRE_FIXTURES(var)                        \
  std::filesystem::path var;                                  \
  do {                                                        \
    std::string why_;                                         \
    if (!testsupport::FindFixtures(var, why_)) {              \
      if (testsupport::RunningInCi()) FAIL() << why_;         \
      GTEST_SKIP() << why_;                                   \
    }                                                         \
  } while (0)
