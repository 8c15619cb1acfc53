// The containers that list every sector with its ID (.nfd of revisions 0 and 1, .fdd)
// and .dim: disks that mkfs.fat and mcopy make, and that the own FAT writer makes, put
// into each container by the disk-set tool's writers and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Container {
  const char* name;
  host::ImageKind kind;
  Bytes (*write)(std::span<const uint8_t> sectors, const tools::DiskGeometry& g);
  size_t header;  // the fixed part that must be whole
};

const Container kContainers[] = {
    {"nfd r0", host::ImageKind::kNfdR0, tools::NfdR0Image, 0x10A10},
    {"nfd r1", host::ImageKind::kNfdR1, tools::NfdR1Image, 0x3C0},
    {"fdd", host::ImageKind::kFdd, tools::FddImage, 0xC3FC},
    {"dim", host::ImageKind::kDim, tools::DimImage, 0x100},
};

struct Format {
  const char* name;
  tools::DiskGeometry geometry;
  std::vector<std::string> mkfs;
};

const Format kFormats[] = {
    {"2HD", tools::kPc98TwoHd, {"-S", "1024", "-s", "1", "-f", "2", "-r", "192", "-M", "0xFE", "-F", "12"}},
    {"1.44MB", tools::kTwoHd144, {"-S", "512", "-s", "1", "-f", "2", "-r", "224", "-M", "0xF0", "-F", "12"}},
};

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A disk of format made by mkfs.fat and filled by mcopy: an index file and a file of
// 5000 bytes in a subdirectory.
Bytes MtoolsImage(const Format& f, const fs::path& dir) {
  const fs::path image = dir / "disk.img";
  std::vector<std::string> mkfs = {"mkfs.fat"};
  mkfs.insert(mkfs.end(), f.mkfs.begin(), f.mkfs.end());
  for (const std::string& a : {std::string("-C"), image.string(), std::to_string(f.geometry.bytes() / 1024)})
    mkfs.push_back(a);
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  testsupport::WriteHostFile(dir / "INDEX001.TXT", "index\r\n");
  testsupport::WriteHostFile(dir / "B0000001.LZH", big);
  const std::string i = image.string();
  for (const std::vector<std::string>& argv : {mkfs,
                                               {"mmd", "-i", i, "::/SUB"},
                                               {"mcopy", "-i", i, "INDEX001.TXT", "::/"},
                                               {"mcopy", "-i", i, "B0000001.LZH", "::/SUB/"}}) {
    const testsupport::ProgramResult r = testsupport::RunProgram(argv, dir, {"MTOOLS_SKIP_CHECK=1"});
    if (r.status != 0) ADD_FAILURE() << argv[0] << ": " << r.output;
  }
  const std::string s = testsupport::ReadHostFile(image);
  return Bytes(s.begin(), s.end());
}

// A disk of geometry whose every sector differs from the others.
Bytes Pattern(const tools::DiskGeometry& g) {
  Bytes raw(g.bytes());
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i / 1024 * 7 + i % 13);
  return raw;
}

// The index file in the root, read from the disk inside image.
std::string IndexOf(const Bytes& image) {
  const host::FloppyImage disk = host::DecodeImage(image);
  host::FatVolume v;
  if (!v.Open(disk.sectors)) return "(no FAT disk)";
  std::vector<host::FatEntry> root;
  if (!v.List(nullptr, root)) return "(no root)";
  for (const host::FatEntry& e : root) {
    Bytes data;
    if (e.name == "INDEX001.TXT" && !v.Read(e, data).failed()) return Text(data);
  }
  return "(no index file)";
}

TEST(SectorMapImages, MtoolsDisksReadBackSectorForSector) {
  for (const Format& f : kFormats) {
    testsupport::TempDir dir;
    const Bytes raw = MtoolsImage(f, dir.path());
    ASSERT_EQ(raw.size(), f.geometry.bytes());
    for (const Container& c : kContainers) {
      SCOPED_TRACE(std::string(c.name) + " " + f.name);
      const Bytes image = c.write(raw, f.geometry);
      EXPECT_TRUE(host::IsDiskImage(image));
      const host::FloppyImage decoded = host::DecodeImage(image);
      EXPECT_EQ(decoded.kind, c.kind);
      EXPECT_TRUE(decoded.sectors == raw);
      EXPECT_EQ(IndexOf(image), "index\r\n");
    }
    // The .fdd writer keeps a sector of one byte alone as its fill byte: most of an
    // empty disk.
    EXPECT_LT(tools::FddImage(raw, f.geometry).size(), raw.size() / 2);
  }
}

TEST(SectorMapImages, OwnWriterDisksReadBackToTheSameFiles) {
  const std::vector<tools::FatFile> files = {
      {"INDEX001.TXT", "DISK 001\r\n"},
      {"ソフト.TXT", std::string(2500, 's')},
      {"B0000001.LZH", std::string(70000, '\0') + "tail"},
      {"EMPTY.DAT", ""},
  };
  for (const Format& f : kFormats) {
    Bytes raw;
    std::string error;
    ASSERT_TRUE(tools::WriteFat12(f.geometry, files, raw, error)) << error;
    for (const Container& c : kContainers) {
      SCOPED_TRACE(std::string(c.name) + " " + f.name);
      const host::FloppyImage disk = host::DecodeImage(c.write(raw, f.geometry));
      host::FatVolume v;
      ASSERT_TRUE(v.Open(disk.sectors));
      std::vector<host::FatEntry> root;
      ASSERT_TRUE(v.List(nullptr, root));
      ASSERT_EQ(root.size(), files.size());
      for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(root[i].name, files[i].name);
        Bytes data;
        ASSERT_FALSE(v.Read(root[i], data).failed());
        EXPECT_EQ(Text(data), files[i].contents);
      }
    }
  }
}

// Cut short, a container is still told by its header and what lies before the cut
// reads; its header cut short is none of that kind.
TEST(SectorMapImages, CutShort) {
  testsupport::TempDir dir;
  const Format& f = kFormats[0];
  const Bytes raw = MtoolsImage(f, dir.path());
  for (const Container& c : kContainers) {
    SCOPED_TRACE(c.name);
    Bytes image = c.write(raw, f.geometry);
    // A third of the data; of an .fdd, whose empty sectors are not stored, half the
    // last sector stored.
    image.resize(c.kind == host::ImageKind::kFdd ? image.size() - 512 : c.header + (image.size() - c.header) / 3);
    EXPECT_EQ(host::DecodeImage(image).kind, c.kind);
    EXPECT_EQ(IndexOf(image), "index\r\n");
    image.resize(c.header - 1);
    EXPECT_NE(host::DecodeImage(image).kind, c.kind);
  }
}

// A header whose fields disagree with each other or with the file is none of its kind.
TEST(SectorMapImages, FieldsThatDisagreeAreNoContainer) {
  const tools::DiskGeometry& g = tools::kPc98TwoHd;
  Bytes raw;
  std::string error;
  ASSERT_TRUE(tools::WriteFat12(g, {{"INDEX001.TXT", "x"}}, raw, error)) << error;
  const auto longer = [](Bytes& b) { b.resize(b.size() + 1024, 0); };
  const struct {
    const char* what;
    size_t container;
    void (*spoil)(Bytes& image);
  } kCases[] = {
      {"nfd r0: three heads", 0, [](Bytes& b) { b[0x115] = 3; }},
      {"nfd r0: a header size past the end", 0, [](Bytes& b) { host::Put32(b, 0x110, 0x7FFFFFFF); }},
      {"nfd r0: a sector of 16 KiB", 0, [](Bytes& b) { b[0x120 + 3] = 7; }},
      {"nfd r0: longer than its sectors", 0, longer},
      {"nfd r0: another signature", 0, [](Bytes& b) { b[13] = '1'; }},
      {"nfd r1: a track inside the fixed header", 1, [](Bytes& b) { host::Put32(b, 0x124, 0x100); }},
      {"nfd r1: more sector IDs than the header holds", 1, [](Bytes& b) { host::Put16(b, 0x3C0, 0xFFFF); }},
      {"nfd r1: a sector on head 2", 1, [](Bytes& b) { b[0x3C0 + 16 + 1] = 2; }},
      {"nfd r1: longer than its sectors", 1, longer},
      {"fdd: data inside the header", 2, [](Bytes& b) { host::Put32(b, 0xDC + 8, 0x100); }},
      {"fdd: a fill byte and an offset", 2,
       [](Bytes& b) {
         // The boot sector is stored: the first entry has an offset.
         b[0xDC + 4] = 0x00;
       }},
      {"fdd: longer than its data", 2, longer},
      {"dim: an unknown media type", 3, [](Bytes& b) { b[0] = 0x05; }},
      {"dim: a track flag of 2", 3, [](Bytes& b) { b[10] = 2; }},
      {"dim: no DIFC signature", 3, [](Bytes& b) { b[0xAB] = 'X'; }},
      {"dim: longer than its tracks", 3, longer},
  };
  for (const auto& c : kCases) {
    const Container& k = kContainers[c.container];
    Bytes image = k.write(raw, g);
    ASSERT_EQ(host::DecodeImage(image).kind, k.kind) << c.what;
    c.spoil(image);
    EXPECT_NE(host::DecodeImage(image).kind, k.kind) << c.what;
  }
}

// A .dim track flagged absent was never formatted: it reads as zeros and the tracks
// after it keep their place.
TEST(SectorMapImages, AnAbsentDimTrackKeepsTheTracksAfterItInPlace) {
  const tools::DiskGeometry& g = tools::kPc98TwoHd;
  const Bytes raw = Pattern(g);
  const size_t track = g.sectors_per_track * g.sector_size;
  Bytes dim = tools::DimImage(raw, g);
  dim[1 + 5] = 0;
  dim.erase(dim.begin() + static_cast<ptrdiff_t>(0x100 + 5 * track),
            dim.begin() + static_cast<ptrdiff_t>(0x100 + 6 * track));
  Bytes expected = raw;
  std::fill_n(expected.begin() + static_cast<ptrdiff_t>(5 * track), track, 0);
  const host::FloppyImage decoded = host::DecodeImage(dim);
  EXPECT_EQ(decoded.kind, host::ImageKind::kDim);
  EXPECT_TRUE(decoded.sectors == expected);
}

// An .nfd r1 track whose IDs are listed out of order reads in sector order.
TEST(SectorMapImages, NfdSectorsListedOutOfOrderReadInOrder) {
  const tools::DiskGeometry& g = tools::kPc98TwoHd;
  const Bytes raw = Pattern(g);
  // Track 0's IDs reversed, and its data with them.
  Bytes nfd = tools::NfdR1Image(raw, g);
  const size_t ids = 0x3C0 + 16;
  const size_t data = host::Le32(nfd, 0x110);
  for (size_t s = 0; s < g.sectors_per_track / 2; ++s) {
    const size_t o = g.sectors_per_track - 1 - s;
    std::swap_ranges(nfd.begin() + static_cast<ptrdiff_t>(ids + 16 * s),
                     nfd.begin() + static_cast<ptrdiff_t>(ids + 16 * s + 16),
                     nfd.begin() + static_cast<ptrdiff_t>(ids + 16 * o));
    std::swap_ranges(nfd.begin() + static_cast<ptrdiff_t>(data + g.sector_size * s),
                     nfd.begin() + static_cast<ptrdiff_t>(data + g.sector_size * (s + 1)),
                     nfd.begin() + static_cast<ptrdiff_t>(data + g.sector_size * o));
  }
  EXPECT_TRUE(host::DecodeImage(nfd).sectors == raw);
}

}  // namespace
