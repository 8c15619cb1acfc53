// A small FAT12 writer for floppy disks as DOS formats and fills them: a BPB in the boot
// sector, two FATs, the files in the root directory one after another. Names are 8.3
// names in code page 932 bytes as DOS writes them (no long names, no mangling), so a
// Shift-JIS name such as ソフト.TXT is stored as its own bytes, 83 5C included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"

namespace tools {

struct FatFile {
  std::string name;  // 8.3, code page 932, upper-case ASCII: "INDEX001.TXT"
  std::string contents;
};

// The sectors of a disk of geometry (kPc98TwoHd or kTwoHd144) holding files. False, with
// a reason in error, for another geometry, a name that is no 8.3 name or is given twice,
// or files that do not fit. With first_sectors, each file's first data sector (its
// number from 0; 0 for an empty file, which has none) goes there, in the order of files.
bool WriteFat12(const DiskGeometry& geometry, const std::vector<FatFile>& files, std::vector<uint8_t>& sectors,
                std::string& error, std::vector<size_t>* first_sectors = nullptr);

}  // namespace tools
