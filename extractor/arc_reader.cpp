// ARC archives (PKPAK, SEA ARC): member headers read here, the data decoded by nomarch
// from a copy of the archive whose members carry plain names of ours. ARC stores no
// paths: every file lands in the target folder itself.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include "archive_file.h"
#include "archive_reader.h"
#include "base/little_endian.h"
#include "names.h"
#include "staging.h"

namespace extractor {

namespace {

constexpr char kNotArc[] = "damaged or not an ARC archive";

// A member header. Method 1 (the oldest) ends before the unpacked size: it stored only.
namespace header {
constexpr char kMark = 0x1A;   // u8, before every header and the end mark
constexpr size_t kMethod = 1;  // u8: 1 to 9; 0 is the end mark
constexpr size_t kName = 2;    // 13 bytes, NUL-padded
constexpr size_t kNameLength = 13;
constexpr size_t kPacked = 15;  // u32
constexpr size_t kDate = 19;    // u16, DOS
constexpr size_t kTime = 21;    // u16, DOS
constexpr size_t kSize = 25;    // u32: unpacked (not in method 1's)
constexpr size_t kFixedMethod1 = 25;
constexpr size_t kFixed = 29;
}  // namespace header

// The methods of ARC and PKPAK by number (1 to 9; 0 is the end mark), all decoded by
// nomarch.
constexpr const char* kMethodNames[] = {
    nullptr,
    "stored (old)",
    "stored",
    "packed",
    "squeezed",
    "crunched (old)",
    "crunched (old, packed)",
    "crunched (old, fast)",
    "crunched",
    "squashed",
};

// nomarch: -U keeps our upper-case names as they are; -t tests, writing nothing. Its
// lines name each member with its result ("F0000002  error extracting file").
constexpr const char* kNomarchExtract[] = {"nomarch", "-U"};
constexpr const char* kNomarchTest[] = {"nomarch", "-t", "-U"};
constexpr const char* kNomarchClues[] = {"error", "CRC", "unknown", "unsupported", "cannot"};
constexpr OutsideTool kNomarch = {kNomarchExtract, kNomarchTest, kNomarchClues, "ARCHIVE.ARC"};

struct ArcMember : ArchiveMember {
  uint64_t header_offset = 0;
  size_t header_size = 0;
  uint32_t packed = 0;
  std::time_t mtime = 0;
};

bool Recognise(const ArchiveFile& archive) {
  char h[header::kMethod + 1];
  return ::pread(archive.fd.get(), h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && h[0] == header::kMark;
}

// Whether a member header stands at offset: the mark, a method other than the end
// mark's, all its bytes; its size set. With every_field, also a method of 1 to 9, a
// name of printable bytes ended by a NUL inside its field and a member that ends
// inside the archive: a sane header, where the walk takes up again after a damaged one.
bool HeaderAt(const ArchiveFile& archive, uint64_t offset, bool every_field, size_t& header_size) {
  char h[header::kFixed];
  const ssize_t n = ::pread(archive.fd.get(), h, sizeof h, static_cast<off_t>(offset));
  if (n <= static_cast<ssize_t>(header::kMethod) || h[0] != header::kMark) return false;
  const unsigned method = static_cast<unsigned char>(h[header::kMethod]);
  if (method == 0 || (every_field && method >= std::size(kMethodNames))) return false;
  header_size = method == 1 ? header::kFixedMethod1 : header::kFixed;
  if (n < static_cast<ssize_t>(header_size)) return false;
  if (!every_field) return true;
  const std::string_view name(h + header::kName, strnlen(h + header::kName, header::kNameLength));
  if (name.empty() || name.size() == header::kNameLength) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return offset + header_size + host::Le32(std::string_view(h, header_size), header::kPacked) <= archive.size;
}

// What the members before offset leave to name where a damaged header stood.
std::string After(const std::vector<ArcMember>& members) {
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    // Not one known only by where it stood.
    if (m->damaged.empty() || !m->name.components.empty()) return "after " + m->shown;
  }
  return "at the start";
}

// Walks the member headers from the start to the end mark (0x1A 0x00): each is 0x1A,
// the method (1 to 9), a 13-byte name, the packed size, the date, time and CRC, and
// (from method 2 on) the unpacked size. A header that is not one (or a member that runs
// past the end of the file) is a member lost, kept as one whose damaged says so, and
// the walk takes up again at the next sane header; an archive that ends without its
// end mark loses what followed.
Result ReadMembers(const ArchiveFile& archive, std::vector<ArcMember>& members, Notes& notes) {
  if (!Recognise(archive)) return Fail(kDamaged, kNotArc);
  const auto lose = [&](uint64_t at, const std::string& what, const std::string& why) {
    ArcMember m;
    m.damaged = why;
    m.shown = "(" + what + " " + After(members) + ")";
    m.number = members.size();
    members.push_back(std::move(m));
    for (++at; at < archive.size; ++at) {
      size_t size = 0;
      if (HeaderAt(archive, at, true, size)) return at;
    }
    return at;
  };
  for (uint64_t at = 0;;) {
    if (at >= archive.size) {
      lose(at, "the end of the archive", "the archive ends without its end mark " + After(members) + ": cut short");
      return {};
    }
    char h[header::kFixed];
    const ssize_t n = ::pread(archive.fd.get(), h, sizeof h, static_cast<off_t>(at));
    if (n > static_cast<ssize_t>(header::kMethod) && h[0] == header::kMark && h[header::kMethod] == 0) return {};
    size_t header_size = 0;
    if (!HeaderAt(archive, at, false, header_size)) {
      // A file whose first header is not one is not taken for an archive.
      if (members.empty()) return Fail(kDamaged, kNotArc);
      at = lose(at, "a damaged header", "damaged member header " + After(members));
      if (at >= archive.size) return {};
      continue;
    }
    const unsigned method = static_cast<unsigned char>(h[header::kMethod]);
    const std::string_view fields(h, header_size);
    ArcMember m;
    m.SetName(std::string_view(h + header::kName, strnlen(h + header::kName, header::kNameLength)), true);
    if (Result r = m.NameUsable(); !r.ok()) return r;
    m.method_name = method < std::size(kMethodNames) ? kMethodNames[method] : "method " + std::to_string(method);
    m.header_offset = at;
    m.header_size = header_size;
    m.packed = host::Le32(fields, header::kPacked);
    m.size = method == 1 ? m.packed : host::Le32(fields, header::kSize);
    m.mtime = DosTimeToHost(host::Le16(fields, header::kDate), host::Le16(fields, header::kTime));
    m.stamp = DosStamp(host::Le16(fields, header::kDate), host::Le16(fields, header::kTime));
    m.number = members.size();
    m.NoteName(notes);
    at += header_size + m.packed;
    // Such a member is lost alone: its data ends where its header says.
    if (method >= std::size(kMethodNames)) m.damaged = m.shown + ": unsupported method " + std::to_string(method);
    if (at > archive.size) m.damaged = m.shown + " is cut short";
    members.push_back(std::move(m));
    if (at > archive.size) return {};
  }
}

// The copy for nomarch: the selected members, each with our plain name in its header.
Result WriteStagedArchive(const ArchiveFile& archive, const std::vector<ArcMember*>& files, StagedCopy& copy) {
  std::string header;
  for (const ArcMember* m : files) {
    const Result cut_short = Fail(kDamaged, m->shown + " is cut short");
    if (!ReadAt(archive.fd.get(), header, m->header_size, m->header_offset)) return cut_short;
    std::memset(header.data() + header::kName, 0, header::kNameLength);
    m->staged.copy(header.data() + header::kName, header::kNameLength - 1);
    if (Result r = copy.Write(header); !r.ok()) return r;
    const uint64_t data = m->header_offset + m->header_size;
    if (Result r = copy.CopyFrom(archive.fd.get(), data, m->packed, cut_short); !r.ok()) return r;
  }
  return copy.Write(std::string_view("\x1A\0", 2));
}

// Decodes the selected members into sink.
Result Decode(const ArchiveFile& archive, const Request& request, MemberSink& sink, Notes& notes) {
  std::vector<ArcMember> members;
  if (Result r = ReadMembers(archive, members, notes); !r.ok()) return r;
  std::vector<ArcMember*> files;
  for (ArcMember& m : members) {
    // Where a header is damaged nothing says whether its member was selected.
    if (!m.damaged.empty()) {
      if (Result done = sink.Done(m, Fail(kDamaged, m.damaged)); !done.ok()) return done;
      continue;
    }
    if (!Selected(request, m.shown)) continue;
    m.staged = StagedName(files.size() + 1);
    files.push_back(&m);
  }
  const auto write_copy = [&](StagedCopy& copy) { return WriteStagedArchive(archive, files, copy); };
  const auto take = [&](int staging_fd, const ArcMember& m) {
    const std::span<const std::string> all(m.name.components);
    return sink.TakeStaged(staging_fd, m.staged, m, all.last(1), m.mtime);
  };
  return DecodeOutside(kNomarch, files, sink, write_copy, take);
}

}  // namespace

extern const ArchiveReader kArcReader = {"ARC", kNotArc, Recognise, ListWith<ArcMember, ReadMembers>, Decode};

}  // namespace extractor
