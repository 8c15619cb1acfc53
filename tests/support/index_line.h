// Lines of the backup index files (INDEX001.TXT, ...) for tests that write them.
#pragma once

#include <string>

namespace testsupport {

// A directory line: four characters, the archive name, a separator, the directory as
// recorded, CR LF.
inline std::string IndexLine(const std::string& archive, const std::string& recorded) {
  return "0001" + archive + " " + recorded + "\r\n";
}

}  // namespace testsupport
