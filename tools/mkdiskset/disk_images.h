// Disks of a set written as floppy disk images in place of folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Image kinds for --images: a comma-separated list of hdm, fdi, d88, imd, d88multi, nfd0,
// nfd1, fdd and dim (either case); disk n of the set gets the n-th kind, the disks after
// the last get the last one. The d88multi disks go one after another into one .d88 file.
bool ParseImageKinds(std::string_view text, std::vector<std::string>& kinds);

// The file name extension of an image of kind: nfd0 and nfd1 are both .nfd, d88multi .d88.
std::string ImageExtension(const std::string& kind);

// True when images of kind can mark a sector bad: d88, d88multi, imd, nfd0, nfd1, and
// fdd (by leaving it out of its map).
bool MarksBadSectors(const std::string& kind);

// Writes the plain files of folder (UTF-8 names that are DOS 8.3 names in Shift-JIS) as
// a 1.25 MB PC-98 2HD FAT12 disk in the container kind (one of ParseImageKinds'; d88multi
// a .d88 disk) to image, or after what image holds with append. The first data sector of
// each file named in bad (DOS names, upper case) is marked bad, and its name put into
// marked. False with a reason in error, also for a file of bad on a kind that cannot
// mark it.
bool WriteDiskImage(const std::filesystem::path& folder, const std::string& kind, const std::filesystem::path& image,
                    bool append, const std::vector<std::string>& bad, std::vector<std::string>& marked,
                    std::string& error);
