#include "floppy/internal/dim_image.h"

#include <cstring>

namespace host {

namespace {

// The header: the media type, a flag for each of up to 170 tracks (1: present), and
// "DIFC HEADER" at ABh; the data of the present tracks follows from 100h, in order.
constexpr size_t kHeader = 0x100;
constexpr size_t kTracks = 170;
constexpr size_t kSignatureAt = 0xAB;
constexpr char kSignature[] = "DIFC HEADER";

// The bytes of a track for the media type; 0 for an unknown one.
size_t DimTrackBytes(uint8_t media) {
  switch (media) {
    case 0x00: return 8 * 1024;  // 2HD
    case 0x01: return 9 * 1024;  // 2HS
    case 0x02: return 15 * 512;  // 2HC
    case 0x03: return 9 * 1024;  // 2HDE
    case 0x09: return 18 * 512;  // 2HQ
    default: return 0;
  }
}

// The number of tracks of the disk (the last present one's), or 0 when the header is
// none that agrees with the file.
size_t DimTracks(std::span<const uint8_t> file) {
  if (file.size() < kHeader || std::memcmp(file.data() + kSignatureAt, kSignature, sizeof kSignature - 1) != 0)
    return 0;
  const size_t track = DimTrackBytes(file[0]);
  if (track == 0) return 0;
  size_t tracks = 0, present = 0;
  for (size_t t = 0; t < kTracks; ++t) {
    const uint8_t flag = file[1 + t];
    if (flag > 1) return 0;
    if (flag == 1) tracks = t + 1, ++present;
  }
  const size_t data = present * track;
  return present > 0 && kHeader + data >= file.size() && file.size() > kHeader ? tracks : 0;
}

}  // namespace

bool MayBeDim(std::span<const uint8_t> head, uint64_t size) {
  return size >= kHeader && head.size() >= kSignatureAt + sizeof kSignature - 1 &&
         std::memcmp(head.data() + kSignatureAt, kSignature, sizeof kSignature - 1) == 0;
}

bool IsDim(std::span<const uint8_t> file) { return DimTracks(file) > 0; }

// A track not present was never formatted: it reads as zeros, so that the tracks after
// it keep their place.
bool DecodeDim(std::span<const uint8_t> file, FloppyImage& out) {
  const size_t tracks = DimTracks(file);
  if (tracks == 0) return false;
  const size_t track = DimTrackBytes(file[0]);
  out.sectors.clear();
  size_t at = kHeader;
  for (size_t t = 0; t < tracks; ++t) {
    if (file[1 + t] == 0) {
      out.sectors.insert(out.sectors.end(), track, 0);
      continue;
    }
    if (file.size() - at < track) break;  // cut short: the rest is missing
    out.sectors.insert(out.sectors.end(), file.begin() + static_cast<ptrdiff_t>(at),
                       file.begin() + static_cast<ptrdiff_t>(at + track));
    at += track;
  }
  return true;
}

}  // namespace host
