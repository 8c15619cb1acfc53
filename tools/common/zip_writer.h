// Writes ZIP archives for the tests: names as given (code page 932 bytes, or UTF-8 with
// the flag that says so; '\' or '/' between folders), and the "made by" system and external attributes settable, so
// that a test can make what PKZIP on MS-DOS stored or plant what another system would
// (a Unix or VMS link, say). Besides storing, it writes the old PKZIP methods so that
// their decoding can be tested without an MS-DOS machine: shrink and implode in their
// plainest valid form (every byte a literal), reduce with repeats and follower sets;
// and deflate, as PKZIP 2 does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct ZipMember {
  std::string name;
  std::string data;
  unsigned made_by = 0x0014;   // system in the high byte (0 MS-DOS, 2 VMS, 3 Unix)
  uint32_t attributes = 0x20;  // external attributes: DOS in the low byte, a Unix
                               // mode in the high half
  uint16_t dos_time = 0, dos_date = 0x0021;
  bool bad_crc = false;  // stores a CRC that does not match the data
  // 0 stored, 1 shrunk, 2 to 5 reduced (factors 1 to 4), 6 imploded, 8 deflated.
  unsigned method = 0;
  std::optional<uint32_t> stated_size = std::nullopt;  // the size the headers give, when not the data's
  uint16_t flags = 0;                                  // general purpose bits: 0x0800 says the name is UTF-8
};

std::string ZipArchive(const std::vector<ZipMember>& members);

}  // namespace tools
