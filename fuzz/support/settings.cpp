#include "support/settings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/program_state.h"
#include "options/option_file.h"
#include "options/options.h"
#include "support/fuzz_support.h"

namespace fuzzing {

namespace {

// Set while the saved file is read back: the program ending then (FatalError on a value
// it wrote itself) is a failure, not a refusal.
bool g_reading_back = false;

void FailWhenReadingBack() {
  if (g_reading_back) Fail("the saved option file ends the program when read back");
}

// What the option file keeps, as text.
std::vector<std::string> Saved() {
  std::vector<std::string> v = {std::to_string(Options.Archiver), Options.KestovanCommand, Options.RIDirectory,
                                Options.WorkDirectory, Options.RestoreDrive};
  if (Options.Archiver == Custom) v.emplace_back(Options.CustomArchiver);
  v.insert(v.end(), Options.SourceDrives, Options.SourceDrives + Options.SourceDriveCount);
  return v;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& t : v) s += "[" + t + "]";
  return s;
}

}  // namespace

void ExpectSavedSettingsReadBack() {
  const std::vector<std::string> before = Saved();
  if (WriteOptionFile() != 1) return;
  char path[sizeof Options.OptionFilePath];
  std::memcpy(path, Options.OptionFilePath, sizeof path);
  SetDefaultOptions();
  std::memcpy(Options.OptionFilePath, path, sizeof path);
  static const bool at_exit = std::atexit(FailWhenReadingBack) == 0;
  (void)at_exit;
  ReturnToStartDirectory();  // where start-up reads it
  g_reading_back = true;
  ReadOptionFile(nullptr);
  g_reading_back = false;
  const std::vector<std::string> after = Saved();
  if (after != before) Fail("the saved settings read back otherwise", Joined(before) + " -> " + Joined(after));
}

}  // namespace fuzzing
