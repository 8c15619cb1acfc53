#include "common/zip_writer.h"

namespace tools {

namespace {

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char ch : data) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

}  // namespace

std::string ZipArchive(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    const uint32_t crc = Crc32(m.data) ^ (m.bad_crc ? 0x5A5A5A5A : 0);
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const auto common = [&](std::string& h) {
      Put16(h, 10);  // version needed: stored
      Put16(h, 0);   // flags
      Put16(h, 0);   // method: stored
      Put16(h, m.dos_time);
      Put16(h, m.dos_date);
      Put32(h, crc);
      Put32(h, static_cast<uint32_t>(m.data.size()));
      Put32(h, static_cast<uint32_t>(m.data.size()));
      Put16(h, static_cast<unsigned>(m.name.size()));
      Put16(h, 0);  // extra field
    };
    Put32(out, 0x04034b50);
    common(out);
    out += m.name;
    out += m.data;
    Put32(central, 0x02014b50);
    Put16(central, m.made_by);
    common(central);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, m.attributes);
    Put32(central, offset);
    central += m.name;
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put32(out, 0);
  Put16(out, static_cast<unsigned>(members.size()));
  Put16(out, static_cast<unsigned>(members.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

}  // namespace tools
