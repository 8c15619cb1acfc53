// FAT disk images for the tests, made by mkfs.fat and filled by mcopy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"

namespace testsupport {

struct ImageFile {
  std::string path;      // "INDEX001.TXT", "SUB/B0000001.LZH"; ending in "/": a directory
  std::string contents;
};

// The bytes of a raw image of geometry (kPc98TwoHd or kTwoHd144) holding files, in the
// order given; work is a folder for the files on their way in.
std::vector<uint8_t> MtoolsImage(const std::filesystem::path& work, const tools::DiskGeometry& geometry,
                                 const std::vector<ImageFile>& files);

// The plain files of folder (ASCII 8.3 names) as the sectors of a disk of geometry,
// written by the project's own FAT12 writer; empty, with a test failure, when they do
// not fit.
std::vector<uint8_t> FolderImage(const std::filesystem::path& folder, const tools::DiskGeometry& geometry);

bool WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
