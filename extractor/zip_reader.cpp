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

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;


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
  const uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 65535);
  std::string tail;
  if (tail_size < 22 || !ReadAt(fd, tail, tail_size, file_size - tail_size)) return damaged;
  size_t end = std::string::npos;
  for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (U32(tail, i) == kEndSignature) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return damaged;
  const std::string_view e(tail.data() + end, 22);
  const uint64_t end_offset = file_size - tail_size + end;
  const unsigned count = U16(e, 10);
  const uint32_t cd_size = U32(e, 12), cd_offset = U32(e, 16);
  if (count == 0xFFFF || cd_offset == 0xFFFFFFFF) return Fail(kDamaged, "ZIP64 archives are not supported");
  if (U16(e, 4) != 0 || U16(e, 6) != 0 || U16(e, 8) != count)
    return Fail(kDamaged, "a spanned ZIP archive is not supported");
  if (uint64_t{cd_offset} + cd_size > end_offset) return damaged;
  std::string cd;
  if (!ReadAt(fd, cd, cd_size, cd_offset)) return damaged;
  size_t at = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (at + 46 > cd.size() || U32(cd, at) != kCentralSignature) return damaged;
    const std::string_view h(cd.data() + at, 46);
    const size_t name_length = U16(h, 28), extra = U16(h, 30), comment = U16(h, 32);
    if (at + 46 + name_length + extra + comment > cd.size()) return damaged;
    const std::string_view raw(cd.data() + at + 46, name_length);
    ZipMember m;
    const unsigned host = U16(h, 4) >> 8;
    const uint32_t attributes = U32(h, 38);
    const unsigned mode = attributes >> 16;
    // FAT: the names of DOS, stored in upper case.
    m.name = DecodeMemberName(raw, host == 0);
    m.shown = m.name.Joined();
    const std::string shown = m.shown.empty() ? std::string("(no name)") : m.shown;
    m.version_needed = U16(h, 6);
    m.flags = U16(h, 8);
    m.method = U16(h, 10);
    m.time = U16(h, 12);
    m.date = U16(h, 14);
    m.crc = U32(h, 16);
    m.packed = U32(h, 20);
    m.size = U32(h, 24);
    m.offset = U32(h, 42);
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
    at += 46 + name_length + extra + comment;
  }
  return {};
}

// A copy of the archive holding the selected files under our plain names, with the
// sizes in the local headers, no extra fields and FAT as the system that made them.
Result WriteStagedArchive(int fd, uint64_t file_size, const std::vector<ZipMember*>& files, int staging_fd,
                          const std::string& name) {
  Fd out(::openat(staging_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return Fail(kWriteFailed, "the staging folder: " + ErrnoText(errno));
  std::string central;
  uint64_t written = 0;
  const auto write_all = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(out.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
      written += static_cast<size_t>(n);
    }
    return true;
  };
  const Result write_failed = Fail(kWriteFailed, "the staging folder: " + ErrnoText(ENOSPC));
  std::string local, data;
  for (ZipMember* m : files) {
    if (!ReadAt(fd, local, 30, m->offset) || U32(local, 0) != kLocalSignature)
      return Fail(kDamaged, m->shown + ": damaged member header");
    const uint64_t start = uint64_t{m->offset} + 30 + U16(local, 26) + U16(local, 28);
    if (start + m->packed > file_size) return Fail(kDamaged, m->shown + " is cut short");
    const uint32_t local_offset = static_cast<uint32_t>(written);
    const unsigned flags = m->flags & ~0x0808u;  // no data descriptor, no UTF-8 name
    std::string header;
    Put32(header, kLocalSignature);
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
    if (!write_all(header)) return write_failed;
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
      if (!ReadAt(fd, data, chunk, start + done)) return Fail(kDamaged, m->shown + " is cut short");
      if (!write_all(data)) return write_failed;
      done += chunk;
    }
    Put32(central, kCentralSignature);
    Put16(central, 20);  // made by FAT
    Put16(central, m->version_needed);
    Put16(central, flags);
    Put16(central, m->method);
    Put16(central, m->time);
    Put16(central, m->date);
    Put32(central, m->crc);
    Put32(central, m->packed);
    Put32(central, m->size);
    Put16(central, static_cast<unsigned>(m->staged.size()));
    for (int i = 0; i < 4; ++i) Put16(central, 0);  // extra, comment, disk, internal
    Put32(central, 0x20);                           // the DOS archive attribute
    Put32(central, local_offset);
    central += m->staged;
  }
  const uint32_t cd_offset = static_cast<uint32_t>(written);
  std::string end;
  Put32(end, kEndSignature);
  Put32(end, 0);
  Put16(end, static_cast<unsigned>(files.size()));
  Put16(end, static_cast<unsigned>(files.size()));
  Put32(end, static_cast<uint32_t>(central.size()));
  Put32(end, cd_offset);
  Put16(end, 0);
  if (!write_all(central) || !write_all(end)) return write_failed;
  return {};
}

// A member of a method decoded here (stored, deflated, reduced), straight into its file.
Result ExtractHere(int fd, uint64_t file_size, const ZipMember& m, std::span<const std::string> path,
                   TargetFolder& target) {
  std::string local;
  if (!ReadAt(fd, local, 30, m.offset) || U32(local, 0) != kLocalSignature)
    return Fail(kDamaged, m.shown + ": damaged member header");
  const uint64_t start = uint64_t{m.offset} + 30 + U16(local, 26) + U16(local, 28);
  const Result cut_short = Fail(kDamaged, m.shown + " is cut short or damaged");
  if (start + m.packed > file_size) return cut_short;
  PendingFile file;
  if (Result r = target.CreateFile(path, file); !r.ok()) return r;
  Result write_error;
  const DecodedWriter write = [&](std::span<const unsigned char> data) {
    write_error = file.Write(data);
    return write_error.ok();
  };
  uint32_t crc = 0;
  DecodeResult decoded;
  if (m.method == 0 || m.method == 8) {
    decoded = Inflate(fd, start, m.packed, m.method, m.size, write, crc);
  } else {
    std::string packed;
    if (!ReadAt(fd, packed, m.packed, start)) return cut_short;
    decoded = Unreduce(packed, m.size, m.method - 1, write, crc);
  }
  if (decoded == DecodeResult::kWriteFailed) return write_error;
  if (decoded == DecodeResult::kDamaged) return cut_short;
  if (crc != m.crc) return Fail(kDamaged, "CRC error in " + m.shown);
  return file.Commit(DosTimeToHost(m.date, m.time));
}

// Stored and deflated (PKZIP 2 and later), reduced (PKZIP 0.9x, which unzip lacks); the
// rest (shrunk, imploded, ...) goes to unzip.
bool DecodedHere(const ZipMember& m) { return m.method == 0 || m.method == 8 || (m.method >= 2 && m.method <= 5); }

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
    if (DecodedHere(m)) {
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
  if (!staging.valid()) return Fail(kWriteFailed, "the staging folder: " + ErrnoText(errno));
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
