// ZIP archives of MS-DOS PKZIP (stored, shrunk, reduced, imploded, deflated): names and
// kinds from the central directory's own bytes. Stored, deflated and reduced members
// are decoded here (kMethods); the rest by Info-ZIP unzip, from a copy of the archive
// whose members carry plain names of ours, so that no stored name, path or mode ever
// reaches it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_file.h"
#include "archive_reader.h"
#include "base/little_endian.h"
#include "names.h"
#include "staging.h"
#include "zip_decoders.h"

namespace extractor {

namespace {

constexpr char kNotZip[] = "damaged or not a ZIP archive";

// The end of central directory record: the last thing in the archive but its comment.
namespace end_record {
constexpr uint32_t kSignature = 0x06054b50;
constexpr size_t kDisk = 4;              // u16: this disk's number
constexpr size_t kDirectoryDisk = 6;     // u16: the disk the central directory starts on
constexpr size_t kDiskEntries = 8;       // u16: central directory entries on this disk
constexpr size_t kEntries = 10;          // u16: all of them
constexpr size_t kDirectorySize = 12;    // u32
constexpr size_t kDirectoryOffset = 16;  // u32
constexpr size_t kSize = 22;             // then the comment, at most 65535 bytes
constexpr size_t kLongestComment = 65535;
}  // namespace end_record

// A central directory header, one a member.
namespace central {
constexpr uint32_t kSignature = 0x02014b50;
constexpr size_t kMadeBy = 4;          // u16: the system in the high byte (0 FAT)
constexpr size_t kVersionNeeded = 6;   // u16
constexpr size_t kFlags = 8;           // u16
constexpr size_t kMethod = 10;         // u16
constexpr size_t kTime = 12;           // u16, DOS
constexpr size_t kDate = 14;           // u16, DOS
constexpr size_t kCrc = 16;            // u32
constexpr size_t kPacked = 20;         // u32
constexpr size_t kSize = 24;           // u32: unpacked
constexpr size_t kNameLength = 28;     // u16
constexpr size_t kExtraLength = 30;    // u16
constexpr size_t kCommentLength = 32;  // u16
constexpr size_t kAttributes = 38;     // u32: external; DOS low byte, Unix mode high half
constexpr size_t kLocalOffset = 42;    // u32: where the member's local header is
constexpr size_t kFixed = 46;          // then the name, the extra field and the comment
}  // namespace central

constexpr unsigned kUtf8Name = 0x0800;  // general purpose bit 11: the name is UTF-8

// A local header, before each member's packed data.
namespace local {
constexpr uint32_t kSignature = 0x04034b50;
constexpr size_t kNameLength = 26;   // u16
constexpr size_t kExtraLength = 28;  // u16
constexpr size_t kFixed = 30;        // then the name and the extra field, then the data
}  // namespace local

// The methods of PKZIP, one row each: decoded here, or (decode null) by unzip, as is
// any method not in the table.
struct ZipMethod {
  unsigned number;
  const char* name;
  Decoder decode;
};
constexpr ZipMethod kMethods[] = {
    {0, "stored", Store},
    {1, "shrunk", nullptr},  // PKZIP 1.x
    // PKZIP 0.9x; the unzip Debian ships is built without them.
    {2, "reduced (factor 1)", Unreduce},
    {3, "reduced (factor 2)", Unreduce},
    {4, "reduced (factor 3)", Unreduce},
    {5, "reduced (factor 4)", Unreduce},
    {6, "imploded", nullptr},  // PKZIP 1.x
    {8, "deflated", Inflate},  // PKZIP 2 and later
};

// The row of method, or null for one the table does not know.
const ZipMethod* MethodRow(unsigned method) {
  for (const ZipMethod& row : kMethods) {
    if (row.number == method) return &row;
  }
  return nullptr;
}

// The decoder here for method, or null when unzip decodes it.
Decoder DecoderHere(unsigned method) {
  const ZipMethod* row = MethodRow(method);
  return row != nullptr ? row->decode : nullptr;
}

// unzip: -qq, only errors; -o, overwrite, never ask; -t, test, writing nothing, a line
// for each member ("testing: F0000001 OK"); an empty password: an encrypted member
// fails, never asks.
constexpr const char* kUnzipExtract[] = {"unzip", "-qq", "-o", "-P", ""};
constexpr const char* kUnzipTest[] = {"unzip", "-t", "-P", ""};
constexpr const char* kUnzipClues[] = {"bad CRC", "error", "unsupported", "cannot", "invalid", "disk full", "write"};
constexpr OutsideTool kUnzip = {kUnzipExtract, kUnzipTest, kUnzipClues, "ARCHIVE.ZIP"};

struct ZipMember : ArchiveMember {
  unsigned version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, packed = 0, offset = 0;
  uint64_t start = 0;  // where the packed bytes start, after the local header
};

// Finds the end record in the last bytes of the archive (read into tail), from the
// last place it can be on; false when there is none.
bool FindEndRecord(const ArchiveFile& archive, std::string& tail, size_t& end) {
  const uint64_t tail_size = std::min<uint64_t>(archive.size, end_record::kSize + end_record::kLongestComment);
  if (tail_size < end_record::kSize || !ReadAt(archive.fd.get(), tail, tail_size, archive.size - tail_size))
    return false;
  for (size_t i = tail.size() - end_record::kSize + 1; i-- > 0;) {
    if (host::Le32(tail, i) == end_record::kSignature) {
      end = i;
      return true;
    }
  }
  return false;
}

bool Recognise(const ArchiveFile& archive) {
  std::string tail;
  size_t end = 0;
  return FindEndRecord(archive, tail, end);
}

// Reads each member's local header (the one place that does: its name and extra field
// may differ from the central directory's) for where its packed bytes start, and
// refuses, as unzip does, members whose bytes overlap each other or the central
// directory: the same data claimed over and over (a 100 KB archive of 10 members all
// pointing at one of 100 MiB) would otherwise be written again for each. A member that
// runs past the end of the archive fails as cut short when its turn comes.
Result ReadLayout(const ArchiveFile& archive, std::vector<ZipMember>& members, uint64_t cd_offset) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // from the local header to the data's end
  for (ZipMember& m : members) {
    std::string header;
    if (!ReadAt(archive.fd.get(), header, local::kFixed, m.offset) || host::Le32(header, 0) != local::kSignature)
      return Fail(kDamaged, m.shown + ": damaged member header");
    m.start = uint64_t{m.offset} + local::kFixed + host::Le16(header, local::kNameLength) +
              host::Le16(header, local::kExtraLength);
    if (m.start + m.packed <= archive.size) spans.emplace_back(m.offset, m.start + m.packed);
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i < spans.size(); ++i) {
    const uint64_t next = i + 1 < spans.size() ? spans[i + 1].first : cd_offset;
    if (spans[i].second > next || spans[i].second > cd_offset)
      return Fail(kDamaged, "members overlap each other or the central directory");
  }
  return {};
}

Result ReadCentralDirectory(const ArchiveFile& archive, std::vector<ZipMember>& members, Notes& notes) {
  const Result damaged = Fail(kDamaged, kNotZip);
  std::string tail;
  size_t end = 0;
  if (!FindEndRecord(archive, tail, end)) return damaged;
  const std::string_view e(tail.data() + end, end_record::kSize);
  const uint64_t end_offset = archive.size - tail.size() + end;
  const unsigned count = host::Le16(e, end_record::kEntries);
  const uint32_t cd_size = host::Le32(e, end_record::kDirectorySize),
                 cd_offset = host::Le32(e, end_record::kDirectoryOffset);
  if (count == 0xFFFF || cd_offset == 0xFFFFFFFF) return Fail(kDamaged, "ZIP64 archives are not supported");
  if (host::Le16(e, end_record::kDisk) != 0 || host::Le16(e, end_record::kDirectoryDisk) != 0 ||
      host::Le16(e, end_record::kDiskEntries) != count)
    return Fail(kDamaged, "a spanned ZIP archive is not supported");
  if (uint64_t{cd_offset} + cd_size > end_offset) return damaged;
  std::string cd;
  if (!ReadAt(archive.fd.get(), cd, cd_size, cd_offset)) return damaged;
  size_t at = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (at + central::kFixed > cd.size() || host::Le32(cd, at) != central::kSignature) return damaged;
    const std::string_view h(cd.data() + at, central::kFixed);
    const size_t name_length = host::Le16(h, central::kNameLength), extra = host::Le16(h, central::kExtraLength),
                 comment = host::Le16(h, central::kCommentLength);
    const size_t header_size = central::kFixed + name_length + extra + comment;
    if (at + header_size > cd.size()) return damaged;
    const std::string_view raw(cd.data() + at + central::kFixed, name_length);
    ZipMember m;
    const unsigned host = host::Le16(h, central::kMadeBy) >> 8;
    const uint32_t attributes = host::Le32(h, central::kAttributes);
    const unsigned mode = attributes >> 16;
    // General purpose bit 11: the name is UTF-8. Otherwise it is in the code page of
    // DOS, and FAT says DOS stored it in upper case.
    if ((host::Le16(h, central::kFlags) & kUtf8Name) != 0) {
      m.SetUtf8Name(raw);
    } else {
      m.SetName(raw, host == 0);
    }
    const std::string shown = m.Described();
    m.version_needed = host::Le16(h, central::kVersionNeeded);
    m.flags = host::Le16(h, central::kFlags);
    m.method = host::Le16(h, central::kMethod);
    const ZipMethod* row = MethodRow(m.method);
    m.method_name = row != nullptr ? row->name : "method " + std::to_string(m.method);
    m.time = host::Le16(h, central::kTime);
    m.date = host::Le16(h, central::kDate);
    m.stamp = DosStamp(m.date, m.time);
    m.number = members.size();
    m.crc = host::Le32(h, central::kCrc);
    m.packed = host::Le32(h, central::kPacked);
    m.size = host::Le32(h, central::kSize);
    m.offset = host::Le32(h, central::kLocalOffset);
    // Whatever system made it, a Unix file type in the high half of the attributes is
    // what unzip would make: only a file or a folder is allowed.
    const unsigned type = mode & 0170000;
    if (type == 0120000) return Fail(kRefused, shown + " is a symbolic link, not restored");
    if (!FileOrFolderMode(mode)) return Fail(kRefused, shown + " is not a file or folder, not restored");
    m.directory = (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) || type == 0040000 ||
                  (host == 0 && (attributes & 0x10) != 0);
    if (Result r = m.NameUsable(); !r.ok()) return r;
    if (!m.directory && (m.flags & 0x0001) != 0) return Fail(kDamaged, shown + " is encrypted and cannot be restored");
    m.NoteName(notes);
    members.push_back(std::move(m));
    at += header_size;
  }
  return ReadLayout(archive, members, cd_offset);
}

// Whether the packed bytes of m run past the end of the archive.
bool CutShort(const ArchiveFile& archive, const ZipMember& m) { return m.start + m.packed > archive.size; }

// The fields that a local header (from its offset 4) and a central header (from its
// version needed, offset 6) both have, in the same order, for a member of the copy:
// the version needed, flags, method, time and date, CRC, sizes and name length.
void PutSharedFields(std::string& out, const ZipMember& m, unsigned flags) {
  host::Put16(out, m.version_needed);
  host::Put16(out, flags);
  host::Put16(out, m.method);
  host::Put16(out, m.time);
  host::Put16(out, m.date);
  host::Put32(out, m.crc);
  host::Put32(out, m.packed);
  host::Put32(out, static_cast<uint32_t>(m.size));
  host::Put16(out, static_cast<unsigned>(m.staged.size()));
}

// The copy for unzip: the selected members under our plain names, with the sizes in
// the local headers, no extra fields and FAT as the system that made them.
Result WriteStagedArchive(const ArchiveFile& archive, const std::vector<ZipMember*>& files, StagedCopy& copy) {
  std::string directory;  // the central directory of the copy
  for (const ZipMember* m : files) {
    const Result cut_short = Fail(kDamaged, m->shown + " is cut short");
    if (CutShort(archive, *m)) return cut_short;
    const uint32_t local_offset = static_cast<uint32_t>(copy.size());
    const unsigned flags = m->flags & ~(0x0008u | kUtf8Name);  // no data descriptor, no UTF-8 name
    std::string header;
    host::Put32(header, local::kSignature);
    PutSharedFields(header, *m, flags);
    host::Put16(header, 0);  // extra
    header += m->staged;
    if (Result r = copy.Write(header); !r.ok()) return r;
    if (Result r = copy.CopyFrom(archive.fd.get(), m->start, m->packed, cut_short); !r.ok()) return r;
    host::Put32(directory, central::kSignature);
    host::Put16(directory, 20);  // made by FAT
    PutSharedFields(directory, *m, flags);
    for (int i = 0; i < 4; ++i) host::Put16(directory, 0);  // extra, comment, disk, internal
    host::Put32(directory, 0x20);                           // the DOS archive attribute
    host::Put32(directory, local_offset);
    directory += m->staged;
  }
  const uint32_t cd_offset = static_cast<uint32_t>(copy.size());
  std::string end;
  host::Put32(end, end_record::kSignature);
  host::Put32(end, 0);
  host::Put16(end, static_cast<unsigned>(files.size()));
  host::Put16(end, static_cast<unsigned>(files.size()));
  host::Put32(end, static_cast<uint32_t>(directory.size()));
  host::Put32(end, cd_offset);
  host::Put16(end, 0);
  if (Result r = copy.Write(directory); !r.ok()) return r;
  return copy.Write(end);
}

// A member of a method decoded here (kMethods), straight into sink at path.
Result DecodeHere(const ArchiveFile& archive, const ZipMember& m, std::span<const std::string> path, MemberSink& sink) {
  const Result cut_short = Fail(kDamaged, m.shown + " is cut short or damaged");
  if (CutShort(archive, m)) return cut_short;
  if (Result r = sink.Open(path); !r.ok()) return r;
  Result write_error;
  const DecodedWriter write = [&](std::span<const unsigned char> data) {
    write_error = sink.Write(data);
    return write_error.ok();
  };
  uint32_t crc = 0;
  const PackedMember packed = {
      .fd = archive.fd.get(), .offset = m.start, .packed = m.packed, .method = m.method, .size = m.size};
  const DecodeResult decoded = DecoderHere(m.method)(packed, write, crc);
  if (decoded == DecodeResult::kWriteFailed) return write_error;
  if (decoded == DecodeResult::kDamaged) return cut_short;
  if (crc != m.crc) return Fail(kDamaged, "CRC error in " + m.shown);
  return sink.Commit(DosTimeToHost(m.date, m.time));
}

// Decodes the selected members into sink: unzip's first, all in one run, then ours, in
// the order of the archive.
Result Decode(const ArchiveFile& archive, const Request& request, MemberSink& sink, Notes& notes) {
  std::vector<ZipMember> members;
  if (Result r = ReadCentralDirectory(archive, members, notes); !r.ok()) return r;
  // What the selected members say they unpack to (and unzip's copy of theirs) must
  // fit before anything is written.
  uint64_t need = 0;
  for (const ZipMember& m : members) {
    if (m.directory || !Selected(request, m.shown)) continue;
    need += m.size + (DecoderHere(m.method) != nullptr ? 0 : m.packed + local::kFixed + central::kFixed);
  }
  if (Result r = sink.HasRoomFor(need); !r.ok()) return r;
  std::vector<ZipMember*> outside, here;
  for (ZipMember& m : members) {
    if (!Selected(request, m.shown)) continue;
    if (m.directory) {
      if (Result r = sink.Done(m, sink.Folder(FolderPath(request, m))); !r.ok()) return r;
      continue;
    }
    if (DecoderHere(m.method) != nullptr) {
      here.push_back(&m);
      continue;
    }
    m.staged = StagedName(outside.size() + 1);
    outside.push_back(&m);
  }
  const auto write_copy = [&](StagedCopy& copy) { return WriteStagedArchive(archive, outside, copy); };
  const auto take = [&](int staging_fd, const ZipMember& m) {
    return sink.TakeStaged(staging_fd, m.staged, m, TargetPath(request, m), 0);
  };
  if (Result r = DecodeOutside(kUnzip, outside, sink, write_copy, take); !r.ok()) return r;
  for (const ZipMember* m : here) {
    if (Result r = sink.Done(*m, DecodeHere(archive, *m, TargetPath(request, *m), sink)); !r.ok()) return r;
  }
  return {};
}

}  // namespace

extern const ArchiveReader kZipReader = {"ZIP", kNotZip, Recognise, ListWith<ZipMember, ReadCentralDirectory>, Decode};

}  // namespace extractor
