// Writes stored (-lh0-) LZH archives as LHarc and LHA on MS-DOS made them, for the
// tests and mkdiskset: level-0 or level-1 headers, names as given (Shift-JIS bytes with
// '\' between folders), and optional extended areas so that a test can plant what
// another system would store (Unix or OS-9/68K modes, links).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct LzhMember {
  std::string name;               // stored bytes: "SOFT\\CALC.TXT", "LINK|/etc"
  std::string data;               // stored as it is
  int level = 0;                  // 0 or 1
  std::string method = "-lh0-";   // "-lhd-" for a folder (or a link, with a '|' name)
  // Level 0: an extended area for this system ('U' Unix, 'K' OS-9/68K) holding mode,
  // uid 0 and gid 0; level 1: 'U' adds a Unix permission header (0x50) with mode.
  char system = 0;
  unsigned mode = 0;
  uint32_t dos_time = 0x00210000;  // 1980-01-01 00:00
  bool bad_crc = false;            // stores a CRC that does not match the data
};

// The archive's bytes, ended by the end mark.
std::string LzhArchive(const std::vector<LzhMember>& members);

// CRC-16 of LZH members (polynomial 0xA001, reflected, from 0).
uint16_t LzhCrc16(const std::string& data);

}  // namespace tools
