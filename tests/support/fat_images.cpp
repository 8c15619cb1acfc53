/*
 * Makes FAT12 images in two separate ways: MtoolsImage has mkfs.fat and the mtools commands build
 * one in a work folder, while FolderImage passes a folder's files to the project's own writer.
 * Both hand back the image as bytes in memory and record a test failure when a command or the
 * writer fails.
 */
#include "support/fat_images.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/fat12_writer.h"
#include "support/file_tree.h"
#include "support/run_program.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// MTOOLS_SKIP_CHECK has mtools leave out sanity checks that can turn down unusual disk layouts.
bool Run(const std::vector<std::string>& argv, const fs::path& cwd) {
  const ProgramResult r = RunProgram(argv, cwd, {"MTOOLS_SKIP_CHECK=1"});
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.output;
  return r.status == 0;
}

}  // namespace

std::vector<uint8_t> MtoolsImage(const fs::path& work, const tools::DiskGeometry& g,
                                 const std::vector<ImageFile>& files) {
  const fs::path image = work / "mtools.img";
  // mkfs.fat -C will not write over an existing file, so a left-over image must go first.
  fs::remove(image);
  const std::string sector = std::to_string(g.sector_size);
  const std::string media = g.sector_size == 1024 ? "0xFE" : "0xF0";
  const std::string root = g.sector_size == 1024 ? "192" : "224";
  // The size after -C counts blocks of 1024 bytes: 1474560 bytes give 1440.
  if (!Run({"mkfs.fat", "-S", sector, "-s", "1", "-f", "2", "-r", root, "-M", media, "-F", "12", "-C",
            image.string(), std::to_string(g.bytes() / 1024)},
           work))
    return {};
  const fs::path in = work / "mtools.in";
  for (const ImageFile& f : files) {
    if (!f.path.empty() && f.path.back() == '/') {
      // "SUB/" is made as "::/SUB". Entries are handled in list order, so a directory must come
      // before its files.
      if (!Run({"mmd", "-i", image.string(), "::/" + f.path.substr(0, f.path.size() - 1)}, work)) return {};
      continue;
    }
    WriteHostFile(in, f.contents);
    if (!Run({"mcopy", "-i", image.string(), in.string(), "::/" + f.path}, work)) return {};
  }
  fs::remove(in);
  const std::string bytes = ReadHostFile(image);
  fs::remove(image);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> FolderImage(const fs::path& folder, const tools::DiskGeometry& geometry) {
  std::vector<tools::FatFile> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back({e.path().filename().string(), ReadHostFile(e.path())});
  // directory_iterator promises no order; sorting keeps the layout of the image repeatable.
  std::sort(files.begin(), files.end(), [](const tools::FatFile& a, const tools::FatFile& b) { return a.name < b.name; });
  std::vector<uint8_t> sectors;
  std::string error;
  EXPECT_TRUE(tools::WriteFat12(geometry, files, sectors, error)) << folder << ": " << error;
  return sectors;
}

bool WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  return WriteHostFile(file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace testsupport
