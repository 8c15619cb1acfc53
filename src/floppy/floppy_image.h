// Floppy disk image files as PC-98 disks are kept today: the container around a disk's
// sectors, recognised by its content. Raw images (2HD .hdm/.img/.xdf/.dup, 1.44 MB and
// the other sizes of 512-byte sector disks) are the sectors themselves; .fdi puts a
// header with the geometry in front; .d88/.d98/.88d hold each track's sectors behind a
// 16-byte header of their own; .imd keeps each track's geometry and sector numbers with
// its sectors, a sector of one byte repeated stored as that byte; .nfd (revisions 0 and
// 1) and .fdd list every sector's ID and where its data lies; .dim flags the tracks
// present behind a 256-byte header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "floppy/disk_reader.h"

namespace host {

enum class ImageKind { kRaw, kFdi, kD88, kImd, kNfdR0, kNfdR1, kFdd, kDim };

// The logical disk inside an image file: every sector, in order of cylinder, head and
// sector number, one after another.
struct FloppyImage {
  ImageKind kind = ImageKind::kRaw;
  std::vector<uint8_t> sectors;
  // Sectors the container marks bad or missing, in order: they are in sectors (as
  // zeros or whatever data was kept) but cannot be read.
  std::vector<UnreadableBytes> unreadable;
};

// The disk inside file (the whole image file's bytes). A container's header whose
// fields agree with each other and with the file is taken as one (the file may be cut
// short of the size they give: what lies past its end is missing); anything else is a
// raw image. Never fails: whether the result is a FAT disk is for the FAT reader to say.
FloppyImage DecodeImage(std::span<const uint8_t> file);

// Larger than any floppy image file.
constexpr size_t kImageFileMax = 8u << 20;

// How much of an image file's beginning is read to tell its kind (TellImageHead).
constexpr size_t kImageHeadBytes = 4096;

// What the first bytes of a file (kImageHeadBytes of them, or all of a shorter file) and
// its size tell of it, as IsDiskImage and DecodeImage would from the whole file.
struct ImageHead {
  // A container's marks are there that only the whole file confirms or denies.
  bool whole_needed = false;
  // Otherwise: a raw image or an .fdi file (DecodeImage's kind; kRaw for what is no
  // image at all, as DecodeImage gives), and whether it is a disk image.
  ImageKind kind = ImageKind::kRaw;
  bool image = false;
  uint64_t data_start = 0;  // where the sectors begin in the file (an .fdi's header size)
};
ImageHead TellImageHead(std::span<const uint8_t> head, uint64_t size);

// True when file is a floppy image of a known kind, whole or damaged (a bad FAT, a file
// cut short): an .fdi, .d88 or .imd header that agrees with it, or a raw image - a whole
// number of 512-byte sectors up to 1.44 MB, or a first sector as a FAT floppy begins.
// Told by content and size alone; whether it reads as a FAT disk is for the FAT reader.
bool IsDiskImage(std::span<const uint8_t> file);

// IsDiskImage for the file at path, told from its first bytes (TellImageHead) and read
// whole only where a container's marks are there; a file larger than any floppy image
// is none, and one that cannot be read is taken for one, as what it holds cannot be told.
bool IsDiskImageFile(const std::string& path);

// The disks an image file holds, in file order, each as an image file of its own:
// those of a .d88 file of several disks one after another, else the file itself.
std::vector<std::span<const uint8_t>> DisksOfImageFile(std::span<const uint8_t> file);

// The number of disks of the image file at path (DisksOfImageFile): 0 when it is none
// (IsDiskImageFile), 1 when it holds one or cannot be read.
size_t ImageFileDiskCount(const std::string& path);

// Reads an image file whole, up to max_bytes; a failure when it cannot be read, is no
// regular file (EISDIR) or is larger (EFBIG).
Failure ReadImageFile(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes);

// Reads the first bytes of the image file at path, open as fd, into head
// (kImageHeadBytes, or all of a shorter file) and its size into size; fails as
// ReadImageFile does with a max_bytes of kImageFileMax.
Failure ReadImageHead(int fd, const std::string& path, std::vector<uint8_t>& head, uint64_t& size);

}  // namespace host
