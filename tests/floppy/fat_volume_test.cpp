// The floppy image reader: containers and the FAT reader over images that mkfs.fat and
// mcopy write, and over damaged ones.

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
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

struct Format {
  const char* name;
  tools::DiskGeometry geometry;
  std::vector<std::string> mkfs;  // the options that make it
};

// Every standard floppy size, as DOS formats it (the geometry its media byte stands for).
const Format kFormats[] = {
    {"2HD", tools::kPc98TwoHd, {"-S", "1024", "-s", "1", "-f", "2", "-r", "192", "-M", "0xFE", "-F", "12"}},
    {"1.44MB", tools::kTwoHd144, {"-S", "512", "-s", "1", "-f", "2", "-r", "224", "-M", "0xF0", "-F", "12"}},
    {"2HC 1.2MB", {80, 2, 15, 512}, {"-S", "512", "-s", "1", "-f", "2", "-r", "224", "-M", "0xF9", "-F", "12"}},
    {"2DD 720KB", {80, 2, 9, 512}, {"-S", "512", "-s", "2", "-f", "2", "-r", "112", "-M", "0xF9", "-F", "12"}},
    {"2DD 640KB", {80, 2, 8, 512}, {"-S", "512", "-s", "2", "-f", "2", "-r", "112", "-M", "0xFB", "-F", "12"}},
    {"2D 320KB", {40, 2, 8, 512}, {"-S", "512", "-s", "2", "-f", "2", "-r", "112", "-M", "0xFF", "-F", "12"}},
};

void Run(const std::vector<std::string>& argv, const fs::path& cwd) {
  const testsupport::ProgramResult r = testsupport::RunProgram(argv, cwd, {"MTOOLS_SKIP_CHECK=1"});
  ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.output;
}

Bytes Load(const fs::path& file) {
  const std::string s = testsupport::ReadHostFile(file);
  return Bytes(s.begin(), s.end());
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An image of format made by mkfs.fat (labelled) and filled by mcopy: a file in the
// root, one in a subdirectory, one with a long name and one deleted again.
Bytes MtoolsImage(const Format& f, const fs::path& dir) {
  const fs::path image = dir / "disk.img";
  const uint64_t kib = f.geometry.bytes() / 1024;
  std::vector<std::string> mkfs = {"mkfs.fat"};
  mkfs.insert(mkfs.end(), f.mkfs.begin(), f.mkfs.end());
  for (const char* a : {"-n", "BACKUP01", "-C"}) mkfs.emplace_back(a);
  mkfs.push_back(image.string());
  mkfs.push_back(std::to_string(kib));
  Run(mkfs, dir);
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  testsupport::WriteHostFile(dir / "INDEX001.TXT", "index\r\n");
  testsupport::WriteHostFile(dir / "B0000001.LZH", big);
  testsupport::WriteHostFile(dir / "GONE.TXT", "deleted");
  const std::string i = image.string();
  Run({"mmd", "-i", i, "::/SUB"}, dir);
  Run({"mcopy", "-i", i, "INDEX001.TXT", "GONE.TXT", "::/"}, dir);
  Run({"mcopy", "-i", i, "B0000001.LZH", "::/SUB/"}, dir);
  Run({"mcopy", "-i", i, "INDEX001.TXT", "::/long file name.txt"}, dir);
  Run({"mdel", "-i", i, "::/GONE.TXT"}, dir);
  return Load(image);
}

std::vector<std::string> Names(const std::vector<host::FatEntry>& entries) {
  std::vector<std::string> names;
  for (const host::FatEntry& e : entries) names.push_back(e.name);
  return names;
}

const host::FatEntry* Named(const std::vector<host::FatEntry>& entries, const std::string& name) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const host::FatEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

// Reads the disk as the drive would: its root names, and each file's contents.
void ExpectContents(const Bytes& image_file, const char* what) {
  const host::FloppyImage image = host::DecodeImage(image_file);
  host::FatVolume v;
  ASSERT_TRUE(v.Open(image.sectors)) << what;
  std::vector<host::FatEntry> root;
  ASSERT_TRUE(v.List(nullptr, root)) << what;
  // No label, no deleted file, the long name only by its short name.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"SUB", "INDEX001.TXT", "LONGFI~1.TXT"})) << what;
  Bytes data;
  ASSERT_FALSE(v.Read(*Named(root, "INDEX001.TXT"), data).failed()) << what;
  EXPECT_EQ(Text(data), "index\r\n") << what;
  std::vector<host::FatEntry> sub;
  ASSERT_TRUE(v.List(Named(root, "SUB"), sub)) << what;
  ASSERT_EQ(Names(sub), (std::vector<std::string>{"B0000001.LZH"})) << what;
  ASSERT_FALSE(v.Read(sub[0], data).failed()) << what;
  ASSERT_EQ(data.size(), 5000u) << what;
  EXPECT_EQ(data[4999], 'A' + 4999 % 23) << what;
}

TEST(FloppyImage, MtoolsImagesReadInEveryContainer) {
  for (const Format& f : kFormats) {
    testsupport::TempDir dir;
    const Bytes raw = MtoolsImage(f, dir.path());
    ASSERT_EQ(raw.size(), f.geometry.bytes());
    EXPECT_TRUE(host::IsDiskImage(raw)) << f.name;
    EXPECT_EQ(host::DecodeImage(raw).kind, host::ImageKind::kRaw) << f.name;
    ExpectContents(raw, f.name);
    const Bytes fdi = tools::FdiImage(raw, f.geometry);
    EXPECT_EQ(host::DecodeImage(fdi).kind, host::ImageKind::kFdi) << f.name;
    ExpectContents(fdi, f.name);
    const Bytes imd = tools::ImdImage(raw, f.geometry);
    EXPECT_LT(imd.size(), raw.size() / 10) << f.name;  // the empty sectors are one byte each
    EXPECT_EQ(host::DecodeImage(imd).kind, host::ImageKind::kImd) << f.name;
    EXPECT_EQ(host::DecodeImage(imd).sectors, raw) << f.name;
    Bytes d88 = tools::D88Image(raw, f.geometry);
    EXPECT_EQ(host::DecodeImage(d88).kind, host::ImageKind::kD88) << f.name;
    // A track whose sectors are stored out of order still reads in sector order.
    const size_t track0 = 0x2B0;
    const size_t block = 16 + f.geometry.sector_size;
    for (size_t s = 0; s < f.geometry.sectors_per_track / 2; ++s)
      std::swap_ranges(d88.begin() + track0 + s * block, d88.begin() + track0 + (s + 1) * block,
                       d88.begin() + track0 + (f.geometry.sectors_per_track - 1 - s) * block);
    EXPECT_EQ(host::DecodeImage(d88).sectors, raw) << f.name;
    ExpectContents(d88, f.name);
  }
}

// A file read in pieces from any offset, within a cluster or across clusters that do not
// follow each other on the disk, gives the bytes Read gives; a piece past its end is
// refused.
TEST(FloppyImage, AFileReadInPiecesReadsAsWhole) {
  testsupport::TempDir dir;
  const Format& f = kFormats[3];  // 1024-byte clusters of two sectors
  const fs::path image = dir.path() / "disk.img";
  std::vector<std::string> mkfs = {"mkfs.fat"};
  mkfs.insert(mkfs.end(), f.mkfs.begin(), f.mkfs.end());
  mkfs.insert(mkfs.end(), {"-C", image.string(), std::to_string(f.geometry.bytes() / 1024)});
  ::Run(mkfs, dir.path());
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26 + i / 1024);
  testsupport::WriteHostFile(dir.path() / "GAP.TXT", "gap");
  testsupport::WriteHostFile(dir.path() / "FILL.BIN", std::string(3000, 'f'));
  testsupport::WriteHostFile(dir.path() / "BIG.BIN", big);
  const std::string i = image.string();
  // BIG.BIN's first cluster is the one GAP.TXT left; the rest follow FILL.BIN's.
  ::Run({"mcopy", "-i", i, "GAP.TXT", "FILL.BIN", "::/"}, dir.path());
  ::Run({"mdel", "-i", i, "::/GAP.TXT"}, dir.path());
  ::Run({"mcopy", "-i", i, "BIG.BIN", "::/"}, dir.path());
  const Bytes raw = Load(image);
  host::FatVolume v;
  ASSERT_TRUE(v.Open(raw));
  std::vector<host::FatEntry> root;
  ASSERT_TRUE(v.List(nullptr, root));
  const host::FatEntry* entry = Named(root, "BIG.BIN");
  ASSERT_NE(entry, nullptr);
  host::FatFile file;
  ASSERT_FALSE(v.OpenFile(*entry, file).failed());
  ASSERT_EQ(file.clusters.size(), 5u);
  EXPECT_NE(file.clusters[1], file.clusters[0] + 1);
  Bytes whole;
  ASSERT_FALSE(v.Read(*entry, whole).failed());
  ASSERT_EQ(Text(whole), big);
  const struct {
    uint64_t offset;
    size_t length;
  } pieces[] = {{0, 5000}, {0, 1}, {100, 48}, {511, 2}, {1023, 2}, {500, 600}, {1500, 3000}, {4999, 1}, {5000, 0}};
  for (const auto& p : pieces) {
    Bytes piece(p.length);
    ASSERT_FALSE(v.ReadFile(file, p.offset, piece).failed()) << p.offset;
    EXPECT_EQ(Text(piece), big.substr(p.offset, p.length)) << p.offset << "+" << p.length;
  }
  Bytes past(2);
  EXPECT_EQ(v.ReadFile(file, 4999, past).error, EINVAL);
}

TEST(FloppyImage, DiskWithoutBpbTakesItsGeometryFromTheMediaByte) {
  for (const Format& f : kFormats) {
    testsupport::TempDir dir;
    Bytes raw = MtoolsImage(f, dir.path());
    std::fill(raw.begin(), raw.begin() + 512, 0);  // a boot sector that holds no BPB
    ExpectContents(raw, f.name);
  }
}

// A container cut short is still told by its header; what lies before the cut reads.
// A header whose fields disagree with the file is no container: the bytes are taken
// as a raw disk, which this one is not.
TEST(FloppyImage, ContainersCutShortOrInconsistent) {
  testsupport::TempDir dir;
  const Format& f = kFormats[0];
  const Bytes raw = MtoolsImage(f, dir.path());
  for (Bytes image : {tools::D88Image(raw, f.geometry), tools::FdiImage(raw, f.geometry)}) {
    const host::ImageKind kind = host::DecodeImage(image).kind;
    image.resize(image.size() / 3);
    const host::FloppyImage cut = host::DecodeImage(image);
    EXPECT_EQ(cut.kind, kind);
    host::FatVolume v;
    ASSERT_TRUE(v.Open(cut.sectors));
    std::vector<host::FatEntry> root;
    ASSERT_TRUE(v.List(nullptr, root));
    Bytes data;
    EXPECT_FALSE(v.Read(*Named(root, "INDEX001.TXT"), data).failed());
  }
  Bytes d88 = tools::D88Image(raw, f.geometry);
  d88[0x20 + 4 * 3 + 3] = 0x7F;  // track 3 far past the disk's end
  EXPECT_EQ(host::DecodeImage(d88).kind, host::ImageKind::kRaw);
  Bytes fdi = tools::FdiImage(raw, f.geometry);
  fdi[16] = 0;  // 256-byte sectors: the data size no longer agrees
  fdi[17] = 1;
  EXPECT_EQ(host::DecodeImage(fdi).kind, host::ImageKind::kRaw);
  host::FatVolume v;
  EXPECT_FALSE(v.Open(host::DecodeImage(fdi).sectors));
}

// What is a disk image, whole or damaged, and what is no image at all: told by content
// and size, as the file's name is not looked at.
TEST(FloppyImage, ImagesDamagedOrNotAreToldFromOtherFiles) {
  testsupport::TempDir dir;
  const Format& f = kFormats[0];
  const Bytes raw = MtoolsImage(f, dir.path());
  const auto cut = [](Bytes b, size_t size) {
    b.resize(size);
    return b;
  };
  Bytes no_bpb = raw;
  std::fill(no_bpb.begin(), no_bpb.begin() + 1024, 0);
  Bytes no_fat = raw;
  std::fill(no_fat.begin() + 1024, no_fat.begin() + 5 * 1024, 0);
  Bytes noise(12345);
  uint32_t seed = 5;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  const std::string text = "Labels of the backup disks.\r\nDISK1: the tools\r\n";
  const struct {
    const char* what;
    Bytes file;
    bool image;
  } cases[] = {
      {"a raw 2HD image", raw, true},
      {"an .fdi cut short", cut(tools::FdiImage(raw, f.geometry), 100001), true},
      {"a .d88 cut short", cut(tools::D88Image(raw, f.geometry), 100001), true},
      {"an .imd cut short", cut(tools::ImdImage(raw, f.geometry), 3001), true},
      {"a raw image cut inside its root directory", cut(raw, 6000), true},
      {"a disk without a BPB cut short", cut(no_bpb, 5000), true},
      {"a disk without its FATs cut short", cut(no_fat, 6000), true},
      {"a raw image of its size that is no FAT disk", Bytes(raw.size(), 0), true},
      {"whole sectors of noise", cut(noise, 4096), true},
      {"a first sector of the format filler", Bytes(2000, 0xF6), true},
      {"a text", Bytes(text.begin(), text.end()), false},
      {"an empty file", {}, false},
      {"noise of an odd size", noise, false},
      {"whole sectors, more than a 1.44 MB disk", Bytes(1474560 + 512, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::IsDiskImage(c.file), c.image) << c.what;
}

// A raw image and an .fdi are told by their first bytes and size, as the whole file
// tells them, so that their files need not be read whole; the other containers' marks
// leave it to the whole file, and a header that only looks like one (an .fdi whose
// data size disagrees) is told as the whole file tells it too.
TEST(FloppyImage, TheFirstBytesTellARawImageOrAnFdiAsTheWholeFileDoes) {
  testsupport::TempDir dir;
  const Format& f = kFormats[0];
  const Bytes raw = MtoolsImage(f, dir.path());
  Bytes odd_fdi = tools::FdiImage(raw, f.geometry);
  odd_fdi[16] = 0;  // 256-byte sectors: the data size no longer agrees
  odd_fdi[17] = 1;
  Bytes bpb_text(3000, 'x');  // a text that happens to hold the FAT's first bytes
  std::memcpy(bpb_text.data() + 1024, "\xFE\xFF\xFF", 3);
  const struct {
    const char* what;
    Bytes file;
    bool whole_needed;
  } cases[] = {
      {"a raw image", raw, false},
      {"a raw image cut short", Bytes(raw.begin(), raw.begin() + 100000), false},
      {"a FAT's first bytes in odd bytes", bpb_text, false},
      {"an .fdi", tools::FdiImage(raw, f.geometry), false},
      {"an .fdi cut short", Bytes(odd_fdi.begin(), odd_fdi.begin() + 9000), false},
      {"an .fdi header that disagrees", odd_fdi, false},
      {"a text", Bytes(50, 't'), false},
      {"a .d88", tools::D88Image(raw, f.geometry), true},
      {"an .imd", tools::ImdImage(raw, f.geometry), true},
      {"an .nfd of revision 0", tools::NfdR0Image(raw, f.geometry), true},
      {"an .nfd of revision 1", tools::NfdR1Image(raw, f.geometry), true},
      {"an .fdd", tools::FddImage(raw, f.geometry), true},
      {"a .dim", tools::DimImage(raw, f.geometry), true},
  };
  for (const auto& c : cases) {
    const auto head = std::span<const uint8_t>(c.file).first(std::min(c.file.size(), host::kImageHeadBytes));
    const host::ImageHead h = host::TellImageHead(head, c.file.size());
    EXPECT_EQ(h.whole_needed, c.whole_needed) << c.what;
    if (h.whole_needed) continue;
    EXPECT_EQ(h.image, host::IsDiskImage(c.file)) << c.what;
    const host::FloppyImage whole = host::DecodeImage(c.file);
    EXPECT_EQ(h.kind, whole.kind) << c.what;
    // The sectors lie in the file from data_start on.
    EXPECT_TRUE(std::equal(whole.sectors.begin(), whole.sectors.end(), c.file.begin() + h.data_start, c.file.end()))
        << c.what;
  }
}

// A .d88 file may hold several disks one after another, each with its header: each is
// a disk of its own, in file order; bytes after a disk that are no disk make the file
// no .d88 file.
TEST(FloppyImage, D88FileOfSeveralDisks) {
  testsupport::TempDir dir;
  const Format& f = kFormats[0];
  const Bytes raw = MtoolsImage(f, dir.path());
  Bytes other = raw;
  std::fill(other.begin() + 5 * 1024, other.end(), 0);  // no root directory, no files
  const Bytes first = tools::D88Image(raw, f.geometry);
  Bytes two = first;
  const Bytes second = tools::D88Image(other, f.geometry);
  two.insert(two.end(), second.begin(), second.end());
  const auto disks = host::DisksOfImageFile(two);
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(host::DecodeImage(disks[0]).sectors, raw);
  EXPECT_EQ(host::DecodeImage(disks[1]).sectors, other);
  EXPECT_EQ(host::DecodeImage(two).kind, host::ImageKind::kD88);  // the file alone: its first disk
  EXPECT_EQ(host::DecodeImage(two).sectors, raw);
  EXPECT_TRUE(host::IsDiskImage(two));
  EXPECT_EQ(host::DisksOfImageFile(first).size(), 1u);
  EXPECT_EQ(host::DisksOfImageFile(raw).size(), 1u);
  Bytes tail = first;
  tail.insert(tail.end(), 1000, 'x');
  EXPECT_EQ(host::DisksOfImageFile(tail).size(), 1u);
  EXPECT_NE(host::DecodeImage(tail).kind, host::ImageKind::kD88);
}

using host::Put16;
uint16_t Get16(const Bytes& b, size_t at) { return host::Le16(b, at); }

// Offset of the directory entry of the 11-byte name (first match).
size_t EntryOf(const Bytes& disk, const char* name11) {
  for (size_t at = 0; at + 32 <= disk.size(); at += 32) {
    if (std::memcmp(disk.data() + at, name11, 11) == 0) return at;
  }
  ADD_FAILURE() << name11 << " not found";
  return 0;
}

// Sets FAT12 entry n (both copies) of a 2HD disk made by mkfs.fat (FAT at sector 1, two
// sectors, 1024-byte sectors).
void SetFat12(Bytes& disk, uint32_t n, uint32_t value) {
  for (size_t fat : {size_t{1024}, size_t{3 * 1024}}) {
    const size_t at = fat + n + n / 2;
    uint16_t v = Get16(disk, at);
    v = (n & 1) ? static_cast<uint16_t>((v & 0x000F) | value << 4) : static_cast<uint16_t>((v & 0xF000) | value);
    Put16(disk, at, v);
  }
}

TEST(FloppyImage, DamagedDisksFailWithoutFaults) {
  testsupport::TempDir dir;
  const Bytes good = MtoolsImage(kFormats[0], dir.path());
  struct Where {
    size_t sub;         // the entry of SUB in the root
    size_t lzh;         // the entry of SUB\B0000001.LZH
    uint32_t first;     // its first cluster
    size_t cluster_at;  // where that cluster lies
  };
  const size_t lzh = EntryOf(good, "B0000001LZH");
  const uint32_t first = Get16(good, lzh + 26);
  const size_t data_start = (1 + 2 * 2 + 6) * 1024;  // boot sector, two FATs, root
  const Where w{EntryOf(good, "SUB        "), lzh, first, data_start + (first - 2) * 1024};
  enum Expect { kNoDisk, kFileFails, kSubFails };
  struct Case {
    const char* what;
    void (*damage)(Bytes&, const Where&);
    Expect expect;
  } cases[] = {
      {"no sectors at all", [](Bytes& d, const Where&) { d.clear(); }, kNoDisk},
      {"cut inside the root directory", [](Bytes& d, const Where&) { d.resize(5 * 1024 + 100); }, kNoDisk},
      {"a root directory past the disk", [](Bytes& d, const Where&) { Put16(d, 0x11, 0xFFF0); }, kNoDisk},
      {"cut inside a file's clusters", [](Bytes& d, const Where& at) { d.resize(at.cluster_at + 1500); }, kFileFails},
      {"a chain that loops", [](Bytes& d, const Where& at) { SetFat12(d, at.first, at.first); }, kFileFails},
      {"a chain that loops further on", [](Bytes& d, const Where& at) { SetFat12(d, at.first + 2, at.first); },
       kFileFails},
      {"a chain out of range", [](Bytes& d, const Where& at) { SetFat12(d, at.first, 0xFF0); }, kFileFails},
      {"a chain into a free cluster", [](Bytes& d, const Where& at) { SetFat12(d, at.first, 0); }, kFileFails},
      {"a size larger than the chain", [](Bytes& d, const Where& at) { Put16(d, at.lzh + 28, 0xF000); }, kFileFails},
      {"a first cluster out of range", [](Bytes& d, const Where& at) { Put16(d, at.lzh + 26, 0xFF5); }, kFileFails},
      {"a subdirectory past the disk", [](Bytes& d, const Where& at) { Put16(d, at.sub + 26, 0xFFE); }, kSubFails},
      {"a subdirectory at cluster 0", [](Bytes& d, const Where& at) { Put16(d, at.sub + 26, 0); }, kSubFails},
  };
  for (const Case& c : cases) {
    Bytes disk = good;
    c.damage(disk, w);
    host::FatVolume v;
    if (c.expect == kNoDisk) {
      EXPECT_FALSE(v.Open(disk)) << c.what;
      continue;
    }
    ASSERT_TRUE(v.Open(disk)) << c.what;
    std::vector<host::FatEntry> root;
    ASSERT_TRUE(v.List(nullptr, root)) << c.what;
    std::vector<host::FatEntry> files;
    const bool listed = v.List(Named(root, "SUB"), files);
    EXPECT_EQ(listed, c.expect != kSubFails) << c.what;
    Bytes data;
    if (listed) {
      const host::Failure failure = v.Read(files.at(0), data);
      EXPECT_EQ(failure.error, EIO) << c.what;
      EXPECT_NE(failure.what.find(files.at(0).name), std::string::npos) << failure.what;
    }
    EXPECT_FALSE(v.Read(*Named(root, "INDEX001.TXT"), data).failed()) << c.what;  // the rest still reads
  }
}

}  // namespace

namespace {

// Images of the project's own writer: names exactly as DOS writes them, Shift-JIS ones
// with a 5Ch second byte and one whose first byte is E5h among them, read back by the
// reader and by mtools.
TEST(FloppyImage, ImagesOfTheOwnWriterReadBack) {
  const std::vector<tools::FatFile> files = {
      {"INDEX001.TXT", "DISK 001\r\n"},
      {"ソフト.TXT", std::string(2500, 's')},  // ソ is 83 5C
      {"表計算", "no extension"},              // 表 is 95 5C
      {"蕁.LZH", "nettle"},                    // 蕁 is E5 40: stored as 05 40
      {"EMPTY.DAT", ""},
  };
  for (const Format& f : std::span(kFormats).first(2)) {  // the sizes the writer makes
    SCOPED_TRACE(f.name);
    Bytes raw;
    std::string error;
    ASSERT_TRUE(tools::WriteFat12(f.geometry, files, raw, error)) << error;
    ASSERT_EQ(raw.size(), f.geometry.bytes());
    for (const Bytes& image : {raw, tools::FdiImage(raw, f.geometry), tools::D88Image(raw, f.geometry)}) {
      const host::FloppyImage decoded = host::DecodeImage(image);
      host::FatVolume v;
      ASSERT_TRUE(v.Open(decoded.sectors));
      EXPECT_EQ(v.sector_size(), f.geometry.sector_size);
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
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteHostFile(dir.path() / "own.img", Text(raw)));
    const auto typed = testsupport::RunProgram({"mtype", "-i", (dir.path() / "own.img").string(), "::/INDEX001.TXT"},
                                               dir.path(), {"MTOOLS_SKIP_CHECK=1"});
    EXPECT_EQ(typed.status, 0) << typed.output;
    EXPECT_EQ(typed.output, "DISK 001\r\n");
  }
}

TEST(FloppyImage, TheOwnWriterRefusesWhatDosCouldNotWrite) {
  struct Case {
    const char* what;
    std::vector<tools::FatFile> files;
  } cases[] = {
      {"a long name", {{"TOOLONGNAME.TXT", "x"}}},
      {"lower case", {{"index.txt", "x"}}},
      {"a blank", {{"A B.TXT", "x"}}},
      {"a name given twice", {{"A.TXT", "x"}, {"A.TXT", "y"}}},
      {"a character cut by the 8-byte limit", {{"ABCDEFGソ", "x"}}},
      {"more than the disk holds", {{"BIG.LZH", std::string(1300 * 1024, 'b')}}},
  };
  for (const Case& c : cases) {
    Bytes raw;
    std::string error;
    EXPECT_FALSE(tools::WriteFat12(tools::kPc98TwoHd, c.files, raw, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
