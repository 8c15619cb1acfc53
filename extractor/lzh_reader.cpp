#include "lzh_reader.h"

#include <lhasa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "little_endian.h"
#include "names.h"

namespace extractor {

namespace {

struct LzhMember {
  uint64_t data_offset = 0;
  size_t packed = 0;
  MemberName name;
  std::string shown;
  bool directory = false;
  bool dos_made = true;
  std::string method;
  size_t length = 0;
  uint16_t crc = 0;
  std::time_t mtime = 0;
};

// The member headers. Every level has the method, the packed size and the level at the
// same places.
namespace header {
constexpr size_t kMethod = 2;  // 5 bytes: "-lh5-"
constexpr size_t kMethodLength = 5;
constexpr size_t kPacked = 7;  // u32 (level 1: the extended headers too)
constexpr size_t kLevel = 20;  // u8: 0, 1 or 2
}  // namespace header

// Levels 0 and 1: the base header, then (level 1) the extended headers.
namespace level01 {
constexpr size_t kSize = 0;         // u8: the base header's size less these two bytes
constexpr size_t kSizeItself = 2;   // the size byte and the checksum byte
constexpr size_t kNameLength = 21;  // u8
constexpr size_t kName = 22;        // the name, then the CRC, (level 1) the system and
                                    // the size of the first extended header (u16, last)
}  // namespace level01

// Level 2: one header of a given size, the extended headers inside it.
namespace level2 {
constexpr size_t kSize = 0;             // u16: the whole header
constexpr size_t kFirstExtension = 24;  // u16: the size of the first extended header
constexpr size_t kExtensions = 26;      // where it starts
}  // namespace level2

// An extended header: its type, its data, and the size of the next one (u16, 0 for
// none); its size counts all three.
namespace extension {
constexpr size_t kType = 0;  // u8: 0x01 the file name, 0x02 the folder name
constexpr size_t kData = 1;
constexpr size_t kNextSizeLength = 2;
constexpr size_t kOverhead = kData + kNextSizeLength;
constexpr char kFileName = 0x01, kFolderName = 0x02;
}  // namespace extension

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct ReaderDeleter {
  void operator()(LHAReader* r) const { lha_reader_free(r); }
};
struct StreamDeleter {
  void operator()(LHAInputStream* s) const { lha_input_stream_free(s); }
};

// One walk of the archive with liblhasa from its first byte, reading through stdio's
// buffer (the decoders ask for a few bytes at a time).
class Walk {
 public:
  explicit Walk(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return;
    stream_.reset(lha_input_stream_from_FILE(file));
    if (stream_) reader_.reset(lha_reader_new(stream_.get()));
    if (reader_) lha_reader_set_dir_policy(reader_.get(), LHA_READER_DIR_PLAIN);
  }
  LHAFileHeader* Next() { return reader_ ? lha_reader_next_file(reader_.get()) : nullptr; }

 private:
  std::unique_ptr<LHAInputStream, StreamDeleter> stream_;
  std::unique_ptr<LHAReader, ReaderDeleter> reader_;
};

// Where each member ends, when the headers follow one another from the start of the
// file to the end mark (a zero byte) and no member runs past the end of the file; false
// otherwise. liblhasa stops without complaint at a header cut short, so a truncated
// archive would otherwise pass for a whole one.
bool WholeArchive(int fd, std::vector<uint64_t>& ends) {
  struct stat sb;
  if (::fstat(fd, &sb) != 0) return false;
  const uint64_t size = static_cast<uint64_t>(sb.st_size);
  uint64_t offset = 0;
  while (offset < size) {
    // As much as a level-0 or level-1 header has before its name: the fields used here.
    char head[level01::kName];
    const ssize_t n = ::pread(fd, head, sizeof head, static_cast<off_t>(offset));
    if (n >= 1 && head[0] == 0) return true;
    if (n != static_cast<ssize_t>(sizeof head)) return false;
    const std::string_view h(head, sizeof head);
    if (h[header::kMethod] != '-' || h[header::kMethod + header::kMethodLength - 1] != '-') return false;
    const uint64_t packed = U32(h, header::kPacked);
    switch (h[header::kLevel]) {
      case 0:
      case 1: offset += static_cast<unsigned char>(h[level01::kSize]) + level01::kSizeItself + packed; break;
      case 2: offset += U16(h, level2::kSize) + packed; break;
      default: return false;
    }
    ends.push_back(offset);
  }
  return false;
}

// The stored name of a member from its raw header: the name field of levels 0 and 1,
// or the file name (0x01) and folder name (0x02) extended headers of levels 1 and 2,
// before any separator is converted.
std::string RawName(const LHAFileHeader& h) {
  const std::string_view raw(reinterpret_cast<const char*>(h.raw_data), h.raw_data_len);
  std::string file, folder;
  size_t ext = 0;
  unsigned next = 0;
  if (h.header_level <= 1 && raw.size() >= level01::kName) {
    const size_t length = static_cast<unsigned char>(raw[level01::kNameLength]);
    file = std::string(raw.substr(level01::kName, length));
    const size_t base = static_cast<size_t>(static_cast<unsigned char>(raw[level01::kSize])) + level01::kSizeItself;
    if (h.header_level == 1 && base >= extension::kNextSizeLength && base <= raw.size()) {
      next = U16(raw, base - extension::kNextSizeLength);
      ext = base;
    }
  } else if (h.header_level == 2 && raw.size() >= level2::kExtensions) {
    next = U16(raw, level2::kFirstExtension);
    ext = level2::kExtensions;
  }
  while (next >= extension::kOverhead && ext + next <= raw.size()) {
    const std::string_view data = raw.substr(ext + extension::kData, next - extension::kOverhead);
    if (raw[ext + extension::kType] == extension::kFileName) file = std::string(data);
    if (raw[ext + extension::kType] == extension::kFolderName) folder = std::string(data);
    const unsigned size = next;
    next = U16(raw, ext + size - extension::kNextSizeLength);
    ext += size;
  }
  if (!folder.empty() && folder.back() != '\xFF' && !file.empty()) folder += '\xFF';
  return folder + file;
}

bool FileOrFolderMode(unsigned mode) {
  const unsigned type = mode & 0170000;
  return type == 0 || type == 0100000 || type == 0040000;
}

// Reads every member header; refuses the archive when one is anything but a file or a
// folder, whatever the header says, before anything is written.
Result ReadMembers(std::FILE* file, std::vector<LzhMember>& members, std::vector<std::string>& notes) {
  std::vector<uint64_t> ends;
  if (!WholeArchive(::fileno(file), ends)) return Fail(kDamaged, "damaged or not an LZH archive");
  Walk walk(file);
  while (LHAFileHeader* h = walk.Next()) {
    if (members.size() == ends.size()) return Fail(kDamaged, "damaged or not an LZH archive");
    LzhMember m;
    // The data ends where the next header starts.
    m.packed = h->compressed_length;
    m.data_offset = ends[members.size()] - m.packed;
    m.dos_made = h->os_type == LHA_OS_TYPE_MSDOS || h->os_type == LHA_OS_TYPE_UNKNOWN;
    m.name = DecodeMemberName(RawName(*h), m.dos_made);
    m.shown = m.name.Joined();
    m.method = std::string(h->compress_method, strnlen(h->compress_method, 5));
    m.directory = m.method == LHA_COMPRESS_TYPE_DIR;
    m.length = h->length;
    m.crc = h->crc;
    m.mtime = h->timestamp;
    const std::string shown = m.shown.empty() ? std::string("(no name)") : m.shown;
    if (h->symlink_target != nullptr) return Fail(kRefused, shown + " is a symbolic link, not restored");
    if ((LHA_FILE_HAVE_EXTRA(h, LHA_FILE_UNIX_PERMS) && !FileOrFolderMode(h->unix_perms)) ||
        (LHA_FILE_HAVE_EXTRA(h, LHA_FILE_OS9_PERMS) && !FileOrFolderMode(h->os9_perms)))
      return Fail(kRefused, shown + " is not a file or folder, not restored");
    if (m.name.components.empty() && !m.directory) return Fail(kDamaged, "a member without a usable name");
    if (!m.directory && lha_decoder_for_name(h->compress_method) == nullptr)
      return Fail(kDamaged, shown + ": unknown method " + HostText(m.method));
    if (m.name.escaped) notes.push_back(m.shown + ": the name is not code page 932; restored with %XX bytes");
    members.push_back(std::move(m));
  }
  if (members.size() != ends.size())
    return Fail(kDamaged,
                "damaged member header after " + (members.empty() ? std::string("the start") : members.back().shown));
  return {};
}

struct DecoderDeleter {
  void operator()(LHADecoder* d) const { lha_decoder_free(d); }
};

// The packed data of one member, for its decoder.
struct PackedData {
  std::FILE* file;
  size_t left;
};

size_t ReadPacked(void* buf, size_t len, void* user) {
  auto* data = static_cast<PackedData*>(user);
  const size_t n = std::fread(buf, 1, std::min(len, data->left), data->file);
  data->left -= n;
  return n;
}

// Decodes one member into its file; liblhasa's decoder counts the bytes and keeps the
// CRC as it goes.
Result ExtractFile(std::FILE* archive, const LzhMember& m, std::span<const std::string> path, TargetFolder& target) {
  PackedData packed{archive, m.packed};
  if (std::fseek(archive, static_cast<long>(m.data_offset), SEEK_SET) != 0)
    return Fail(kDamaged, m.shown + " cannot be read");
  std::string method = m.method;
  const std::unique_ptr<LHADecoder, DecoderDeleter> decoder(
      lha_decoder_new(lha_decoder_for_name(method.data()), ReadPacked, &packed, m.length));
  if (!decoder) return Fail(kDamaged, m.shown + ": unknown method " + HostText(m.method));
  PendingFile file;
  if (Result r = target.CreateFile(path, file); !r.ok()) return r;
  static unsigned char buf[64 * 1024];
  while (const size_t n = lha_decoder_read(decoder.get(), buf, sizeof buf)) {
    if (Result r = file.Write(std::span<const unsigned char>(buf, n)); !r.ok()) return r;
  }
  if (lha_decoder_get_length(decoder.get()) != m.length) return Fail(kDamaged, m.shown + " is cut short or damaged");
  if (lha_decoder_get_crc(decoder.get()) != m.crc) return Fail(kDamaged, "CRC error in " + m.shown);
  return file.Commit(m.mtime);
}

}  // namespace

Result ExtractLzh(const Request& request, TargetFolder& target, std::vector<std::string>& notes) {
  const std::string archive = HostText(request.archive.substr(request.archive.rfind('/') + 1));
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(request.archive.c_str(), "rbe"));
  if (!file) return Fail(kUsage, ErrnoText(errno));
  std::vector<LzhMember> members;
  if (Result r = ReadMembers(file.get(), members, notes); !r.ok()) return r;

  for (const LzhMember& m : members) {
    if (!Selected(request, m.shown)) continue;
    const std::span<const std::string> all(m.name.components);
    if (m.directory) {
      if (request.keep_paths && !all.empty()) {
        if (Result r = target.MakeFolders(all); !r.ok()) return r;
      }
      continue;
    }
    const auto path = request.keep_paths ? all : all.last(1);
    if (Result r = ExtractFile(file.get(), m, path, target); !r.ok()) return r;
  }
  return {};
}

}  // namespace extractor
