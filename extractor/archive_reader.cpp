/*
 * Opens an archive for a given reader and supplies the name, path and date handling that readers
 * share for their members. Setting a name decodes the stored bytes and derives the shown text from
 * the result, so it has to come before the usability check, the notes and the target path. The
 * stamp functions turn dates into listing text.
 */
#include "archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace extractor {

Result OpenArchive(const std::string& path, const ArchiveReader& reader, ArchiveFile& archive) {
  archive.fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sb;
  if (!archive.fd || ::fstat(archive.fd.get(), &sb) != 0) return Fail(kUsage, ErrnoText(errno));
  archive.size = static_cast<uint64_t>(sb.st_size);
  if (!reader.Recognise(archive)) return Fail(kDamaged, reader.not_recognised);
  return {};
}

void ArchiveMember::SetName(std::string_view raw, bool dos_made) {
  name = DecodeMemberName(raw, dos_made);
  shown = name.Joined();
}

void ArchiveMember::SetUtf8Name(std::string_view raw) {
  name = DecodeUtf8MemberName(raw);
  shown = name.Joined();
}

std::string ArchiveMember::Described() const { return shown.empty() ? std::string("(no name)") : shown; }

Result ArchiveMember::NameUsable() const {
  if (name.components.empty() && !directory) return Fail(kDamaged, "a member without a usable name");
  return {};
}

void ArchiveMember::NoteName(Notes& notes) const {
  if (name.escaped) {
    notes.push_back(shown + ": the name is not " + (name.utf8 ? "UTF-8" : "code page 932") +
                    "; restored with %XX bytes");
  }
}

std::span<const std::string> TargetPath(const Request& request, const ArchiveMember& m) {
  const std::span<const std::string> all(m.name.components);
  // last(1) needs at least one component, so with e a file must have passed NameUsable first.
  return request.keep_paths ? all : all.last(1);
}

bool FileOrFolderMode(unsigned mode) {
  // Keeps just the type bits: 0644 gives 0 and passes, while a symbolic link's 0120777 gives
  // 0120000 and is refused.
  const unsigned type = mode & 0170000;
  return type == 0 || type == 0100000 || type == 0040000;
}

std::span<const std::string> FolderPath(const Request& request, const ArchiveMember& m) {
  if (!request.keep_paths) return {};
  return m.name.components;
}

std::string ArchiveMember::Listed() const {
  if (!directory) return shown;
  return shown.empty() ? std::string("./") : shown + "/";
}

std::string DosStamp(unsigned date, unsigned time) {
  if (date == 0) return "-";
  char stamp[32];
  // Seconds are stored halved: date 0x0021 and time 0xBF7D give 1980-01-01 23:59:58, the last
  // field being 29 * 2.
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980, (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return stamp;
}

std::string HostStamp(std::time_t time) {
  std::tm tm{};
  if (time == 0 || ::localtime_r(&time, &tm) == nullptr) return "-";
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return stamp;
}

}  // namespace extractor
