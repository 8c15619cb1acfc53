// The option file reader: Z:\MIRALOFT.OPT of any bytes. A value it refuses ends the
// program (status 1, which the drivers take as a refusal); what it takes is saved and
// read back to the same settings.
#include <string>
#include <string_view>
#include <vector>

#include "options/option_file.h"
#include "options/options.h"
#include "support/fuzz_support.h"
#include "support/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Sandbox& sb = fuzzing::FreshStart();
  fuzzing::WriteHostFile(sb.Folder('Z') + "/MIRALOFT.OPT", std::string_view(reinterpret_cast<const char*>(data), size));
  ReadOptionFile(nullptr);
  fuzzing::ExpectSavedSettingsReadBack();
  return 0;
}
