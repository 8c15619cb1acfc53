#include "dos/dos_path.h"
#include "dos/drive_disks.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/dos_names.h"
#include "dos/internal/dos_names.h"
#include "dos/internal/dos_path.h"
#include "dos/internal/dos_state.h"
#include "text/ascii.h"
#include "text/sjis.h"

namespace host {

void (*after_walk_hook)() = nullptr;

namespace {

// Opens below, a path relative to the drive's folder root, beneath it: the kernel
// refuses every ".." and every link that would lead above root.
int OpenBeneath(int root, const std::string& below, int flags, mode_t mode = 0) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* p = below.empty() ? "." : below.c_str();
  return static_cast<int>(::syscall(SYS_openat2, root, p, &how, sizeof how));
}

// The host path of an open descriptor.
std::string PathOf(int fd) {
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The real path of each drive's folder, found again only when the folder is another
// one (a floppy drive's disk changed).
struct RootPath {
  std::string folder;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string real;
};
RootPath root_paths[kDriveLetters];

const std::string& RealRoot(int drive, int fd, const std::string& folder) {
  RootPath& c = root_paths[drive];
  struct stat sb;
  if (::fstat(fd, &sb) != 0) {
    c = RootPath{};
    return c.real;
  }
  if (c.real.empty() || c.dev != sb.st_dev || c.ino != sb.st_ino || c.folder != folder) {
    c = RootPath{folder, sb.st_dev, sb.st_ino, PathOf(fd)};
  }
  return c.real;
}

// Where the link name in the folder at below (relative to the root) points, as a path
// below the root; nothing when it names a place outside the drive's folder.
std::optional<std::string> LinkTarget(int dir, const std::string& below, const std::string& name,
                                      const std::string& real_root, const std::string& folder) {
  char buf[4096];
  const ssize_t n = ::readlinkat(dir, name.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  const std::string target(buf, static_cast<size_t>(n));
  if (target[0] != '/') return below.empty() ? target : below + "/" + target;
  for (const std::string* base : {&real_root, &folder}) {
    if (base->empty() || !IsInside(target, *base)) continue;
    std::string rest = target.substr(*base == "/" ? 0 : base->size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return rest;
  }
  return std::nullopt;
}

// The visible entries of a folder, by their names in upper case (the least host name
// of those that fold alike), kept while the folder's modification and change times
// stay as they were: a restore makes one directory after another in one folder, and
// each new name is a miss that would list the folder again. (Where the kernel keeps
// only coarse times, a name another program adds in the same tick as the listing may
// go unseen by a lookup in another case until the folder changes again.)
struct Listing {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  std::unordered_map<std::string, std::string> names;

  bool Same(const struct stat& sb) const { return dev == sb.st_dev && ino == sb.st_ino; }
  bool Current(const struct stat& sb) const {
    return valid && Same(sb) && mtime.tv_sec == sb.st_mtim.tv_sec && mtime.tv_nsec == sb.st_mtim.tv_nsec &&
           ctime.tv_sec == sb.st_ctim.tv_sec && ctime.tv_nsec == sb.st_ctim.tv_nsec;
  }
  void Stamp(const struct stat& sb) {
    dev = sb.st_dev;
    ino = sb.st_ino;
    mtime = sb.st_mtim;
    ctime = sb.st_ctim;
  }
  void Add(const std::string& host_name) {
    if (DosFormOfHostName(host_name).empty()) return;
    auto [it, added] = names.try_emplace(ascii::Upper(host_name), host_name);
    if (!added && host_name < it->second) it->second = host_name;
  }
};
// A few folders' listings (the target's parent, the work directory, a source drive's
// folder), the one listed longest ago given up for a new one.
Listing listings[4];
size_t next_listing = 0;

Listing* ListingOf(const struct stat& folder) {
  for (Listing& l : listings) {
    if (l.valid && l.Same(folder)) return &l;
  }
  return nullptr;
}

// The listing of the folder dir (whose status is folder), listed anew unless it is
// current; null when the folder cannot be read.
const Listing* ListFolder(int dir, const struct stat& folder) {
  Listing* kept = ListingOf(folder);
  if (kept && kept->Current(folder)) return kept;
  Listing& l = kept ? *kept : listings[next_listing++ % std::size(listings)];
  l.valid = false;
  l.names.clear();
  Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return nullptr;
  DirPtr d(::fdopendir(fd.get()));
  if (!d) return nullptr;
  fd.release();
  while (const dirent* e = ::readdir(d.get())) l.Add(e->d_name);
  // Stamped with the times from before the listing: a change during it only makes the
  // listing be taken again next time.
  l.Stamp(folder);
  l.valid = true;
  return &l;
}

// The host entry of the folder dir that stands for name (in DOS form), or "". The name
// itself is tried first; the folder is listed only when it is not there. Names are
// compared as UTF-8, ASCII letters without regard to case: code page 932 has several
// byte forms of some characters (the NEC and IBM rows), which all come back from UTF-8
// as one, so comparing bytes would not find again what was made. Only entries DOS can
// see count. An entry whose bytes are the name itself wins over one that only folds to it.
// exact_absent: on entry, that the name itself is known to be missing (it is not asked
// again); set when it was asked and found missing.
std::string FindEntry(int dir, const std::string& name, struct stat& sb, bool& exact_absent) {
  const std::string exact = sjis::ToUtf8(name);
  if (!exact_absent && !DosFormOfHostName(exact).empty()) {
    if (::fstatat(dir, exact.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    exact_absent = errno == ENOENT;
  }
  struct stat folder;
  if (::fstat(dir, &folder) != 0) return {};
  const Listing* listing = ListFolder(dir, folder);
  if (!listing) return {};
  const auto it = listing->names.find(ascii::Upper(exact));
  if (it == listing->names.end() || ::fstatat(dir, it->second.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return it->second;
}

// Splits a DOS path at backslashes and slashes, double-byte aware.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  sjis::ForEachComponent(path, 0, [&](std::string_view part, size_t) { parts.emplace_back(part); });
  return parts;
}

// The components of path below its drive's root in DOS form, "." and ".." folded.
host::Failure FoldComponents(std::string_view rest, int drive, std::vector<std::string>& folded) {
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) folded = SplitComponents(State().curdir[drive]);
  for (const std::string& p : SplitComponents(rest)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!folded.empty()) folded.pop_back();  // stops at the root
      continue;
    }
    if (p.find_first_not_of('.') == std::string::npos) return MakeFailure(p + " is no name", ENOENT);  // "..."
    folded.push_back(DosNameForm(p));
    if (folded.back().empty()) return MakeFailure(p + " is no name DOS can have", EINVAL);
  }
  return {};
}

constexpr uint8_t kAttrDirectory = 0x10;

// The rest of WalkPath on a disk image: each component is an entry of the directory
// before it, matched as DOS matches (ASCII letters without regard to case).
host::Failure ResolveOnImage(const std::shared_ptr<const MountedImage>& image, const std::vector<std::string>& folded,
                             dos::ResolvedPath& out) {
  out.image = image;
  out.entry = FatEntry{};
  out.entry.attrib = kAttrDirectory;
  out.exists = true;
  std::vector<FatEntry> entries;
  for (size_t i = 0; i < folded.size(); ++i) {
    if (!(out.entry.attrib & kAttrDirectory)) return MakeFailure(out.dos + " is no directory", ENOTDIR);
    if (!image->volume.List(i == 0 ? nullptr : &out.entry, entries))
      return MakeFailure("the directory " + out.dos + " cannot be read from the disk image", EIO);
    const auto hit = std::find_if(entries.begin(), entries.end(),
                                  [&](const FatEntry& e) { return sjis::UpperAscii(e.name) == folded[i]; });
    if (hit == entries.end()) {
      if (i + 1 != folded.size()) return MakeFailure(out.dos + (i > 0 ? "\\" : "") + folded[i], ENOENT);
      if (!dos::IsValidName(folded[i])) return MakeFailure(folded[i] + " is no name DOS can make", EINVAL);
      out.exists = false;
      out.entry = FatEntry{};
      out.entry.name = folded[i];
    } else {
      out.entry = *hit;
    }
    if (i > 0) out.dos += '\\';
    out.dos += folded[i];
  }
  return {};
}

}  // namespace

bool WalkPath(const char* path, WalkedPath& out, bool make_folders) {
  out = WalkedPath{};
  const auto fail = [&](Failure failure) {
    out.path.failure = std::move(failure);
    return false;
  };
  DosState& st = State();
  int drive = st.current;
  std::string_view rest(path);
  if (dos::HasDriveLetter(path)) {
    drive = ascii::ToUpper(path[0]) - 'A';
    rest.remove_prefix(2);
  }
  std::string dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  const DriveEntry& entry = Drive(drive);
  if (entry.kind == DriveKind::kNone)
    return fail(MakeFailure("drive " + dos_path.substr(0, 2) + " is not mapped", ENODEV));
  std::vector<std::string> folded;
  if (Failure f = FoldComponents(rest, drive, folded); f.failed()) return fail(std::move(f));

  int root = -1;
  const Disk disk = DriveDisk(drive, &root);
  out.root = Fd(root);
  if (disk.image) {  // nothing on the host to walk: no descriptors
    out.path.drive = drive;
    out.path.dos = dos_path;
    Failure f = ResolveOnImage(disk.image, folded, out.path);
    if (make_folders && (f.failed() || !out.path.exists)) f = MakeFailure(out.path.dos, EROFS);
    return f.failed() ? fail(std::move(f)) : true;
  }
  if (disk.folder.empty() || !out.root)
    return fail(MakeFailure("no disk in drive " + dos_path.substr(0, 2), ENOMEDIUM));
  const std::string& real_root = RealRoot(drive, out.root.get(), disk.folder);
  if (real_root.empty()) return fail(SystemFailure("the folder of drive " + dos_path.substr(0, 2)));

  std::string host_path = real_root == "/" ? "" : real_root;
  std::string below;  // the real path of the folder reached, relative to the root
  Fd held;            // that folder, unless it is the root
  bool exists = true;
  for (size_t i = 0; i < folded.size(); ++i) {
    const bool last = (i + 1 == folded.size());
    const int dir = held ? held.get() : out.root.get();
    const auto advance = [&](const std::string& name) {
      host_path += "/" + name;
      if (i > 0) dos_path += '\\';
      dos_path += folded[i];
    };
    bool exact_absent = false;
    if (!last) {
      // A folder on the way, there under its own name as a folder and no link, is
      // entered in one call.
      const std::string exact = sjis::ToUtf8(folded[i]);
      if (!DosFormOfHostName(exact).empty()) {
        Fd next(::openat(dir, exact.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next) {
          below += (below.empty() ? "" : "/") + exact;
          held = std::move(next);
          advance(exact);
          continue;
        }
        exact_absent = errno == ENOENT;
      }
    }
    struct stat sb;
    std::string name = FindEntry(dir, folded[i], sb, exact_absent);
    bool made = false;
    if (name.empty()) {
      // A name to be made: one DOS could make, whose host name holds nothing yet (not a
      // hidden entry, nor a link DOS cannot see, which a write would follow).
      const std::string here = dos_path + (i > 0 ? "\\" : "") + folded[i];
      if (!last && !make_folders) return fail(MakeFailure(here, ENOENT));
      if (!dos::IsValidName(folded[i])) return fail(MakeFailure(folded[i] + " is no name DOS can make", EINVAL));
      exists = false;
      name = sjis::ToUtf8(folded[i]);
      const Failure hidden = MakeFailure(here + ": an entry DOS cannot see stands there", EEXIST);
      if (make_folders) {
        // mkdirat itself refuses a name that holds anything.
        if (dos::IsReadOnlyDrive(drive)) return fail(MakeFailure(here, EROFS));
        if (::mkdirat(dir, name.c_str(), 0777) != 0) return fail(errno == EEXIST ? hidden : SystemFailure(here));
        NoteFolderMade(dir, name);
        exists = made = true;
      } else if (!exact_absent) {
        // Unless FindEntry found that very name missing already.
        if (::fstatat(dir, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) return fail(hidden);
        if (errno != ENOENT) return fail(SystemFailure(here));
      }
    }
    std::optional<std::string> link;
    if (exists && !made && S_ISLNK(sb.st_mode)) {
      // A link may lead elsewhere inside the drive, never out of it. A dangling link
      // is refused too: a write through it could create a file.
      const std::string here = dos_path + (i > 0 ? "\\" : "") + folded[i];
      const Failure leads_out = MakeFailure(here + " is a link that leads out of the drive or nowhere");
      link = LinkTarget(dir, below, name, real_root, disk.folder);
      if (!link) return fail(leads_out);
      Fd target(OpenBeneath(out.root.get(), *link, O_PATH | (last ? 0 : O_DIRECTORY)));
      if (!target) return fail(SystemFailure(here));
      if (!last) {
        const std::string real = PathOf(target.get());
        if (!IsInside(real, real_root)) return fail(leads_out);
        below = real.size() > real_root.size() ? real.substr(real_root == "/" ? 1 : real_root.size() + 1) : "";
        held = std::move(target);
      }
    } else if (!last) {
      Fd next(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return fail(SystemFailure(dos_path + (i > 0 ? "\\" : "") + folded[i]));  // not a folder
      below += (below.empty() ? "" : "/") + name;
      held = std::move(next);
    }
    if (last) {
      out.dir = std::move(held);
      out.name = name;
      if (link) out.link = *link;
      out.stated = exists && !made && !link;
      if (out.stated) out.status = sb;
    }
    advance(name);
  }
  if (host_path.empty()) host_path = "/";
  out.path.drive = drive;
  out.path.dos = dos_path;
  out.path.host = host_path;
  out.path.exists = exists;
  return true;
}

bool WalkSeekingDisk(const char* path, WalkedPath& out) {
  if (WalkPath(path, out) && out.path.exists) return true;
  const int drive = dos::HasDriveLetter(path) ? ascii::ToUpper(path[0]) - 'A' : State().current;
  const std::string_view name = std::string_view(path).substr(sjis::NameStart(path));
  if (DiskSetSize(drive) < 2 || name.empty() || name.find_first_of("*?") != std::string_view::npos) return false;
  WalkedPath found;
  if (!SeekDisk(drive, [&] { return WalkPath(path, found) && found.path.exists; })) return false;
  out = std::move(found);
  return true;
}

void NoteFolderMade(int dir, const std::string& name) {
  struct stat sb;
  if (::fstat(dir, &sb) != 0) return;
  if (Listing* l = ListingOf(sb)) {
    l->Add(name);
    l->Stamp(sb);
  }
}

int OpenWalked(const WalkedPath& w, int flags, mode_t mode) {
  if (w.name.empty()) return ::openat(w.root.get(), ".", flags | O_CLOEXEC);
  if (!w.link.empty()) return OpenBeneath(w.root.get(), w.link, flags, mode);
  return ::openat(w.DirFd(), w.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace host

namespace dos {

bool ListImageDirectory(const ResolvedPath& r, std::vector<host::FatEntry>& out) {
  if (!r.image || !r.exists || !(r.entry.attrib & host::kAttrDirectory)) return false;
  return r.image->volume.List(r.dos.size() <= 3 ? nullptr : &r.entry, out);
}

bool IsReadOnlyDrive(int d) { return host::Drive(d).kind == host::DriveKind::kFloppy; }

bool HasDriveLetter(const char* path) { return ascii::IsLetter(path[0]) && path[1] == ':'; }

bool ResolvePath(const char* path, ResolvedPath& out) {
  host::WalkedPath w;
  if (!host::WalkPath(path, w)) {
    out.failure = std::move(w.path.failure);
    return false;
  }
  out = std::move(w.path);
  return true;
}

}  // namespace dos
