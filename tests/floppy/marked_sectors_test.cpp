// Sectors an image marks bad or leaves out: each container's marks as the disk-set
// tool's writers put them, and the statuses and holes of images made otherwise. A
// marked sector cannot be read, and the files on the others still can.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/little_endian.h"
#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Unreadable = std::vector<host::UnreadableBytes>;
const tools::DiskGeometry& kDisk = tools::kPc98TwoHd;
constexpr size_t kSector = 1024;

// A disk whose every sector differs from the others.
Bytes Pattern() {
  Bytes raw(kDisk.bytes());
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i / kSector * 7 + i % 13);
  return raw;
}

// Where the ID of sector n of the disk lies in a .d88 or .nfd r0 image the writers made.
size_t D88Header(size_t n) { return 0x2B0 + n * (16 + kSector); }
size_t NfdR0Id(size_t n) { return 0x120 + (n / kDisk.sectors_per_track * 26 + n % kDisk.sectors_per_track) * 16; }
size_t NfdR1Id(size_t n) {
  return 0x3C0 + n / kDisk.sectors_per_track * 16 * (1 + kDisk.sectors_per_track) +
         16 * (1 + n % kDisk.sectors_per_track);
}

// Each kind that marks a sector: a file on the marked sector fails naming it, the file
// before it reads whole, and the disk holds the other sectors as they were.
TEST(MarkedSectors, EachContainerMarksOneSectorUnreadable) {
  const struct {
    const char* name;
    host::ImageKind kind;
    Bytes (*write)(std::span<const uint8_t>, const tools::DiskGeometry&, std::span<const size_t>);
    bool kept;  // the marked sector's data is kept (else it reads as zeros)
  } kCases[] = {
      {"d88", host::ImageKind::kD88, tools::D88Image, true},
      {"imd", host::ImageKind::kImd, tools::ImdImage, true},
      {"nfd r0", host::ImageKind::kNfdR0, tools::NfdR0Image, true},
      {"nfd r1", host::ImageKind::kNfdR1, tools::NfdR1Image, true},
      {"fdd (left out of its map)", host::ImageKind::kFdd, tools::FddImage, false},
  };
  const std::string first(3000, 'a'), second(2000, 'b');
  Bytes raw;
  std::vector<size_t> starts;
  std::string error;
  ASSERT_TRUE(tools::WriteFat12(kDisk, {{"FIRST.TXT", first}, {"SECOND.TXT", second}}, raw, error, &starts)) << error;
  const size_t bad = starts[1];
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const host::FloppyImage image = host::DecodeImage(c.write(raw, kDisk, std::vector<size_t>{bad}));
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.unreadable, (Unreadable{{bad * kSector, kSector}}));
    Bytes want = raw;
    if (!c.kept) std::fill_n(want.begin() + static_cast<ptrdiff_t>(bad * kSector), kSector, 0);
    EXPECT_TRUE(image.sectors == want);
    host::FatVolume volume;
    ASSERT_TRUE(volume.Open(std::make_unique<host::MemoryDisk>(image.sectors, image.unreadable)));
    std::vector<host::FatEntry> root;
    ASSERT_TRUE(volume.List(nullptr, root));
    ASSERT_EQ(root.size(), 2u);
    Bytes data;
    EXPECT_FALSE(volume.Read(root[0], data).failed());
    EXPECT_EQ(std::string(data.begin(), data.end()), first);
    EXPECT_EQ(volume.Read(root[1], data).what,
              "sector " + std::to_string(bad) + " of the disk, in SECOND.TXT, cannot be read");
  }
}

// The status a .d88 or .nfd keeps of reading a sector: the disk BIOS's result (a normal
// end, or one that found the deleted-data mark, reads) and, in .nfd, the controller's
// ST1 and ST2.
TEST(MarkedSectors, StatusesOfAReadThatFailedMakeTheSectorUnreadable) {
  const size_t n = 21;
  const struct {
    const char* what;
    Bytes (*write)(std::span<const uint8_t>, const tools::DiskGeometry&);
    size_t at;  // the byte set, from the sector's ID
    uint8_t value;
    bool unreadable;
  } kCases[] = {
      {"d88: the deleted-data mark (10h)", tools::D88Image, D88Header(n) + 8, 0x10, false},
      {"d88: a data CRC error (B0h)", tools::D88Image, D88Header(n) + 8, 0xB0, true},
      {"d88: an ID CRC error (A0h)", tools::D88Image, D88Header(n) + 8, 0xA0, true},
      {"d88: no data mark (F0h)", tools::D88Image, D88Header(n) + 8, 0xF0, true},
      {"d88: the drive not ready (60h)", tools::D88Image, D88Header(n) + 8, 0x60, true},
      {"nfd r0: the deleted-data mark", tools::NfdR0Image, NfdR0Id(n) + 6, 0x10, false},
      {"nfd r0: a data CRC error", tools::NfdR0Image, NfdR0Id(n) + 6, 0xB0, true},
      {"nfd r0: ST1 data error", tools::NfdR0Image, NfdR0Id(n) + 8, 0x20, true},
      {"nfd r0: ST1 end of cylinder alone", tools::NfdR0Image, NfdR0Id(n) + 8, 0x80, false},
      {"nfd r0: ST2 no data mark", tools::NfdR0Image, NfdR0Id(n) + 9, 0x01, true},
      {"nfd r1: ST1 no data", tools::NfdR1Image, NfdR1Id(n) + 8, 0x04, true},
      {"nfd r1: ST2 data error", tools::NfdR1Image, NfdR1Id(n) + 9, 0x20, true},
  };
  const Bytes raw = Pattern();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes file = c.write(raw, kDisk);
    file[c.at] = c.value;
    const host::FloppyImage image = host::DecodeImage(file);
    EXPECT_TRUE(image.sectors == raw);
    EXPECT_EQ(image.unreadable, (c.unreadable ? Unreadable{{n * kSector, kSector}} : Unreadable{}));
  }
}

// A sector a track does not list is a hole: unreadable zeros, the sectors after it in
// their places. One at the end of the last track ends the disk before it.
TEST(MarkedSectors, ASectorATrackLeavesOutIsAHole) {
  const Bytes raw = Pattern();
  const size_t n = 13;  // track 1, sector 6
  Bytes hole = raw;
  std::fill_n(hole.begin() + static_cast<ptrdiff_t>(n * kSector), kSector, 0);
  // .nfd r0: the ID unused (C = FFh) and its data taken out.
  Bytes nfd = tools::NfdR0Image(raw, kDisk);
  nfd[NfdR0Id(n)] = 0xFF;
  const size_t data = host::Le32(nfd, 0x110) + n * kSector;
  nfd.erase(nfd.begin() + static_cast<ptrdiff_t>(data), nfd.begin() + static_cast<ptrdiff_t>(data + kSector));
  // .d88: the track's sector headers count one fewer, the sector taken out, the tracks
  // after it moved up.
  Bytes d88 = tools::D88Image(raw, kDisk);
  const size_t track = n / kDisk.sectors_per_track;
  for (size_t s = 0; s < kDisk.sectors_per_track; ++s)
    host::Put16(d88, D88Header(track * kDisk.sectors_per_track + s) + 4, kDisk.sectors_per_track - 1);
  d88.erase(d88.begin() + static_cast<ptrdiff_t>(D88Header(n)), d88.begin() + static_cast<ptrdiff_t>(D88Header(n + 1)));
  for (size_t t = track + 1; t < size_t{kDisk.cylinders} * kDisk.heads; ++t)
    host::Put32(d88, 0x20 + 4 * t, host::Le32(d88, 0x20 + 4 * t) - 16 - kSector);
  host::Put32(d88, 0x1C, static_cast<uint32_t>(d88.size()));
  for (const auto& [what, file] : {std::pair{"nfd r0", nfd}, std::pair{"d88", d88}}) {
    SCOPED_TRACE(what);
    const host::FloppyImage image = host::DecodeImage(file);
    EXPECT_TRUE(image.sectors == hole);
    EXPECT_EQ(image.unreadable, (Unreadable{{n * kSector, kSector}}));
  }
  // The last sector of the disk left out: the disk is one sector shorter, nothing marked.
  Bytes last = tools::NfdR0Image(raw, kDisk);
  const size_t end = kDisk.bytes() / kSector - 1;
  last[NfdR0Id(end)] = 0xFF;
  last.resize(last.size() - kSector);
  const host::FloppyImage image = host::DecodeImage(last);
  EXPECT_TRUE(image.sectors == Bytes(raw.begin(), raw.end() - static_cast<ptrdiff_t>(kSector)));
  EXPECT_TRUE(image.unreadable.empty());
}

}  // namespace
