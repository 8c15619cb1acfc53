#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "zip_decoders.h"

namespace extractor {

namespace {

constexpr size_t kStep = 256 << 10;

// Reads up to length bytes at offset; the count, 0 at the end of the file, -1 on error.
ssize_t ReadSome(int fd, unsigned char* buf, size_t length, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buf, length, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

uint32_t Crc(uint32_t crc, const unsigned char* data, size_t n) {
  return static_cast<uint32_t>(::crc32(crc, data, static_cast<uInt>(n)));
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

DecodeResult Inflate(int fd, uint64_t offset, uint64_t packed, unsigned method, uint64_t size,
                     const DecodedWriter& write, uint32_t& crc) {
  crc = 0;
  const auto in = std::make_unique<unsigned char[]>(kStep);
  uint64_t read = 0;
  const auto read_more = [&]() -> ssize_t {
    const ssize_t n =
        ReadSome(fd, in.get(), static_cast<size_t>(std::min<uint64_t>(kStep, packed - read)), offset + read);
    if (n > 0) read += static_cast<uint64_t>(n);
    return n;
  };
  if (method == 0) {
    if (packed != size) return DecodeResult::kDamaged;
    while (read < packed) {
      const ssize_t n = read_more();
      if (n <= 0) return DecodeResult::kDamaged;
      crc = Crc(crc, in.get(), static_cast<size_t>(n));
      if (!write({in.get(), static_cast<size_t>(n)})) return DecodeResult::kWriteFailed;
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
      const ssize_t n = read_more();
      if (n <= 0) return DecodeResult::kDamaged;
      z.next_in = in.get();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out.get();
    z.avail_out = kStep;
    const int r = ::inflate(&z, Z_NO_FLUSH);
    const size_t produced = kStep - z.avail_out;
    // Never more than the size the archive gives: what is written is what it promised.
    if (produced > size - written) return DecodeResult::kDamaged;
    written += produced;
    crc = Crc(crc, out.get(), produced);
    if (produced > 0 && !write({out.get(), produced})) return DecodeResult::kWriteFailed;
    if (r == Z_STREAM_END) break;
    // Out of input before the end of the stream, or data that is not deflate.
    if (r == Z_BUF_ERROR ? z.avail_in == 0 && read == packed : r != Z_OK) return DecodeResult::kDamaged;
  }
  return written == size ? DecodeResult::kOk : DecodeResult::kDamaged;
}

}  // namespace extractor
