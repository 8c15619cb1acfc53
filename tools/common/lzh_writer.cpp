#include "common/lzh_writer.h"

#include "base/little_endian.h"
#include "text/sjis.h"

namespace tools {

namespace {

// Where the last '\\' is, never the second byte of a double-byte character.
size_t LastSeparator(const std::string& name) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (sjis::IsLead(c)) {
      ++i;
    } else if (c == '\\') {
      last = i;
    }
  }
  return last;
}

std::string Member(const LzhMember& m) {
  const uint16_t crc = static_cast<uint16_t>(LzhCrc16(m.data) ^ (m.bad_crc ? 0x5A5A : 0));
  std::string name = m.name;
  std::string extended;  // level 1: the extended headers after the base header
  if (m.level == 1) {
    // The folder part goes into a folder name header (0x02) with 0xFF separators, as
    // LHA does; the base header keeps the file name.
    const size_t cut = LastSeparator(name);
    if (cut != std::string::npos && m.method != "-lhd-") {
      std::string folder = name.substr(0, cut + 1);
      for (size_t i = 0; i < folder.size(); ++i) {
        if (sjis::IsLead(static_cast<unsigned char>(folder[i]))) {
          ++i;
        } else if (folder[i] == '\\') {
          folder[i] = '\xFF';
        }
      }
      name = name.substr(cut + 1);
      const auto push = [&extended](char type, const std::string& data) {
        host::Put16(extended, static_cast<unsigned>(data.size() + 3));
        extended += type;
        extended += data;
      };
      push(0x02, folder);
    }
    if (m.system == 'U') {
      std::string mode;
      host::Put16(mode, m.mode);
      host::Put16(extended, 5);
      extended += '\x50';
      extended += mode;
    }
    host::Put16(extended, 0);  // no further header
  }

  std::string body = m.method;
  // Level 1 counts the extended headers in the packed size; the first size field ends
  // the base header.
  const size_t first_size = m.level == 1 ? 2 : 0;
  host::Put32(body, static_cast<uint32_t>(m.data.size() + (extended.size() > 0 ? extended.size() - first_size : 0)));
  host::Put32(body, static_cast<uint32_t>(m.data.size()));
  host::Put32(body, m.dos_time);
  body += '\x20';  // the DOS archive attribute
  body += static_cast<char>(m.level);
  body += static_cast<char>(name.size());
  body += name;
  host::Put16(body, crc);
  if (m.level == 0 && m.system != 0) {
    body += m.system;
    body += '\0';  // minor version
    host::Put32(body, 0);
    host::Put16(body, m.mode);
    host::Put16(body, 0);
    host::Put16(body, 0);
  }
  if (m.level == 1) {
    body += 'M';
    body += extended.substr(0, 2);  // the size of the first extended header
  }
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  std::string out;
  out += static_cast<char>(body.size());
  out += static_cast<char>(sum & 0xFF);
  out += body;
  if (m.level == 1) out += extended.substr(2);
  out += m.data;
  return out;
}

}  // namespace

uint16_t LzhCrc16(const std::string& data) {
  unsigned crc = 0;
  for (const char ch : data) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<uint16_t>(crc);
}

std::string LzhArchive(const std::vector<LzhMember>& members) {
  std::string out;
  for (const LzhMember& m : members) out += Member(m);
  out += '\0';
  return out;
}

}  // namespace tools
