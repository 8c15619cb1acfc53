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

// The packed bytes of a member, a step at a time.
class PackedReader {
 public:
  explicit PackedReader(const PackedMember& member) : member_(member) {}
  // The next step into bytes(); false when the archive ends before.
  bool More() {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kStep, member_.packed - read_));
    if (!ReadAt(member_.fd, in_, n, member_.offset + read_)) return false;
    read_ += n;
    return true;
  }
  bool done() const { return read_ == member_.packed; }
  std::string& bytes() { return in_; }

 private:
  const PackedMember& member_;
  std::string in_;
  uint64_t read_ = 0;
};

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const unsigned char> data) {
  return static_cast<uint32_t>(::crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

DecodeResult Store(const PackedMember& member, const DecodedWriter& write, uint32_t& crc) {
  crc = 0;
  if (member.packed != member.size) return DecodeResult::kDamaged;
  PackedReader in(member);
  while (!in.done()) {
    if (!in.More()) return DecodeResult::kDamaged;
    crc = Crc32(crc, Bytes(in.bytes()));
    if (!write(Bytes(in.bytes()))) return DecodeResult::kWriteFailed;
  }
  return DecodeResult::kOk;
}

DecodeResult Inflate(const PackedMember& member, const DecodedWriter& write, uint32_t& crc) {
  crc = 0;
  PackedReader in(member);
  RawInflater inflater;
  if (!inflater.ready()) return DecodeResult::kDamaged;
  z_stream& z = inflater.stream();
  const auto out = std::make_unique<unsigned char[]>(kStep);
  uint64_t written = 0;
  for (;;) {
    if (z.avail_in == 0 && !in.done()) {
      if (!in.More()) return DecodeResult::kDamaged;
      z.next_in = reinterpret_cast<Bytef*>(in.bytes().data());
      z.avail_in = static_cast<uInt>(in.bytes().size());
    }
    z.next_out = out.get();
    z.avail_out = kStep;
    const int r = ::inflate(&z, Z_NO_FLUSH);
    const std::span<const unsigned char> produced(out.get(), kStep - z.avail_out);
    // Never more than the size the archive gives: what is written is what it promised.
    if (produced.size() > member.size - written) return DecodeResult::kDamaged;
    written += produced.size();
    crc = Crc32(crc, produced);
    if (!produced.empty() && !write(produced)) return DecodeResult::kWriteFailed;
    if (r == Z_STREAM_END) break;
    // Out of input before the end of the stream, or data that is not deflate.
    if (r == Z_BUF_ERROR ? z.avail_in == 0 && in.done() : r != Z_OK) return DecodeResult::kDamaged;
  }
  return written == member.size ? DecodeResult::kOk : DecodeResult::kDamaged;
}

}  // namespace extractor
