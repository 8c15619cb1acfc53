#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "archive_file.h"
#include "little_endian.h"
#include "names.h"
#include "staging.h"
#include "zip_decoders.h"

namespace extractor {

namespace {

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

// A local header, before each member's packed data.
namespace local {
constexpr uint32_t kSignature = 0x04034b50;
constexpr size_t kNameLength = 26;   // u16
constexpr size_t kExtraLength = 28;  // u16
constexpr size_t kFixed = 30;        // then the name and the extra field, then the data
}  // namespace local

// The methods of PKZIP, one row each: decoded here, or (decode null) by unzip in a
// staging folder, as is any method not in the table.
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

struct ZipMember {
  MemberName name;
  std::string shown;
  bool directory = false;
  unsigned version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, packed = 0, size = 0, offset = 0;
  std::string staged;  // the plain name of ours it is decoded under
};

Result ReadCentralDirectory(int fd, uint64_t file_size, std::vector<ZipMember>& members,
                            std::vector<std::string>& notes) {
  const Result damaged = Fail(kDamaged, "damaged or not a ZIP archive");
  const uint64_t tail_size = std::min<uint64_t>(file_size, end_record::kSize + end_record::kLongestComment);
  std::string tail;
  if (tail_size < end_record::kSize || !ReadAt(fd, tail, tail_size, file_size - tail_size)) return damaged;
  size_t end = std::string::npos;
  for (size_t i = tail.size() - end_record::kSize + 1; i-- > 0;) {
    if (U32(tail, i) == end_record::kSignature) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return damaged;
  const std::string_view e(tail.data() + end, end_record::kSize);
  const uint64_t end_offset = file_size - tail_size + end;
  const unsigned count = U16(e, end_record::kEntries);
  const uint32_t cd_size = U32(e, end_record::kDirectorySize), cd_offset = U32(e, end_record::kDirectoryOffset);
  if (count == 0xFFFF || cd_offset == 0xFFFFFFFF) return Fail(kDamaged, "ZIP64 archives are not supported");
  if (U16(e, end_record::kDisk) != 0 || U16(e, end_record::kDirectoryDisk) != 0 ||
      U16(e, end_record::kDiskEntries) != count)
    return Fail(kDamaged, "a spanned ZIP archive is not supported");
  if (uint64_t{cd_offset} + cd_size > end_offset) return damaged;
  std::string cd;
  if (!ReadAt(fd, cd, cd_size, cd_offset)) return damaged;
  size_t at = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (at + central::kFixed > cd.size() || U32(cd, at) != central::kSignature) return damaged;
    const std::string_view h(cd.data() + at, central::kFixed);
    const size_t name_length = U16(h, central::kNameLength), extra = U16(h, central::kExtraLength),
                 comment = U16(h, central::kCommentLength);
    const size_t header_size = central::kFixed + name_length + extra + comment;
    if (at + header_size > cd.size()) return damaged;
    const std::string_view raw(cd.data() + at + central::kFixed, name_length);
    ZipMember m;
    const unsigned host = U16(h, central::kMadeBy) >> 8;
    const uint32_t attributes = U32(h, central::kAttributes);
    const unsigned mode = attributes >> 16;
    // FAT: the names of DOS, stored in upper case.
    m.name = DecodeMemberName(raw, host == 0);
    m.shown = m.name.Joined();
    const std::string shown = m.shown.empty() ? std::string("(no name)") : m.shown;
    m.version_needed = U16(h, central::kVersionNeeded);
    m.flags = U16(h, central::kFlags);
    m.method = U16(h, central::kMethod);
    m.time = U16(h, central::kTime);
    m.date = U16(h, central::kDate);
    m.crc = U32(h, central::kCrc);
    m.packed = U32(h, central::kPacked);
    m.size = U32(h, central::kSize);
    m.offset = U32(h, central::kLocalOffset);
    // Whatever system made it, a Unix file type in the high half of the attributes is
    // what unzip would make: only a file or a folder is allowed.
    const unsigned type = mode & 0170000;
    if (type == 0120000) return Fail(kRefused, shown + " is a symbolic link, not restored");
    if (type != 0 && type != 0100000 && type != 0040000)
      return Fail(kRefused, shown + " is not a file or folder, not restored");
    m.directory = (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) || type == 0040000 ||
                  (host == 0 && (attributes & 0x10) != 0);
    if (m.name.components.empty() && !m.directory) return Fail(kDamaged, "a member without a usable name");
    if (!m.directory && (m.flags & 0x0001) != 0) return Fail(kDamaged, shown + " is encrypted and cannot be restored");
    if (m.name.escaped) notes.push_back(m.shown + ": the name is not code page 932; restored with %XX bytes");
    members.push_back(std::move(m));
    at += header_size;
  }
  return {};
}

// Where the packed bytes of m start: after its local header, the one place that reads
// it (its name and extra field may differ from the central directory's). Fails with
// cut_short when the bytes run past the end of the archive.
Result PackedStart(int fd, uint64_t file_size, const ZipMember& m, const Result& cut_short, uint64_t& start) {
  std::string header;
  if (!ReadAt(fd, header, local::kFixed, m.offset) || U32(header, 0) != local::kSignature)
    return Fail(kDamaged, m.shown + ": damaged member header");
  start = uint64_t{m.offset} + local::kFixed + U16(header, local::kNameLength) + U16(header, local::kExtraLength);
  if (start + m.packed > file_size) return cut_short;
  return {};
}

// A copy of the archive holding the selected files under our plain names, with the
// sizes in the local headers, no extra fields and FAT as the system that made them.
Result WriteStagedArchive(int fd, uint64_t file_size, const std::vector<ZipMember*>& files, int staging_fd,
                          const std::string& name) {
  Fd out(::openat(staging_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return WriteFailed("the staging folder", errno);
  std::string directory;  // the central directory of the copy
  uint64_t written = 0;
  int error = 0;  // of the write that failed
  const auto write_all = [&](std::string_view bytes) {
    error = WriteAll(out.get(), bytes);
    written += bytes.size();
    return error == 0;
  };
  const auto write_failed = [&] { return WriteFailed("the staging folder", error); };
  std::string data;
  for (ZipMember* m : files) {
    const Result cut_short = Fail(kDamaged, m->shown + " is cut short");
    uint64_t start = 0;
    if (Result r = PackedStart(fd, file_size, *m, cut_short, start); !r.ok()) return r;
    const uint32_t local_offset = static_cast<uint32_t>(written);
    const unsigned flags = m->flags & ~0x0808u;  // no data descriptor, no UTF-8 name
    std::string header;
    Put32(header, local::kSignature);
    Put16(header, m->version_needed);
    Put16(header, flags);
    Put16(header, m->method);
    Put16(header, m->time);
    Put16(header, m->date);
    Put32(header, m->crc);
    Put32(header, m->packed);
    Put32(header, m->size);
    Put16(header, static_cast<unsigned>(m->staged.size()));
    Put16(header, 0);
    header += m->staged;
    if (!write_all(header)) return write_failed();
    // In the kernel where it can (no copy through here), else through a buffer.
    uint64_t done = 0;
    for (off_t from = static_cast<off_t>(start); done < m->packed;) {
      const ssize_t n = ::copy_file_range(fd, &from, out.get(), nullptr, m->packed - done, 0);
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
      written += static_cast<uint64_t>(n);
    }
    while (done < m->packed) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(m->packed - done, 1 << 20));
      if (!ReadAt(fd, data, chunk, start + done)) return cut_short;
      if (!write_all(data)) return write_failed();
      done += chunk;
    }
    Put32(directory, central::kSignature);
    Put16(directory, 20);  // made by FAT
    Put16(directory, m->version_needed);
    Put16(directory, flags);
    Put16(directory, m->method);
    Put16(directory, m->time);
    Put16(directory, m->date);
    Put32(directory, m->crc);
    Put32(directory, m->packed);
    Put32(directory, m->size);
    Put16(directory, static_cast<unsigned>(m->staged.size()));
    for (int i = 0; i < 4; ++i) Put16(directory, 0);  // extra, comment, disk, internal
    Put32(directory, 0x20);                           // the DOS archive attribute
    Put32(directory, local_offset);
    directory += m->staged;
  }
  const uint32_t cd_offset = static_cast<uint32_t>(written);
  std::string end;
  Put32(end, end_record::kSignature);
  Put32(end, 0);
  Put16(end, static_cast<unsigned>(files.size()));
  Put16(end, static_cast<unsigned>(files.size()));
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, cd_offset);
  Put16(end, 0);
  if (!write_all(directory) || !write_all(end)) return write_failed();
  return {};
}

// A member of a method decoded here (kMethods), straight into its file.
Result ExtractHere(int fd, uint64_t file_size, const ZipMember& m, std::span<const std::string> path,
                   TargetFolder& target) {
  const Result cut_short = Fail(kDamaged, m.shown + " is cut short or damaged");
  uint64_t start = 0;
  if (Result r = PackedStart(fd, file_size, m, cut_short, start); !r.ok()) return r;
  PendingFile file;
  if (Result r = target.CreateFile(path, file); !r.ok()) return r;
  Result write_error;
  const DecodedWriter write = [&](std::span<const unsigned char> data) {
    write_error = file.Write(data);
    return write_error.ok();
  };
  uint32_t crc = 0;
  const DecodeResult decoded = DecoderHere(m.method)(
      {.fd = fd, .offset = start, .packed = m.packed, .method = m.method, .size = m.size}, write, crc);
  if (decoded == DecodeResult::kWriteFailed) return write_error;
  if (decoded == DecodeResult::kDamaged) return cut_short;
  if (crc != m.crc) return Fail(kDamaged, "CRC error in " + m.shown);
  return file.Commit(DosTimeToHost(m.date, m.time));
}

// unzip's message with our plain names put back to the members' own.
std::string UnzipReason(const ToolRun& run, const std::vector<ZipMember*>& files) {
  static const char* const kClues[] = {"bad CRC", "error", "unsupported", "cannot", "invalid", "disk full", "write"};
  return ToolReason("unzip", run, kClues, files);
}

Result ExtractStaged(int fd, uint64_t file_size, const std::vector<ZipMember*>& files, const Request& request,
                     TargetFolder& target);

}  // namespace

Result ExtractZip(const Request& request, TargetFolder& target, std::vector<std::string>& notes) {
  Fd fd(::open(request.archive.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sb;
  if (!fd.valid() || ::fstat(fd.get(), &sb) != 0) return Fail(kUsage, ErrnoText(errno));
  std::vector<ZipMember> members;
  if (Result r = ReadCentralDirectory(fd.get(), static_cast<uint64_t>(sb.st_size), members, notes); !r.ok()) return r;

  std::vector<ZipMember*> files, here;
  for (ZipMember& m : members) {
    if (!Selected(request, m.shown)) continue;
    if (m.directory) {
      if (request.keep_paths && !m.name.components.empty()) {
        if (Result r = target.MakeFolders(m.name.components); !r.ok()) return r;
      }
      continue;
    }
    if (DecoderHere(m.method) != nullptr) {
      here.push_back(&m);
      continue;
    }
    m.staged = StagedName(files.size() + 1);
    files.push_back(&m);
  }
  if (Result r = ExtractStaged(fd.get(), static_cast<uint64_t>(sb.st_size), files, request, target); !r.ok()) return r;
  for (const ZipMember* m : here) {
    const std::span<const std::string> all(m->name.components);
    if (Result r = ExtractHere(fd.get(), static_cast<uint64_t>(sb.st_size), *m, request.keep_paths ? all : all.last(1),
                               target);
        !r.ok())
      return r;
  }
  return {};
}

namespace {

Result ExtractStaged(int fd, uint64_t file_size, const std::vector<ZipMember*>& files, const Request& request,
                     TargetFolder& target) {
  if (files.empty()) return {};
  StagingFolder staging;
  if (!staging.valid()) return WriteFailed("the staging folder", staging.error());
  const std::string copy = "ARCHIVE.ZIP";
  if (Result r = WriteStagedArchive(fd, file_size, files, staging.fd(), copy); !r.ok()) return r;
  // -qq: only errors; -o: overwrite, never ask; an empty password: fail, never ask.
  const std::string argv[] = {"unzip", "-qq", "-o", "-P", "", copy};
  const ToolRun run = RunTool(argv, staging.fd());
  if (!run.started || run.status != 0) return Fail(kDamaged, UnzipReason(run, files));
  for (const ZipMember* m : files) {
    const std::span<const std::string> all(m->name.components);
    if (Result r = target.MoveIn(staging.fd(), m->staged, request.keep_paths ? all : all.last(1)); !r.ok()) return r;
  }
  return {};
}

}  // namespace

}  // namespace extractor
