// The real MS-DOS archives of the compatibility table: an extra set of fixtures that a
// user's clone does not have. Tests that need them skip with the reason when they are
// absent; under CI=true their absence fails the test instead.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The folder holding the fixture archives (lharc113/, larc333/, ...): archives/ below
// $MIRALOFT_FIXTURES when that is set, else below the configured default (CMake's
// MIRALOFT_FIXTURES, by default ../shared/fixtures beside the source tree). Empty when
// it is not there.
std::filesystem::path FixtureArchives();

// Why FixtureArchives() is empty: the folder looked for and how to give one.
std::string FixturesMissingReason();

// Whether a missing fixture folder fails the test (CI=true) rather than skipping it.
bool FixturesRequired();

}  // namespace testsupport

// In a test body or SetUp: declares `var` as the fixture archives folder, or ends the
// test, skipped with the reason (failed under CI=true) when there is none.
#define REQUIRE_FIXTURE_ARCHIVES(var)                                                        \
  const std::filesystem::path var = ::testsupport::FixtureArchives();                        \
  if (var.empty()) {                                                                         \
    if (::testsupport::FixturesRequired()) GTEST_FAIL() << ::testsupport::FixturesMissingReason(); \
    GTEST_SKIP() << ::testsupport::FixturesMissingReason();                                  \
  }
