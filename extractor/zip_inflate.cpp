#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "archive_file.h"
#include "zip_decoders.h"

namespace extractor {

namespace {

constexpr size_t kStep = 256 << 10;

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// A raw deflate stream (no zlib header, as ZIP stores it), ended with its owner.
class RawInflater {
 public:
  RawInflater() { ready_ = ::inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~RawInflater() {
    if (ready_) ::inflateEnd(&z_);
  }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return z_; }

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const unsigned char> data) {
  return static_cast<uint32_t>(::crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

DecodeResult Inflate(int fd, uint64_t offset, uint64_t packed, unsigned method, uint64_t size,
                     const DecodedWriter& write, uint32_t& crc) {
  crc = 0;
  std::string in;
  uint64_t read = 0;
  // The next step of the packed bytes into in; false when the archive ends before.
  const auto read_more = [&] {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kStep, packed - read));
    if (!ReadAt(fd, in, n, offset + read)) return false;
    read += n;
    return true;
  };
  if (method == 0) {
    if (packed != size) return DecodeResult::kDamaged;
    while (read < packed) {
      if (!read_more()) return DecodeResult::kDamaged;
      crc = Crc32(crc, Bytes(in));
      if (!write(Bytes(in))) return DecodeResult::kWriteFailed;
    }
    return DecodeResult::kOk;
  }
  RawInflater inflater;
  if (!inflater.ready()) return DecodeResult::kDamaged;
  z_stream& z = inflater.stream();
  const auto out = std::make_unique<unsigned char[]>(kStep);
  uint64_t written = 0;
  for (;;) {
    if (z.avail_in == 0 && read < packed) {
      if (!read_more()) return DecodeResult::kDamaged;
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(in.size());
    }
    z.next_out = out.get();
    z.avail_out = kStep;
    const int r = ::inflate(&z, Z_NO_FLUSH);
    const std::span<const unsigned char> produced(out.get(), kStep - z.avail_out);
    // Never more than the size the archive gives: what is written is what it promised.
    if (produced.size() > size - written) return DecodeResult::kDamaged;
    written += produced.size();
    crc = Crc32(crc, produced);
    if (!produced.empty() && !write(produced)) return DecodeResult::kWriteFailed;
    if (r == Z_STREAM_END) break;
    // Out of input before the end of the stream, or data that is not deflate.
    if (r == Z_BUF_ERROR ? z.avail_in == 0 && read == packed : r != Z_OK) return DecodeResult::kDamaged;
  }
  return written == size ? DecodeResult::kOk : DecodeResult::kDamaged;
}

}  // namespace extractor
