#include "common/zip_writer.h"

#include <zlib.h>

#include <algorithm>

#include "base/little_endian.h"

namespace tools {

namespace {

uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Raw deflate, as PKZIP 2 stores it (no zlib header or trailer).
std::string Deflate(const std::string& data) {
  z_stream z{};
  if (::deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(::deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const bool done = ::deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  ::deflateEnd(&z);
  return out;
}

// Bits packed from the lowest bit of each byte up, as PKZIP's old methods read them.
class BitWriter {
 public:
  void Put(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ == 0) out_ += '\0';
      if ((value >> i) & 1) out_.back() = static_cast<char>(out_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
  int used_ = 0;
};

// Every byte a 9-bit literal code: the dictionary the decoder builds is never used.
std::string Shrink(const std::string& data) {
  BitWriter bits;
  for (const char c : data) bits.Put(static_cast<unsigned char>(c), 9);
  return bits.bytes();
}

// Repeats found greedily become 0x90 V [extra] D codes (a literal 0x90 is 0x90 0x00);
// then each byte of that stream is coded through the follower set of the byte before
// it: every byte that ever follows it there, up to 32 of them.
std::string Reduce(const std::string& data, unsigned factor) {
  const size_t length_mask = 0x7Fu >> (factor - 1);
  const size_t max_distance = size_t{256} << factor;
  const size_t max_length = length_mask + 255 + 3;
  std::vector<unsigned char> stream;
  for (size_t i = 0; i < data.size();) {
    size_t best = 0, best_distance = 0;
    for (size_t d = 1; d <= std::min(i, max_distance); ++d) {
      size_t n = 0;
      while (i + n < data.size() && n < max_length && data[i + n] == data[i + n - d]) ++n;
      if (n > best) {
        best = n;
        best_distance = d;
      }
    }
    if (best >= 4) {
      const size_t d = best_distance - 1, field = best - 3;
      const unsigned high = static_cast<unsigned>((d >> 8) << (8 - factor));
      stream.push_back(0x90);
      if (field < length_mask) {
        stream.push_back(static_cast<unsigned char>(high | field));
      } else {
        stream.push_back(static_cast<unsigned char>(high | length_mask));
        stream.push_back(static_cast<unsigned char>(field - length_mask));
      }
      stream.push_back(static_cast<unsigned char>(d & 0xFF));
      i += best;
    } else {
      const auto c = static_cast<unsigned char>(data[i++]);
      stream.push_back(c);
      if (c == 0x90) stream.push_back(0);
    }
  }
  std::vector<std::vector<unsigned char>> followers(256);
  for (size_t i = 0; i < stream.size(); ++i) {
    std::vector<unsigned char>& set = followers[i == 0 ? 0 : stream[i - 1]];
    if (set.size() < 32 && std::find(set.begin(), set.end(), stream[i]) == set.end()) set.push_back(stream[i]);
  }
  BitWriter bits;
  for (int x = 255; x >= 0; --x) {
    bits.Put(static_cast<unsigned>(followers[static_cast<size_t>(x)].size()), 6);
    for (const unsigned char c : followers[static_cast<size_t>(x)]) bits.Put(c, 8);
  }
  unsigned char last = 0;
  for (const unsigned char c : stream) {
    const std::vector<unsigned char>& set = followers[last];
    if (!set.empty()) {
      const auto at = std::find(set.begin(), set.end(), c);
      if (at == set.end()) {
        bits.Put(1, 1);
        bits.Put(c, 8);
      } else {
        int width = 1;
        while ((size_t{1} << width) < set.size()) ++width;
        bits.Put(0, 1);
        bits.Put(static_cast<unsigned>(at - set.begin()), width);
      }
    } else {
      bits.Put(c, 8);
    }
    last = c;
  }
  return bits.bytes();
}

// Without a literal tree (flag bit 2 clear): the length and distance trees, each 64
// codes of 6 bits (four bytes of 16 repeats), then every byte as a 1 bit and 8 bits.
std::string Implode(const std::string& data) {
  std::string out;
  for (int tree = 0; tree < 2; ++tree) out += std::string("\x03\xF5\xF5\xF5\xF5", 5);
  BitWriter bits;
  for (const char c : data) {
    bits.Put(1, 1);
    bits.Put(static_cast<unsigned char>(c), 8);
  }
  return out + bits.bytes();
}

std::string Packed(const ZipMember& m) {
  if (m.method == 1) return Shrink(m.data);
  if (m.method >= 2 && m.method <= 5) return Reduce(m.data, m.method - 1);
  if (m.method == 6) return Implode(m.data);
  if (m.method == 8) return Deflate(m.data);
  return m.data;
}

}  // namespace

std::string ZipArchive(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    const uint32_t crc = Crc32(m.data) ^ (m.bad_crc ? 0x5A5A5A5A : 0);
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const std::string packed = Packed(m);
    const auto common = [&](std::string& h) {
      host::Put16(h, m.method == 8 ? 20 : 10);  // version needed: PKZIP 2.0 to deflate, else 1.0
      host::Put16(h, m.flags);                  // for implode, 0: a 4K dictionary and no literal tree
      host::Put16(h, m.method);
      host::Put16(h, m.dos_time);
      host::Put16(h, m.dos_date);
      host::Put32(h, crc);
      host::Put32(h, static_cast<uint32_t>(packed.size()));
      host::Put32(h, m.stated_size.value_or(static_cast<uint32_t>(m.data.size())));
      host::Put16(h, static_cast<unsigned>(m.name.size()));
      host::Put16(h, 0);  // extra field
    };
    host::Put32(out, 0x04034b50);
    common(out);
    out += m.name;
    out += packed;
    host::Put32(central, 0x02014b50);
    host::Put16(central, m.made_by);
    common(central);
    host::Put16(central, 0);  // comment
    host::Put16(central, 0);  // disk
    host::Put16(central, 0);  // internal attributes
    host::Put32(central, m.attributes);
    host::Put32(central, offset);
    central += m.name;
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  host::Put32(out, 0x06054b50);
  host::Put32(out, 0);
  host::Put16(out, static_cast<unsigned>(members.size()));
  host::Put16(out, static_cast<unsigned>(members.size()));
  host::Put32(out, static_cast<uint32_t>(central.size()));
  host::Put32(out, central_offset);
  host::Put16(out, 0);
  return out;
}

}  // namespace tools
