// Floppy disk image files as PC-98 disks are kept today: the container around a disk's
// sectors, recognised by its content. Raw images (2HD .hdm/.img/.xdf/.dup, 1.44 MB and
// the other sizes of 512-byte sector disks) are the sectors themselves; .fdi puts a
// header with the geometry in front; .d88/.d98/.88d hold each track's sectors behind a
// 16-byte header of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"

namespace host {

enum class ImageKind { kRaw, kFdi, kD88 };

// The logical disk inside an image file: every sector, in order of cylinder, head and
// sector number, one after another.
struct FloppyImage {
  ImageKind kind = ImageKind::kRaw;
  std::vector<uint8_t> sectors;
};

// The disk inside file (the whole image file's bytes). An .fdi or .d88 header whose
// fields agree with each other and with the file is taken as one (the file may be cut
// short of the size they give: what lies past its end is missing); anything else is a
// raw image. Never fails: whether the result is a FAT disk is for the FAT reader to say.
FloppyImage DecodeImage(std::span<const uint8_t> file);

// Reads an image file whole, up to max_bytes; a failure when it cannot be read, is no
// regular file (EISDIR) or is larger (EFBIG).
Failure ReadImageFile(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes);

}  // namespace host
