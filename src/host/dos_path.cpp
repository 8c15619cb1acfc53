#include "host/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <string_view>
#include <vector>

#include "host/ascii.h"
#include "host/dos_state.h"
#include "host/sjis.h"

namespace dos {

namespace {

using host::State;

// Splits a DOS path at backslashes and slashes, double-byte aware.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  sjis::ForEachComponent(path, 0, [&](std::string_view part, size_t) { parts.emplace_back(part); });
  return parts;
}


// The host entry of folder that stands for name (in DOS form), or "". Names are
// compared as UTF-8, ASCII letters without regard to case: code page 932 has several
// byte forms of some characters (the NEC and IBM rows), which all come back from UTF-8
// as one, so comparing bytes would not find again what was made. Only entries DOS can
// see count. An entry whose bytes are the name itself wins over one that only folds to it.
std::string FindEntry(const std::string& folder, const std::string& name) {
  host::DirPtr dir(::opendir(folder.c_str()));
  if (!dir) return {};
  const std::string exact = sjis::ToUtf8(name);
  const std::string wanted = ascii::Upper(exact);
  std::string found;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string host_name = e->d_name;
    if (ascii::Upper(host_name) != wanted || host::DosFormOfHostName(host_name).empty()) continue;
    if (host_name == exact) return host_name;
    if (found.empty() || host_name < found) found = host_name;
  }
  return found;
}

constexpr uint8_t kAttrDirectory = 0x10;

// The rest of ResolvePath on a disk image: each component is an entry of the directory
// before it, matched as DOS matches (ASCII letters without regard to case).
bool ResolveOnImage(const std::shared_ptr<const host::MountedImage>& image, const std::vector<std::string>& folded,
                    ResolvedPath& out) {
  out.image = image;
  out.entry = host::FatEntry{};
  out.entry.attrib = kAttrDirectory;
  out.exists = true;
  std::vector<host::FatEntry> entries;
  for (size_t i = 0; i < folded.size(); ++i) {
    if (!(out.entry.attrib & kAttrDirectory) ||
        !image->volume.List(i == 0 ? nullptr : &out.entry, entries))
      return false;
    const auto hit = std::find_if(entries.begin(), entries.end(), [&](const host::FatEntry& e) {
      return sjis::UpperAscii(e.name) == folded[i];
    });
    if (hit == entries.end()) {
      if (i + 1 != folded.size() || !IsValidName(folded[i])) return false;
      out.exists = false;
      out.entry = host::FatEntry{};
      out.entry.name = folded[i];
    } else {
      out.entry = *hit;
    }
    if (i > 0) out.dos += '\\';
    out.dos += folded[i];
  }
  return true;
}

}  // namespace

bool ListImageDirectory(const ResolvedPath& r, std::vector<host::FatEntry>& out) {
  if (!r.image || !r.exists || !(r.entry.attrib & kAttrDirectory)) return false;
  return r.image->volume.List(r.dos.size() <= 3 ? nullptr : &r.entry, out);
}

bool IsReadOnlyDrive(int d) { return host::Drive(d).kind == host::DriveKind::kFloppy; }

bool ResolveSeekingDisk(const char* path, ResolvedPath& out) {
  if (ResolvePath(path, out) && out.exists) return true;
  const int drive = HasDriveLetter(path) ? (path[0] & ~0x20) - 'A' : host::State().current;
  const std::string_view name = std::string_view(path).substr(sjis::NameStart(path));
  if (host::DiskSetSize(drive) < 2 || name.empty() || name.find_first_of("*?") != std::string_view::npos)
    return false;
  ResolvedPath found;
  if (!host::SeekDisk(drive, [&] { return ResolvePath(path, found) && found.exists; })) return false;
  out = found;
  return true;
}

bool HasDriveLetter(const char* path) {
  const auto c = static_cast<unsigned char>(path[0]);
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

bool ResolvePath(const char* path, ResolvedPath& out) {
  host::DosState& st = State();
  int drive = st.current;
  std::string_view rest(path);
  if (HasDriveLetter(path)) {
    drive = (path[0] & ~0x20) - 'A';
    rest.remove_prefix(2);
  }
  const host::DriveEntry& entry = host::Drive(drive);
  if (entry.kind == host::DriveKind::kNone) return false;

  std::vector<std::string> parts;  // starts at the drive's current directory unless absolute
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) parts = SplitComponents(st.curdir[drive]);
  std::vector<std::string> folded = std::move(parts);
  for (const std::string& p : SplitComponents(rest)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!folded.empty()) folded.pop_back();  // stops at the root
      continue;
    }
    if (p.find_first_not_of('.') == std::string::npos) return false;  // "...": no such name
    folded.push_back(host::DosNameForm(p));
    if (folded.back().empty()) return false;
  }

  const host::Disk disk = host::DriveDisk(drive);
  std::string dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  if (disk.image) {
    out = ResolvedPath{};
    out.drive = drive;
    out.dos = dos_path;
    return ResolveOnImage(disk.image, folded, out);
  }
  const std::string root = host::Canonical(disk.folder);
  if (root.empty()) return false;  // a floppy drive without its disk
  std::string host_path = root;
  bool exists = true;
  for (size_t i = 0; i < folded.size(); ++i) {
    const bool last = (i + 1 == folded.size());
    std::string name = FindEntry(host_path, folded[i]);
    struct stat sb;
    if (name.empty()) {
      // A name to be made: one DOS could make, whose host name holds nothing yet (not a
      // hidden entry, nor a link DOS cannot see, which a write would follow).
      if (!last || !IsValidName(folded[i])) return false;
      exists = false;
      name = sjis::ToUtf8(folded[i]);
      if (::lstat((host_path + "/" + name).c_str(), &sb) == 0) return false;
    }
    const std::string candidate = host_path + "/" + name;
    if (exists && ::lstat(candidate.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
      const std::string target = host::Canonical(candidate);
      // A link may lead elsewhere inside the drive, never out of it. A dangling link
      // is refused too: a write through it could create a file outside.
      if (target.empty() || !host::IsInside(target, root)) return false;
    }
    host_path = candidate;
    if (i > 0) dos_path += '\\';
    dos_path += folded[i];
  }
  out = ResolvedPath{};
  out.drive = drive;
  out.dos = dos_path;
  out.host = host_path;
  out.exists = exists;
  return true;
}

}  // namespace dos
