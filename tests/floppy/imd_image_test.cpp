// The .imd container: track records built by hand, each with what ImageDisk may store.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "floppy/floppy_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header() {
  const std::string_view h = "IMD 1.18: 01/04/1993 12:00:00\r\na comment\r\n\x1A";
  return Bytes(h.begin(), h.end());
}

// A track of 256-byte sectors (size code 1) numbered as given; flags are ORed into the
// head byte (80h: a cylinder map follows, 40h: a head map).
void Track(Bytes& out, uint8_t cylinder, uint8_t head, const Bytes& numbers, uint8_t flags = 0) {
  out.insert(out.end(), {5, cylinder, static_cast<uint8_t>(head | flags), static_cast<uint8_t>(numbers.size()), 1});
  out.insert(out.end(), numbers.begin(), numbers.end());
  if (flags & 0x80) out.insert(out.end(), numbers.size(), cylinder);
  if (flags & 0x40) out.insert(out.end(), numbers.size(), head);
}

void Whole(Bytes& out, uint8_t type, uint8_t first) {
  out.push_back(type);
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<uint8_t>(first + i));
}

void Filled(Bytes& out, uint8_t type, uint8_t fill) { out.insert(out.end(), {type, fill}); }

Bytes Sector(uint8_t first) {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(first + i));
  return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Two tracks: the first interleaved (3, 1, 2) with a fill sector and a deleted one, the
// second with cylinder and head maps, an error sector, a filled deleted sector, a
// deleted-error sector and one without data.
Bytes TwoTracks() {
  Bytes f = Header();
  Track(f, 0, 0, {3, 1, 2});
  Whole(f, 1, 30);
  Filled(f, 2, 0xE5);
  Whole(f, 3, 20);
  Track(f, 0, 1, {1, 2, 3, 4}, 0xC0);
  Whole(f, 5, 40);
  Filled(f, 4, 0x11);
  Whole(f, 7, 60);
  f.push_back(0);
  return f;
}

// Sectors in order of their numbers; the first track's fourth sector, which it does not
// list, is a hole, and the sectors read with a data error or without data cannot be read.
TEST(ImdImage, SectorsInOrderOfTheirNumbersFillsExpanded) {
  const host::FloppyImage image = host::DecodeImage(TwoTracks());
  EXPECT_EQ(image.kind, host::ImageKind::kImd);
  const Bytes want = Join({Bytes(256, 0xE5), Sector(20), Sector(30), Bytes(256, 0), Sector(40), Bytes(256, 0x11),
                           Sector(60), Bytes(256, 0)});
  EXPECT_EQ(image.sectors, want);
  const std::vector<host::UnreadableBytes> unreadable = {{3 * 256, 2 * 256}, {6 * 256, 2 * 256}};
  EXPECT_EQ(image.unreadable, unreadable);
  EXPECT_TRUE(host::IsDiskImage(TwoTracks()));
}

// Cut inside the second track, the first reads and the second's whole sectors do.
TEST(ImdImage, CutShortKeepsWhatWasRead) {
  Bytes f = TwoTracks();
  const size_t second = Header().size() + 5 + 3 + 257 + 2 + 257;
  f.resize(second + 5 + 12 + 257 + 1);  // the second track's first sector and a record type
  const host::FloppyImage image = host::DecodeImage(f);
  EXPECT_EQ(image.kind, host::ImageKind::kImd);
  EXPECT_EQ(image.sectors, Join({Bytes(256, 0xE5), Sector(20), Sector(30), Sector(40)}));
  EXPECT_EQ(image.unreadable, (std::vector<host::UnreadableBytes>{{3 * 256, 256}}));
  EXPECT_TRUE(host::IsDiskImage(f));
}

// A record that cannot be one makes the file no .imd at all.
TEST(ImdImage, RecordsThatDoNotHoldTogetherAreNoImd) {
  const size_t track = Header().size();
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"a mode past 5", track, 6},
      {"a head past 1", track + 2, 2},
      {"a sector size past 8192 bytes", track + 4, 7},
      {"a sector record type past 8", track + 5 + 3, 9},
      {"no signature", 0, 'X'},
  };
  for (const auto& c : cases) {
    Bytes f = TwoTracks();
    f[c.at] = c.value;
    EXPECT_NE(host::DecodeImage(f).kind, host::ImageKind::kImd) << c.what;
  }
  Bytes no_end = Header();
  no_end.pop_back();
  EXPECT_NE(host::DecodeImage(no_end).kind, host::ImageKind::kImd) << "a header without its end mark";
  // Fill records that would make a disk larger than any floppy.
  Bytes huge = Header();
  for (int t = 0; t < 40; ++t) {
    huge.insert(huge.end(), {5, static_cast<uint8_t>(t), 0, 255, 6});
    for (int s = 0; s < 255; ++s) huge.push_back(static_cast<uint8_t>(s));
    for (int s = 0; s < 255; ++s) huge.insert(huge.end(), {2, 0});
  }
  EXPECT_NE(host::DecodeImage(huge).kind, host::ImageKind::kImd);
}

}  // namespace
