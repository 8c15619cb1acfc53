// Writes stored ZIP archives for the tests: names as given (code page 932 bytes, '\'
// or '/' between folders), and the "made by" system and external attributes settable,
// so that a test can make what PKZIP on MS-DOS stored or plant what another system
// would (a Unix or VMS link, say).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ZipMember {
  std::string name;
  std::string data;
  unsigned made_by = 0x0014;     // system in the high byte (0 MS-DOS, 2 VMS, 3 Unix)
  uint32_t attributes = 0x20;    // external attributes: DOS in the low byte, a Unix
                                 // mode in the high half
  uint16_t dos_time = 0, dos_date = 0x0021;
  bool bad_crc = false;          // stores a CRC that does not match the data
};

std::string ZipArchive(const std::vector<ZipMember>& members);

}  // namespace tools
