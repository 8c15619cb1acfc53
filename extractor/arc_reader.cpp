#include "arc_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "archive_file.h"
#include "little_endian.h"
#include "names.h"
#include "staging.h"

namespace extractor {

namespace {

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

struct ArcMember {
  MemberName name;
  std::string shown;
  uint64_t header_offset = 0;
  size_t header_size = 0;
  uint32_t packed = 0;
  std::time_t mtime = 0;
  std::string staged;
};

// Walks the member headers from the start to the end mark (0x1A 0x00): each is 0x1A,
// the method (1 to 9), a 13-byte name, the packed size, the date, time and CRC, and
// (from method 2 on) the unpacked size.
Result ReadMembers(int fd, uint64_t file_size, std::vector<ArcMember>& members, std::vector<std::string>& notes) {
  uint64_t at = 0;
  for (;;) {
    char h[header::kFixed];
    const ssize_t n = ::pread(fd, h, sizeof h, static_cast<off_t>(at));
    if (n < 2 || h[0] != header::kMark) return Fail(kDamaged, "damaged or not an ARC archive");
    const unsigned method = static_cast<unsigned char>(h[header::kMethod]);
    if (method == 0) return {};
    const size_t header_size = method == 1 ? header::kFixedMethod1 : header::kFixed;
    if (n < static_cast<ssize_t>(header_size)) return Fail(kDamaged, "damaged or not an ARC archive");
    const std::string_view fields(h, header_size);
    ArcMember m;
    const std::string_view raw(h + header::kName, strnlen(h + header::kName, header::kNameLength));
    m.name = DecodeMemberName(raw, true);
    m.shown = m.name.Joined();
    const std::string shown = m.shown.empty() ? std::string("(no name)") : m.shown;
    if (method > 9) return Fail(kDamaged, shown + ": unsupported method " + std::to_string(method));
    if (m.name.components.empty()) return Fail(kDamaged, "a member without a usable name");
    m.header_offset = at;
    m.header_size = header_size;
    m.packed = U32(fields, header::kPacked);
    m.mtime = DosTimeToHost(U16(fields, header::kDate), U16(fields, header::kTime));
    if (at + header_size + m.packed > file_size) return Fail(kDamaged, shown + " is cut short");
    if (m.name.escaped) notes.push_back(m.shown + ": the name is not code page 932; restored with %XX bytes");
    at += header_size + m.packed;
    members.push_back(std::move(m));
  }
}

Result WriteStagedArchive(int fd, const std::vector<ArcMember*>& files, int staging_fd, const std::string& name) {
  Fd out(::openat(staging_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return WriteFailed("the staging folder", errno);
  std::string buf;
  const auto copy = [&](const ArcMember& m) {
    if (!ReadAt(fd, buf, m.header_size + m.packed, m.header_offset)) return false;
    std::memset(buf.data() + header::kName, 0, header::kNameLength);
    m.staged.copy(buf.data() + header::kName, header::kNameLength - 1);
    return true;
  };
  for (const ArcMember* m : files) {
    if (!copy(*m)) return Fail(kDamaged, m->shown + " is cut short");
    if (const int error = WriteAll(out.get(), buf); error != 0) return WriteFailed("the staging folder", error);
  }
  if (const int error = WriteAll(out.get(), std::string_view("\x1A\0", 2)); error != 0)
    return WriteFailed("the staging folder", error);
  return {};
}

// nomarch's lines name each member with its result ("F0000002  error extracting
// file"); the first that is not "ok", with the member's own name put back.
std::string NomarchReason(const ToolRun& run, const std::vector<ArcMember*>& files) {
  static const char* const kClues[] = {"error", "CRC", "unknown", "unsupported", "cannot"};
  return ToolReason("nomarch", run, kClues, files);
}

}  // namespace

Result ExtractArc(const Request& request, TargetFolder& target, std::vector<std::string>& notes) {
  Fd fd(::open(request.archive.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sb;
  if (!fd.valid() || ::fstat(fd.get(), &sb) != 0) return Fail(kUsage, ErrnoText(errno));
  std::vector<ArcMember> members;
  if (Result r = ReadMembers(fd.get(), static_cast<uint64_t>(sb.st_size), members, notes); !r.ok()) return r;
  std::vector<ArcMember*> files;
  for (ArcMember& m : members) {
    if (!Selected(request, m.shown)) continue;
    m.staged = StagedName(files.size() + 1);
    files.push_back(&m);
  }
  if (files.empty()) return {};

  StagingFolder staging;
  if (!staging.valid()) return WriteFailed("the staging folder", staging.error());
  const std::string copy = "ARCHIVE.ARC";
  if (Result r = WriteStagedArchive(fd.get(), files, staging.fd(), copy); !r.ok()) return r;
  // -U keeps our upper-case names as they are.
  const std::string argv[] = {"nomarch", "-U", copy};
  const ToolRun run = RunTool(argv, staging.fd());
  if (!run.started || run.status != 0) return Fail(kDamaged, NomarchReason(run, files));
  for (const ArcMember* m : files) {
    const std::span<const std::string> all(m->name.components);
    if (Result r = target.MoveIn(staging.fd(), m->staged, all.last(1), m->mtime); !r.ok()) return r;
  }
  return {};
}

}  // namespace extractor
