/*
 * Puts members into the target folder, either streamed through a PendingFile or moved in from a
 * staging folder. Both ways walk the member's folders with OpenFolder, making what is missing, and
 * end in PutInPlace, which decides between renaming, leaving an identical file, keeping the user's
 * file and replacing it. CreateFile must come first, then Write, then Commit; a PendingFile
 * dropped before a successful Commit removes its temporary. TargetFolder carries the state shared
 * by the members: the root descriptor, the folders already swept of leftovers and the list of kept
 * files.
 */
#include "safe_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <vector>

namespace extractor {

namespace {

// The mode bits the umask leaves of 0666, read once (umask can only be read by
// setting it).
mode_t FileMode() {
  // Initialised on the first call only, so the process-wide umask is 022 for just one short
  // moment. With a umask of 027 the result is 0666 & ~027 = 0640.
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Renames from to to unless something is at to: 0, or the errno (EEXIST when
// something is). A file system that cannot tell (EINVAL) is looked at first, leaving a
// moment in which a file made there is replaced.
int RenameIfFree(int from_folder, const char* from, int to_folder, const char* to) {
  if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat sb;
  // Without following links, so that a symbolic link pointing nowhere still counts as something at
  // to.
  if (::fstatat(to_folder, to, &sb, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(from_folder, from, to_folder, to) == 0 ? 0 : errno;
}

// Reads up to size bytes of fd from offset at on, short only at the end of the file:
// how many, or -1.
ssize_t ReadAt(int fd, char* buffer, size_t size, off_t at) {
  size_t got = 0;
  while (got < size) {
    // pread leaves the file offset alone, which descriptors duplicated from one another share.
    const ssize_t n = ::pread(fd, buffer + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether the regular files a and b hold the same bytes; one that cannot be read
// counts as different.
bool SameContents(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  constexpr size_t kStep = 1 << 16;
  std::vector<char> x(kStep), y(kStep);
  for (off_t at = 0;;) {
    const ssize_t n = ReadAt(a, x.data(), kStep, at);
    if (n < 0 || ReadAt(b, y.data(), kStep, at) != n) return false;
    // Both ended together; a file that changed its length after the fstat counts as different. Two
    // equal files of 100000 bytes compare 65536, then 34464, then 0 bytes, and at is 100000.
    if (n == 0) return at == sa.st_size;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
}

}  // namespace

std::string Shown(std::span<const std::string> path) {
  std::string shown;
  for (const std::string& c : path) {
    if (!shown.empty()) shown += '/';
    shown += c;
  }
  return shown;
}

// Looks at the entry itself, not at a link's destination. The fstatat may change errno, so a
// caller that still needs the errno of its own failed call saves it first.
std::string InTheWay(int folder, const std::string& name) {
  struct stat sb;
  if (::fstatat(folder, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return "cannot be entered";
  if (S_ISLNK(sb.st_mode)) return "is a symbolic link in the target";
  if (S_ISDIR(sb.st_mode)) return "is a folder in the target";
  if (S_ISREG(sb.st_mode)) return "is a file in the target";
  return "is a special file in the target";
}

std::string ErrnoText(int error) { return std::strerror(error); }

Result WriteFailed(std::string_view what, int error) {
  std::string reason(what);
  reason += ": ";
  reason += ErrnoText(error);
  return Fail(kWriteFailed, std::move(reason));
}

// Unpacks the bit fields: year since 1980, month and day in date; hour, minute and two-second
// steps in time. 0x5A21 gives 45, 1 and 1, so 1 January 2025; 0x645D gives 12, 34 and 29, so
// 12:34:58. tm_isdst of -1 lets mktime find out whether summer time applied. A date mktime cannot
// express becomes 0, which callers take as no time to set.
std::time_t DosTimeToHost(unsigned date, unsigned time) {
  if (date == 0) return 0;
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) + 80);
  tm.tm_mon = static_cast<int>(((date >> 5) & 15) - 1);
  tm.tm_mday = static_cast<int>(date & 31);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 63);
  tm.tm_sec = static_cast<int>((time & 31) * 2);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? 0 : t;
}

PendingFile::~PendingFile() {
  // temp_ is set only while a temporary of this object exists. It is unlinked before kept_ forgets
  // it, so a signal in between still finds the name.
  if (!temp_.empty() && folder_) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  kept_.Forget();
}

Result PendingFile::Write(std::span<const unsigned char> data) {
  const int error = WriteAll(file_.get(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return error == 0 ? Result{} : WriteFailed(shown_, error);
}

Result PendingFile::Commit(std::time_t mtime) {
  if (mtime != 0) {
    // The access time is left as it is. This comes after the last Write, since a later one would
    // change the modification time again; a time that cannot be set does not fail the member.
    const timespec times[2] = {{0, UTIME_OMIT}, {mtime, 0}};
    ::futimens(file_.get(), times);
  }
  // Closed before it is put in place, so that a write the close reports failed (NFS)
  // leaves nothing; a copy of the descriptor reads it back for the comparison.
  const Fd reading(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
  if (!reading) return WriteFailed(shown_, errno);
  if (::close(file_.release()) != 0) return WriteFailed(shown_, errno);
  bool put = false;
  // On failure temp_ stays set, and the destructor removes the temporary.
  if (Result r = target_->PutInPlace(folder_.get(), temp_, reading.get(), folder_.get(), final_, shown_, put); !r.ok())
    return r;
  // Nothing was moved, because an identical file is there or the user's file is kept, so the
  // temporary is of no more use.
  if (!put) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  // Either renamed or unlinked by now; the destructor must not unlink this name again.
  temp_.clear();
  kept_.Forget();
  return {};
}

TargetFolder::TargetFolder(bool overwrite)
    : root_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), overwrite_(overwrite) {
  if (!root_) {
    error_ = errno;
    return;
  }
  // The staging folders are made here.
  RemoveLeftoversOnce(root_.get());
}

// Folders are told apart by device and inode, so one reached by several paths is swept once. A
// folder that cannot be examined is skipped without an error, since sweeping is not needed for
// writing.
void TargetFolder::RemoveLeftoversOnce(int folder_fd) {
  struct stat sb;
  if (::fstat(folder_fd, &sb) != 0) return;
  const std::pair<dev_t, ino_t> id(sb.st_dev, sb.st_ino);
  for (const auto& seen : swept_) {
    if (seen == id) return;
  }
  swept_.push_back(id);
  RemoveLeftovers(folder_fd);
}

// Goes down one component at a time, each opened relative to the folder before it, so a link
// anywhere on the way is met and refused. An empty path yields the target itself. folder is
// assigned only on success; folders made before a failure remain.
Result TargetFolder::OpenFolder(std::span<const std::string> path, Fd& folder) {
  Fd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
  if (!current) return WriteFailed("the target", errno);
  for (size_t i = 0; i < path.size(); ++i) {
    const char* name = path[i].c_str();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(current.get(), name, flags);
    if (fd < 0 && errno == ENOENT) {
      // EEXIST means somebody made the entry since the openat; the second openat uses the same
      // flags, so a link or file put there is still refused.
      if (::mkdirat(current.get(), name, 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        return WriteFailed(Shown(path.first(i + 1)), error);
      }
      fd = ::openat(current.get(), name, flags);
    }
    if (fd < 0) {
      const int error = errno;
      // With these flags a symbolic link can show up as either error, and a plain file as ENOTDIR.
      // Both are refusals, while other errors count as failed writes; the message names the path
      // only as far as the failing component.
      if (error == ELOOP || error == ENOTDIR)
        return Fail(kRefused, Shown(path.first(i + 1)) + " " + InTheWay(current.get(), path[i]));
      return WriteFailed(Shown(path.first(i + 1)), error);
    }
    current = Fd(fd);
  }
  folder = std::move(current);
  return {};
}

Result TargetFolder::HasRoomFor(uint64_t bytes) const {
  struct statvfs vfs;
  if (::fstatvfs(root_.get(), &vfs) != 0 || vfs.f_blocks == 0) return {};
  // Only root may use the blocks the file system holds in reserve. They are counted in units of
  // f_frsize: 1000 blocks of 4096 bytes hold 4096000, and a need of exactly that still passes.
  const uint64_t blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
  const uint64_t free_bytes = blocks * vfs.f_frsize;
  if (bytes <= free_bytes) return {};
  return Fail(kWriteFailed, "not enough space in the target: the members need " + std::to_string(bytes) + " bytes, " +
                                std::to_string(free_bytes) + " are free");
}

Result TargetFolder::MakeFolders(std::span<const std::string> path) {
  Fd folder;
  return OpenFolder(path, folder);
}

Result TargetFolder::CreateFile(std::span<const std::string> path, PendingFile& file) {
  if (path.empty()) return Fail(kDamaged, "a member without a name");
  file = PendingFile();
  file.target_ = this;
  if (Result r = OpenFolder(path.first(path.size() - 1), file.folder_); !r.ok()) return r;
  file.final_ = path.back();
  file.shown_ = Shown(path);
  RemoveLeftoversOnce(file.folder_.get());
  // A dot-name DOS does not see, unique to this process and call.
  static std::atomic<unsigned> counter{0};
  // Each attempt takes the next counter value, so a name already in use is passed over; any other
  // error ends the search at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName(counter++);
    // Kept before it exists: a signal in between finds nothing to remove.
    file.kept_ = KeptTemporary(file.folder_.get(), temp);
    // O_EXCL guarantees that the file is newly made. It is opened for reading too, because Commit
    // compares it through a duplicate of this descriptor.
    const int fd =
        ::openat(file.folder_.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode());
    if (fd >= 0) {
      file.file_ = Fd(fd);
      file.temp_ = temp;
      return {};
    }
    const int error = errno;
    // The name belongs to a file this call did not make, so it must not be removed on a signal.
    file.kept_.Forget();
    if (error != EEXIST) return WriteFailed(file.shown_, error);
  }
  return Fail(kWriteFailed, file.shown_ + ": no free temporary name");
}

// The mode and time are set on the staged file before the rename, so it never stands under its
// final name with others.
Result TargetFolder::MoveIn(int staging_fd, const std::string& name, std::span<const std::string> path,
                            std::time_t mtime) {
  if (path.empty()) return Fail(kDamaged, "a member without a name");
  const std::string shown = Shown(path);
  Fd staged(::openat(staging_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat sb;
  if (!staged || ::fstat(staged.get(), &sb) != 0) return Fail(kDamaged, shown + ": not extracted");
  if (!S_ISREG(sb.st_mode)) return Fail(kRefused, shown + ": not a regular file");
  // The mask 07777 takes in the set-user-ID, set-group-ID and sticky bits, so a staged file
  // carrying one of them is reset as well.
  if ((sb.st_mode & 07777) != FileMode() && ::fchmod(staged.get(), FileMode()) != 0) return WriteFailed(shown, errno);
  if (mtime != 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, {mtime, 0}};
    ::futimens(staged.get(), times);
  }
  Fd folder;
  if (Result r = OpenFolder(path.first(path.size() - 1), folder); !r.ok()) return r;
  bool put = false;
  return PutInPlace(staging_fd, name, staged.get(), folder.get(), path.back(), shown, put);
}

// An existing entry is examined only after the rename found the name taken. Success with put false
// means from_name is still where it was, and disposing of it is left to the caller.
Result TargetFolder::PutInPlace(int from_folder, const std::string& from_name, int from_fd, int to_folder,
                                const std::string& to_name, const std::string& shown, bool& put) {
  put = false;
  const int error = RenameIfFree(from_folder, from_name.c_str(), to_folder, to_name.c_str());
  if (error == 0) {
    put = true;
    return {};
  }
  if (error != EEXIST) return WriteFailed(shown, error);
  struct stat there;
  if (::fstatat(to_folder, to_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return WriteFailed(shown, errno);
  if (S_ISDIR(there.st_mode)) return Fail(kRefused, shown + ": " + InTheWay(to_folder, to_name));
  const bool regular = S_ISREG(there.st_mode);
  if (regular) {
    // O_NONBLOCK keeps the open from hanging should a FIFO have taken the file's place since the
    // fstatat.
    const Fd existing(::openat(to_folder, to_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Comes before the overwrite choice: an identical file is left untouched even when
    // overwriting, and is not listed as kept.
    if (existing && SameContents(from_fd, existing.get())) return {};
  }
  if (!overwrite_) {
    kept_files_.push_back(shown);
    return {};
  }
  // The replaced file's permissions stay the file's: a read-only one stays read-only.
  if (regular && ::fchmod(from_fd, there.st_mode & 0777) != 0) return WriteFailed(shown, errno);
  // rename replaces a symbolic link itself, never what it points to.
  if (::renameat(from_folder, from_name.c_str(), to_folder, to_name.c_str()) != 0) {
    // A folder has come to stand there since the look above; it is refused just as one seen
    // earlier.
    if (errno == EISDIR) return Fail(kRefused, shown + ": " + InTheWay(to_folder, to_name));
    return WriteFailed(shown, errno);
  }
  put = true;
  return {};
}

}  // namespace extractor
