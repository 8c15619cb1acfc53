// The command line: arguments of any bytes (the input split at zero bytes), with no
// option file. A value it refuses ends the program (status 1, which the drivers take as
// a refusal); the settings it takes are saved and read back the same, so that no value
// enters that the option file cannot hold.
#include <string>
#include <vector>

#include "options/command_line.h"
#include "support/fuzz_support.h"
#include "support/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshStart();
  std::vector<std::string> args = {"Z:\\MIRALOFT.EXE"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 16; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (args.size() < 16) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ParseCommandLine(static_cast<int16_t>(args.size()), argv.data());
  fuzzing::ExpectSavedSettingsReadBack();
  return 0;
}
