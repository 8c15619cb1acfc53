/*
 * Lays out a FAT12 volume in one flat array of sectors: boot sector, two FATs, root directory,
 * then the data area. A cluster is one sector, so cluster n is sector data_start + n - 2. Files
 * take consecutive clusters from 2 on, while a single FAT is filled in separately and copied into
 * both places at the end. Once the array has been cleared, a failure leaves it partly written.
 */
#include "common/fat12_writer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/little_endian.h"
#include "text/sjis.h"

namespace tools {

namespace {

struct Format {
  uint32_t sector_size, total_sectors, root_entries, fat_sectors;
  uint8_t media;
};

constexpr size_t kEntrySize = 32;
constexpr uint8_t kAttrArchive = 0x20;
// 1996-04-01 12:00:00, so the same set gives the same image.
constexpr uint16_t kDate = ((1996 - 1980) << 9) | (4 << 5) | 1;
constexpr uint16_t kTime = 12 << 11;

// One part of an 8.3 name into width bytes of out, blank-padded; false when it does not
// fit, holds a byte DOS does not allow, a lower-case letter, or a cut character.
bool PutPart(const std::string& part, size_t width, uint8_t* out) {
  if (part.size() > width) return false;
  std::memset(out, ' ', width);
  for (size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (sjis::IsLead(c)) {
      // A lead byte needs its second byte in the same part. That byte is copied unchecked, since
      // it may equal 5Ch.
      if (i + 1 >= part.size()) return false;
      out[i] = c;
      out[i + 1] = static_cast<uint8_t>(part[i + 1]);
      ++i;
      continue;
    }
    if (c <= ' ' || (c >= 'a' && c <= 'z') || std::strchr("\"*+,./:;<=>?[\\]|", c) || c == 0x7F) return false;
    out[i] = c;
  }
  return true;
}

// Splits at the first dot, so a second one ends up in the extension, where PutPart refuses it:
// A.B.C fails. out may be partly filled on false.
bool EntryName(const std::string& name, uint8_t* out) {
  // A dot is never the second byte of a double-byte character.
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || (dot != std::string::npos && ext.empty())) return false;
  if (!PutPart(base, 8, out) || !PutPart(ext, 3, out + 8)) return false;
  if (out[0] == 0xE5) out[0] = 0x05;  // E5h first would mark the entry deleted
  return true;
}

// Two 12-bit entries share three bytes: entry 2 starts at byte 3, entry 3 in the upper half of
// byte 4. Writing 0x123 to entry 3 puts 3 in that half and 12h in byte 5; the neighbour's half is
// kept.
void SetFat12(std::vector<uint8_t>& fat, uint32_t n, uint32_t value) {
  const size_t at = n + n / 2;
  if (n & 1) {
    fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value << 4));
    fat[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    fat[at] = static_cast<uint8_t>(value);
    fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  }
}

}  // namespace

bool WriteFat12(const DiskGeometry& g, const std::vector<FatFile>& files, std::vector<uint8_t>& sectors,
                std::string& error, std::vector<size_t>* first_sectors) {
  Format f;
  // Compares capacity and sector size only; heads and sectors per track go into the BPB as given.
  if (g.bytes() == kPc98TwoHd.bytes() && g.sector_size == 1024) {
    f = {1024, 1232, 192, 2, 0xFE};
  } else if (g.bytes() == kTwoHd144.bytes() && g.sector_size == 512) {
    f = {512, 2880, 224, 9, 0xF0};
  } else {
    error = "no FAT12 format for this geometry";
    return false;
  }
  if (files.size() > f.root_entries) {
    error = "more files than the root directory holds";
    return false;
  }
  sectors.assign(g.bytes(), 0);
  const uint32_t ss = f.sector_size;
  // The boot sector: a jump, an OEM name and the BPB.
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(sectors.data(), jump, sizeof jump);
  std::memcpy(sectors.data() + 3, "MKDSKSET", 8);
  host::Put16(sectors, 0x0B, ss);
  sectors[0x0D] = 1;  // sectors per cluster
  host::Put16(sectors, 0x0E, 1);
  sectors[0x10] = 2;
  host::Put16(sectors, 0x11, f.root_entries);
  host::Put16(sectors, 0x13, f.total_sectors);
  sectors[0x15] = f.media;
  host::Put16(sectors, 0x16, f.fat_sectors);
  host::Put16(sectors, 0x18, g.sectors_per_track);
  host::Put16(sectors, 0x1A, g.heads);
  if (ss >= 512) host::Put16(sectors, 510, 0xAA55);

  const uint32_t root_sectors = (f.root_entries * kEntrySize + ss - 1) / ss;
  // This is 1 + 4 + 6 = 11 for the 1024-byte format, leaving 1221 clusters, and 1 + 18 + 14 = 33
  // for the 512-byte one, leaving 2847.
  const uint32_t data_start = 1 + 2 * f.fat_sectors + root_sectors;
  const uint32_t clusters = f.total_sectors - data_start;
  std::vector<uint8_t> fat(size_t{f.fat_sectors} * ss, 0);
  SetFat12(fat, 0, 0xF00u | f.media);
  SetFat12(fat, 1, 0xFFF);

  std::set<std::string> seen;
  if (first_sectors) first_sectors->clear();
  uint32_t next = 2;
  const size_t root = (1 + 2 * size_t{f.fat_sectors}) * ss;
  for (size_t i = 0; i < files.size(); ++i) {
    const FatFile& file = files[i];
    uint8_t* entry = sectors.data() + root + i * kEntrySize;
    // Duplicates are found on the 11 stored bytes, so the name has to be written first.
    if (!EntryName(file.name, entry) || !seen.insert(std::string(reinterpret_cast<char*>(entry), 11)).second) {
      error = file.name + ": no 8.3 name, or given twice";
      return false;
    }
    const uint32_t need = static_cast<uint32_t>((file.contents.size() + ss - 1) / ss);
    // next never passes clusters + 2, so the unsigned difference is the number of free clusters
    // and cannot wrap.
    if (need > clusters + 2 - next) {
      error = file.name + ": the disk is full";
      return false;
    }
    entry[11] = kAttrArchive;
    const size_t at = root + i * kEntrySize;
    host::Put16(sectors, at + 22, kTime);
    host::Put16(sectors, at + 24, kDate);
    host::Put16(sectors, at + 26, need == 0 ? 0 : next);
    host::Put32(sectors, at + 28, static_cast<uint32_t>(file.contents.size()));
    std::copy(file.contents.begin(), file.contents.end(), sectors.begin() + (data_start + next - 2) * size_t{ss});
    // Three clusters from 2 chain as 2 to 3, 3 to 4 and 4 to 0xFFF; an empty file sets no entry.
    for (uint32_t k = 0; k < need; ++k) SetFat12(fat, next + k, k + 1 == need ? 0xFFF : next + k + 1);
    if (first_sectors) first_sectors->push_back(need == 0 ? 0 : data_start + next - 2);
    next += need;
  }
  for (int copy = 0; copy < 2; ++copy)
    std::copy(fat.begin(), fat.end(), sectors.begin() + (1 + copy * size_t{f.fat_sectors}) * ss);
  return true;
}

}  // namespace tools
