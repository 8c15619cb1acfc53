// LZH and LZS archives (LHarc, LArc, LHA: -lh0- to -lh7-, -lz4-, -lz5-, -lzs-, header
// levels 0 to 2) through liblhasa, names read from the headers' own bytes.
#include <fcntl.h>
#include <lhasa.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "archive_reader.h"
#include "base/little_endian.h"
#include "names.h"

namespace extractor {

namespace {

constexpr char kNotLzh[] = "damaged or not an LZH archive";

struct LzhMember : ArchiveMember {
  uint64_t data_offset = 0;
  size_t packed = 0;
  uint16_t crc = 0;
  std::time_t mtime = 0;
};

// The member headers. Every level has the method, the packed size and the level at the
// same places.
namespace header {
constexpr size_t kMethod = 2;  // 5 bytes: "-lh5-"
constexpr size_t kMethodLength = 5;
constexpr size_t kPacked = 7;  // u32 (level 1: the extended headers too)
constexpr size_t kStamp = 15;  // u32: DOS time and date (levels 0, 1), Unix time (2)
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
using File = std::unique_ptr<std::FILE, FileCloser>;

// One walk of the archive with liblhasa from its first byte, reading through stdio's
// buffer (the decoders ask for a few bytes at a time).
class Walk {
 public:
  Walk(std::FILE* file, uint64_t offset) {
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return;
    stream_.reset(lha_input_stream_from_FILE(file));
    if (stream_) reader_.reset(lha_reader_new(stream_.get()));
    if (reader_) lha_reader_set_dir_policy(reader_.get(), LHA_READER_DIR_PLAIN);
  }
  LHAFileHeader* Next() { return reader_ ? lha_reader_next_file(reader_.get()) : nullptr; }

 private:
  std::unique_ptr<LHAInputStream, StreamDeleter> stream_;
  std::unique_ptr<LHAReader, ReaderDeleter> reader_;
};

enum class Found { kEndMark, kHeader, kNeither };

// The bytes of an archive at an offset, read a window at a time: the headers of small
// members lie close together, and one read brings many of them.
class HeaderWindow {
 public:
  explicit HeaderWindow(int fd) : fd_(fd), window_(new char[kSize]) {}
  // Up to size bytes at offset into out; how many there were.
  size_t Read(uint64_t offset, char* out, size_t size) {
    if (offset < start_ || offset + size > start_ + length_) {
      ssize_t n;
      do {
        n = ::pread(fd_, window_.get(), kSize, static_cast<off_t>(offset));
      } while (n < 0 && errno == EINTR);
      start_ = offset;
      length_ = n > 0 ? static_cast<size_t>(n) : 0;
    }
    const size_t there = offset - start_ < length_ ? std::min(size, length_ - (offset - start_)) : 0;
    std::memcpy(out, window_.get() + (offset - start_), there);
    return there;
  }

 private:
  static constexpr size_t kSize = 64 * 1024;
  int fd_;
  uint64_t start_ = 0;
  size_t length_ = 0;
  std::unique_ptr<char[]> window_;  // not zeroed: its pages are touched as reads fill it
};

// What stands at offset: the end mark (a zero byte), a member header (end set to where
// its member ends), or neither.
Found HeaderAt(HeaderWindow& window, uint64_t offset, uint64_t& end) {
  // As much as a level-0 or level-1 header has before its name: the fields used here.
  char head[level01::kName];
  const size_t n = window.Read(offset, head, sizeof head);
  if (n >= 1 && head[0] == 0) return Found::kEndMark;
  if (n != sizeof head) return Found::kNeither;
  const std::string_view h(head, sizeof head);
  if (h[header::kMethod] != '-' || h[header::kMethod + header::kMethodLength - 1] != '-') return Found::kNeither;
  const uint64_t packed = host::Le32(h, header::kPacked);
  switch (h[header::kLevel]) {
    case 0:
    case 1: end = offset + static_cast<unsigned char>(h[level01::kSize]) + level01::kSizeItself + packed; break;
    case 2: end = offset + host::Le16(h, level2::kSize) + packed; break;
    default: return Found::kNeither;
  }
  return Found::kHeader;
}

bool Recognise(const ArchiveFile& archive) {
  uint64_t end = 0;
  HeaderWindow window(archive.fd.get());
  return archive.size > 0 && HeaderAt(window, 0, end) != Found::kNeither;
}

// Whether a member header that its walk could not read may begin at offset: a method
// "-lh?-" or "-lz?-" at its place, a level of 0 to 2, a level-0 or level-1 header whose
// checksum agrees, and a member that ends inside the archive. Where the walk takes up
// again after a damaged header.
bool PlausibleHeaderAt(HeaderWindow& window, uint64_t offset, uint64_t archive_size) {
  uint64_t end = 0;
  if (HeaderAt(window, offset, end) != Found::kHeader || end > archive_size) return false;
  char base[level01::kSizeItself + 255];
  const size_t n = window.Read(offset, base, level01::kName);
  const std::string_view method(base + header::kMethod, header::kMethodLength);
  if (n != level01::kName || method[1] != 'l' || (method[2] != 'h' && method[2] != 'z')) return false;
  if (base[header::kLevel] == 2) return true;
  const size_t size = static_cast<unsigned char>(base[level01::kSize]) + level01::kSizeItself;
  if (size < level01::kName || window.Read(offset, base, size) != size) return false;
  unsigned sum = 0;
  for (size_t i = level01::kSizeItself; i < size; ++i) sum += static_cast<unsigned char>(base[i]);
  return (sum & 0xFF) == static_cast<unsigned char>(base[1]);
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
      next = host::Le16(raw, base - extension::kNextSizeLength);
      ext = base;
    }
  } else if (h.header_level == 2 && raw.size() >= level2::kExtensions) {
    next = host::Le16(raw, level2::kFirstExtension);
    ext = level2::kExtensions;
  }
  while (next >= extension::kOverhead && ext + next <= raw.size()) {
    const std::string_view data = raw.substr(ext + extension::kData, next - extension::kOverhead);
    if (raw[ext + extension::kType] == extension::kFileName) file = std::string(data);
    if (raw[ext + extension::kType] == extension::kFolderName) folder = std::string(data);
    const unsigned size = next;
    next = host::Le16(raw, ext + size - extension::kNextSizeLength);
    ext += size;
  }
  if (!folder.empty() && folder.back() != '\xFF' && !file.empty()) folder += '\xFF';
  return folder + file;
}

// The stored date and time: DOS's (local time) in levels 0 and 1, a Unix time in
// level 2.
std::string Stamp(const LHAFileHeader& h) {
  const std::string_view raw(reinterpret_cast<const char*>(h.raw_data), h.raw_data_len);
  if (raw.size() < header::kStamp + 4) return "-";
  if (h.header_level == 2) return HostStamp(static_cast<std::time_t>(host::Le32(raw, header::kStamp)));
  return DosStamp(host::Le16(raw, header::kStamp + 2), host::Le16(raw, header::kStamp));
}

// A stream on the archive, for liblhasa (it reads through stdio); kUsage with the
// system's reason when there can be none.
Result OpenStream(const ArchiveFile& archive, File& file) {
  Fd stream_fd(::fcntl(archive.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (stream_fd) file.reset(::fdopen(stream_fd.get(), "rb"));
  if (!file) return Fail(kUsage, ErrnoText(errno));
  stream_fd.release();  // the stream's now
  return {};
}

// What the members before offset leave to name where a damaged header stood.
std::string After(const std::vector<LzhMember>& members) {
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    // Not one known only by where it stood.
    if (m->damaged.empty() || !m->name.components.empty()) return "after " + m->shown;
  }
  return "at the start";
}

// Reads every member header from the start of the file to the end mark; refuses the
// archive when one is anything but a file or a folder, whatever the header says, before
// anything is written. A header that cannot be read (or a member that would run past
// the end of the file) is a member lost, kept as one whose damaged says so, and the walk
// takes up again at the next plausible header; an archive that ends without its end
// mark loses what followed. liblhasa stops without complaint at a header cut short, so
// each header's place is checked here before liblhasa reads it.
Result ReadMembers(const ArchiveFile& archive, std::vector<LzhMember>& members, Notes& notes) {
  File file;
  if (Result r = OpenStream(archive, file); !r.ok()) return r;
  HeaderWindow window(archive.fd.get());
  std::unique_ptr<Walk> walk;  // from the last place the headers were taken up again
  bool seeking = false;        // past a damaged header, before the next that reads
  const auto lose = [&](uint64_t offset, const std::string& what, const std::string& why) {
    LzhMember m;
    m.damaged = why;
    m.shown = "(" + what + " " + After(members) + ")";
    m.number = members.size();
    members.push_back(std::move(m));
    seeking = true;
    for (++offset; offset < archive.size; ++offset) {
      if (PlausibleHeaderAt(window, offset, archive.size)) return offset;
    }
    return offset;
  };
  for (uint64_t offset = 0;;) {
    if (offset >= archive.size) {
      if (!seeking)
        lose(offset, "the end of the archive",
             "the archive ends without its end mark " + After(members) + ": cut short");
      return {};
    }
    uint64_t end = 0;
    const Found found = HeaderAt(window, offset, end);
    if (found == Found::kEndMark && !seeking) return {};
    LHAFileHeader* h = nullptr;
    if (found == Found::kHeader) {
      if (!walk) walk = std::make_unique<Walk>(file.get(), offset);
      h = walk->Next();
    }
    if (h == nullptr) {
      walk.reset();
      if (seeking) {
        while (++offset < archive.size && !PlausibleHeaderAt(window, offset, archive.size)) {
        }
      } else if (members.empty()) {
        // A file whose first header is not one is not taken for an archive.
        return Fail(kDamaged, kNotLzh);
      } else {
        offset = lose(offset, "a damaged header", "damaged member header " + After(members));
      }
      continue;
    }
    LzhMember m;
    // The data ends where the next header starts.
    m.packed = h->compressed_length;
    m.data_offset = end - m.packed;
    m.SetName(RawName(*h), h->os_type == LHA_OS_TYPE_MSDOS || h->os_type == LHA_OS_TYPE_UNKNOWN);
    m.method_name = std::string(h->compress_method, strnlen(h->compress_method, header::kMethodLength));
    m.directory = m.method_name == LHA_COMPRESS_TYPE_DIR;
    m.size = h->length;
    m.crc = h->crc;
    m.mtime = h->timestamp;
    m.stamp = Stamp(*h);
    m.number = members.size();
    const std::string shown = m.Described();
    if (h->symlink_target != nullptr) return Fail(kRefused, shown + " is a symbolic link, not restored");
    if ((LHA_FILE_HAVE_EXTRA(h, LHA_FILE_UNIX_PERMS) && !FileOrFolderMode(h->unix_perms)) ||
        (LHA_FILE_HAVE_EXTRA(h, LHA_FILE_OS9_PERMS) && !FileOrFolderMode(h->os9_perms)))
      return Fail(kRefused, shown + " is not a file or folder, not restored");
    if (Result r = m.NameUsable(); !r.ok()) return r;
    m.NoteName(notes);
    // Lost alone: its data ends where its header says.
    if (!m.directory && lha_decoder_for_name(h->compress_method) == nullptr)
      m.damaged = shown + ": unknown method " + HostText(m.method_name);
    if (end > archive.size) {
      // Nothing can follow a member that runs past the end of the file.
      m.damaged = m.shown + " is cut short";
      members.push_back(std::move(m));
      return {};
    }
    seeking = false;
    members.push_back(std::move(m));
    offset = end;
  }
}

struct DecoderDeleter {
  void operator()(LHADecoder* d) const { lha_decoder_free(d); }
};

// The packed data of one member, for its decoder: read from the archive's descriptor
// through a window that the members share, so that small members one after another
// cost one read between them, and none a seek of a shared stream.
struct PackedData {
  int fd = -1;
  uint64_t position = 0;  // of the next byte of the member
  uint64_t end = 0;       // where its data ends
  uint64_t window_start = 0;
  size_t window_length = 0;
  unsigned char window[64 * 1024];
};

// As fread does, the whole of len unless the member's data ends first.
size_t ReadPacked(void* buf, size_t len, void* user) {
  auto* data = static_cast<PackedData*>(user);
  auto* out = static_cast<unsigned char*>(buf);
  size_t done = 0;
  while (done < len && data->position < data->end) {
    if (data->position < data->window_start || data->position >= data->window_start + data->window_length) {
      ssize_t n;
      do {
        n = ::pread(data->fd, data->window, sizeof data->window, static_cast<off_t>(data->position));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) break;
      data->window_start = data->position;
      data->window_length = static_cast<size_t>(n);
    }
    const uint64_t available = std::min(data->window_start + data->window_length, data->end) - data->position;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(len - done, available));
    std::memcpy(out + done, data->window + (data->position - data->window_start), n);
    data->position += n;
    done += n;
  }
  return done;
}

// Decodes one member into sink, at path; liblhasa's decoder counts the bytes and keeps
// the CRC as it goes.
Result DecodeMember(PackedData& packed, const LzhMember& m, std::span<const std::string> path, MemberSink& sink) {
  packed.position = m.data_offset;
  packed.end = m.data_offset + m.packed;
  std::string method = m.method_name;
  const std::unique_ptr<LHADecoder, DecoderDeleter> decoder(
      lha_decoder_new(lha_decoder_for_name(method.data()), ReadPacked, &packed, static_cast<size_t>(m.size)));
  if (!decoder) return Fail(kDamaged, m.shown + ": unknown method " + HostText(m.method_name));
  if (Result r = sink.Open(path); !r.ok()) return r;
  static unsigned char buf[64 * 1024];
  while (const size_t n = lha_decoder_read(decoder.get(), buf, sizeof buf)) {
    if (Result r = sink.Write(std::span<const unsigned char>(buf, n)); !r.ok()) return r;
  }
  if (lha_decoder_get_length(decoder.get()) != m.size) return Fail(kDamaged, m.shown + " is cut short or damaged");
  if (lha_decoder_get_crc(decoder.get()) != m.crc) return Fail(kDamaged, "CRC error in " + m.shown);
  return sink.Commit(m.mtime);
}

// Decodes the selected members into sink.
Result Decode(const ArchiveFile& archive, const Request& request, MemberSink& sink, Notes& notes) {
  std::vector<LzhMember> members;
  if (Result r = ReadMembers(archive, members, notes); !r.ok()) return r;
  // One window for the members of this archive.
  // Not value-initialised: the window's pages are touched only as far as reads fill it.
  const std::unique_ptr<PackedData> packed(new PackedData);
  packed->fd = archive.fd.get();
  for (const LzhMember& m : members) {
    // Where a header is damaged nothing says whether its member was selected.
    if (!m.damaged.empty()) {
      if (Result done = sink.Done(m, Fail(kDamaged, m.damaged)); !done.ok()) return done;
      continue;
    }
    if (!Selected(request, m.shown)) continue;
    const Result r =
        m.directory ? sink.Folder(FolderPath(request, m)) : DecodeMember(*packed, m, TargetPath(request, m), sink);
    if (Result done = sink.Done(m, r); !done.ok()) return done;
  }
  return {};
}

}  // namespace

extern const ArchiveReader kLzhReader = {"LZH", kNotLzh, Recognise, ListWith<LzhMember, ReadMembers>, Decode};

}  // namespace extractor
