#include "dos/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "dos/dos_path.h"
#include "dos/drive_disks.h"
#include "dos/internal/dos_path.h"
#include "dos/internal/dos_state.h"
#include "text/sjis.h"

namespace dos {

struct File {
  std::FILE* fp = nullptr;
  bool text = true;
  bool at_ctrl_z = false;  // a Ctrl-Z was read: the text ends here
  // A file of a disk image: fp reads it from the image (which the pointer keeps), from
  // position on.
  std::shared_ptr<const host::MountedImage> image;
  host::FatFile on_image;
  uint64_t position = 0;
};

namespace {

constexpr int kCtrlZ = 0x1A;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr size_t kCopyStep = 1 << 20;

// An fopen mode: the host's open flags and stdio mode; "t" or nothing is text, "x"
// (with "w") makes a file that must not exist yet.
struct Mode {
  int flags = 0;
  std::string stdio;
  bool text = true;
  bool writes = false;
  bool exclusive = false;
};

bool ParseMode(const char* mode, Mode& out) {
  if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  bool plus = false;
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+')
      plus = true;
    else if (*m == 'b')
      out.text = false;
    else if (*m == 't')
      out.text = true;
    else if (*m == 'x' && mode[0] == 'w')
      out.exclusive = true;
    else
      return false;
  }
  out.stdio = std::string(1, mode[0]) + (plus ? "+b" : "b");
  out.writes = mode[0] != 'r' || plus;
  out.flags = plus ? O_RDWR : (out.writes ? O_WRONLY : O_RDONLY);
  if (mode[0] == 'a') out.flags |= O_APPEND;
  return true;
}

// The failure of reading r's file from its disk image, naming the path and the image as
// the drive's disk set names it (a disk of a file of several with its number), else by
// its file name.
host::Failure OnImageFailure(const ResolvedPath& r, host::Failure read) {
  std::string name = host::HoldsDiskSet(r.drive) ? host::DiskSetMemberName(r.drive, host::DiskInDrive(r.drive))
                                                 : r.image->path.substr(r.image->path.rfind('/') + 1);
  std::string cp932;
  if (!sjis::FromUtf8(name, cp932)) cp932.assign(1, '?');  // not = "?": GCC 12 warns of it falsely
  std::string what = "reading ";
  what.append(r.dos).append(" from the disk image ").append(cp932).append(": ").append(read.what);
  read.what = std::move(what);
  return read;
}

// The stream of a file of a disk image reads it from the image as stdio asks.
ssize_t ReadImageStream(void* cookie, char* buffer, size_t size) {
  File* f = static_cast<File*>(cookie);
  const uint64_t length = f->on_image.entry.size;
  const size_t n = f->position < length ? static_cast<size_t>(std::min<uint64_t>(size, length - f->position)) : 0;
  const auto out = std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer), n);
  if (const host::Failure read = f->image->volume.ReadFile(f->on_image, f->position, out); read.failed()) {
    errno = read.error != 0 ? read.error : EIO;
    return -1;
  }
  f->position += n;
  return static_cast<ssize_t>(n);
}

int SeekImageStream(void* cookie, off64_t* offset, int whence) {
  File* f = static_cast<File*>(cookie);
  const int64_t from = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(f->position)
                       : whence == SEEK_END ? static_cast<int64_t>(f->on_image.entry.size)
                                            : -1;
  if (from < 0 || *offset < -from) {
    errno = EINVAL;
    return -1;
  }
  f->position = static_cast<uint64_t>(from + *offset);
  *offset = static_cast<off64_t>(f->position);
  return 0;
}

// A file of a disk image behind a stream that reads it from the image. It is read
// through once first, so that a broken chain or a sector that cannot be read fails
// here, with failure saying so, as a file that reads at all reads whole: an index
// file never reads as a part of itself.
File* OpenOnImage(const ResolvedPath& r, bool text, host::Failure& failure) {
  if (r.dos.size() <= 3 || (r.entry.attrib & kAttrDirectory)) {
    errno = EISDIR;
    return nullptr;
  }
  auto f = std::make_unique<File>();
  f->text = text;
  f->image = r.image;
  if (failure = OpenFileOnImage(r, f->on_image); !failure.failed())
    failure = ReadPiecesOnImage(r, f->on_image, [](std::span<const uint8_t>) { return host::Failure(); });
  if (failure.failed()) {
    errno = failure.error;
    return nullptr;
  }
  f->fp = ::fopencookie(f.get(), "rb", cookie_io_functions_t{ReadImageStream, nullptr, SeekImageStream, nullptr});
  return f->fp ? f.release() : nullptr;
}

// Nothing is written on a floppy drive: its disk is a backup copy.
bool RefuseReadOnly(int drive) {
  if (!IsReadOnlyDrive(drive)) return false;
  errno = EROFS;
  return true;
}

// fopen: failure is set only where a disk image says why.
File* OpenFile(const char* path, const char* mode, host::Failure& failure) {
  Mode m;
  if (!ParseMode(mode, m)) return nullptr;
  host::WalkedPath w;
  if (m.writes ? !host::WalkPath(path, w) : !host::WalkSeekingDisk(path, w)) return nullptr;
  const ResolvedPath& r = w.path;
  if (!r.exists && mode[0] == 'r') {
    errno = ENOENT;
    return nullptr;
  }
  if (m.writes && RefuseReadOnly(r.drive)) return nullptr;
  if (r.image) return OpenOnImage(r, m.text, failure);
  if (r.dos.size() <= 3) return nullptr;  // a drive's root is no file
  if (r.exists && m.exclusive) {
    errno = EEXIST;
    return nullptr;
  }
  host::AfterWalk();
  // A file to be made is made where the walk ended and must not exist by then: a link
  // put there meanwhile is never followed. O_NONBLOCK: a FIFO does not stall the open.
  int flags = m.flags | O_NONBLOCK;
  if (!r.exists) flags |= O_CREAT | O_EXCL;
  host::Fd fd(host::OpenWalked(w, flags, 0666));
  struct stat sb;
  // O_NONBLOCK stays: a regular file ignores it.
  if (!fd || ::fstat(fd.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) return nullptr;
  if (mode[0] == 'w' && r.exists && ::ftruncate(fd.get(), 0) != 0) return nullptr;
  std::FILE* fp = ::fdopen(fd.get(), m.stdio.c_str());
  if (!fp) return nullptr;
  fd.release();
  auto* f = new File;
  f->fp = fp;
  f->text = m.text;
  return f;
}

}  // namespace

host::Failure OpenFileOnImage(const ResolvedPath& r, host::FatFile& out) {
  if (host::Failure f = r.image->volume.OpenFile(r.entry, out); f.failed()) return OnImageFailure(r, std::move(f));
  return {};
}

host::Failure ReadPiecesOnImage(const ResolvedPath& r, const host::FatFile& file,
                                const std::function<host::Failure(std::span<const uint8_t> piece)>& take) {
  std::vector<uint8_t> buffer(std::min<size_t>(kImagePieceBytes, file.entry.size));
  for (uint64_t at = 0; at < file.entry.size;) {
    const auto piece =
        std::span<uint8_t>(buffer).first(static_cast<size_t>(std::min<uint64_t>(buffer.size(), file.entry.size - at)));
    if (host::Failure f = r.image->volume.ReadFile(file, at, piece); f.failed()) return OnImageFailure(r, std::move(f));
    if (host::Failure f = take(piece); f.failed()) return f;
    at += piece.size();
  }
  return {};
}

File* fopen(const char* path, const char* mode) {
  host::Failure failure;
  return fopen(path, mode, failure);
}

File* fopen(const char* path, const char* mode, host::Failure& failure) {
  failure = {};
  File* f = OpenFile(path, mode, failure);
  if (!f && !failure.failed()) failure = host::SystemFailure(std::string("opening ") + path);
  return f;
}

int fclose(File* f) {
  if (!f) return EOF;
  const int r = std::fclose(f->fp);
  delete f;
  return r == 0 ? 0 : EOF;
}

int fgetc(File* f) {
  if (!f->text) return std::fgetc(f->fp);
  if (f->at_ctrl_z) return EOF;
  const int c = std::fgetc(f->fp);
  if (c == kCtrlZ) {
    f->at_ctrl_z = true;
    return EOF;
  }
  if (c == '\r') {
    const int next = std::fgetc(f->fp);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, f->fp);
  }
  return c;
}

char* fgets(char* buf, int size, File* f) {
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    const int c = fgetc(f);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n > 0 ? buf : nullptr;
}

int fputc(int c, File* f) {
  if (f->text && c == '\n' && std::fputc('\r', f->fp) == EOF) return EOF;
  return std::fputc(c, f->fp);
}

int fputs(const char* s, File* f) {
  if (!f->text) return std::fputs(s, f->fp);
  for (; *s; ++s) {
    if (fputc(static_cast<unsigned char>(*s), f) == EOF) return EOF;
  }
  return 0;
}

int fprintf(File* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  const int n = host::FormatV(text, format, args);
  va_end(args);
  if (n < 0) return n;
  return fputs(text.c_str(), f) == EOF ? -1 : n;
}

size_t fread(void* buf, size_t size, size_t count, File* f) {
  if (!f->text) return std::fread(buf, size, count, f->fp);
  auto* out = static_cast<unsigned char*>(buf);
  const size_t total = size * count;
  size_t n = 0;
  for (; n < total; ++n) {
    const int c = fgetc(f);
    if (c == EOF) break;
    out[n] = static_cast<unsigned char>(c);
  }
  return size ? n / size : 0;
}

size_t fwrite(const void* buf, size_t size, size_t count, File* f) {
  if (!f->text) return std::fwrite(buf, size, count, f->fp);
  const auto* in = static_cast<const unsigned char*>(buf);
  const size_t total = size * count;
  size_t n = 0;
  for (; n < total; ++n) {
    if (fputc(in[n], f) == EOF) break;
  }
  return size ? n / size : 0;
}

int fseek(File* f, long offset, int whence) {
  f->at_ctrl_z = false;
  return std::fseek(f->fp, offset, whence);
}

long ftell(File* f) { return std::ftell(f->fp); }
int feof(File* f) { return f->at_ctrl_z || std::feof(f->fp); }
int fflush(File* f) { return std::fflush(f->fp); }

int remove(const char* path) {
  host::WalkedPath w;
  if (!host::WalkPath(path, w) || RefuseReadOnly(w.path.drive) || !w.path.exists || w.name.empty()) return -1;
  host::AfterWalk();
  return ::unlinkat(w.DirFd(), w.name.c_str(), 0) == 0 ? 0 : -1;  // a folder is refused
}

int rename(const char* from, const char* to) {
  host::WalkedPath a;
  host::WalkedPath b;
  if (!host::WalkPath(from, a) || !a.path.exists || a.name.empty() || !host::WalkPath(to, b) || b.name.empty() ||
      a.path.drive != b.path.drive || RefuseReadOnly(a.path.drive))
    return -1;
  host::AfterWalk();
  return ::renameat(a.DirFd(), a.name.c_str(), b.DirFd(), b.name.c_str()) == 0 ? 0 : -1;
}

long long fcopy(File* in, File* out, size_t count) {
  if (in->text || out->text || count == 0) return in->text || out->text ? -1 : 0;
  if (std::fflush(out->fp) != 0) return -1;
  const int from = ::fileno(in->fp), to = ::fileno(out->fp);
  off_t in_at = std::ftell(in->fp), out_at = std::ftell(out->fp);
  if (in_at < 0 || out_at < 0) return -1;
  if (in->image) {
    // A file of a disk image: read from the image a piece at a time.
    static std::vector<uint8_t> piece(kImagePieceBytes);
    const auto at = static_cast<uint64_t>(in_at);
    const uint64_t length = in->on_image.entry.size;
    const size_t n = at < length ? static_cast<size_t>(std::min<uint64_t>({count, piece.size(), length - at})) : 0;
    if (const host::Failure read = in->image->volume.ReadFile(in->on_image, at, std::span(piece).first(n));
        read.failed()) {
      errno = read.error != 0 ? read.error : EIO;
      return -1;
    }
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, piece.data() + done, n - done, out_at);
      if (w <= 0) return -1;
      done += static_cast<size_t>(w);
      out_at += w;
    }
    in_at += static_cast<off_t>(n);
    if (std::fseek(in->fp, in_at, SEEK_SET) != 0 || std::fseek(out->fp, out_at, SEEK_SET) != 0) return -1;
    return static_cast<long long>(n);
  }
  ssize_t n = ::copy_file_range(from, &in_at, to, &out_at, count, 0);
  if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
    // Where the kernel cannot copy between the two, through a buffer of the same step.
    static std::unique_ptr<char[]> buffer;
    if (!buffer) buffer.reset(new (std::nothrow) char[kCopyStep]);
    if (!buffer) {
      errno = ENOMEM;
      return -1;
    }
    n = ::pread(from, buffer.get(), std::min(count, kCopyStep), in_at);
    if (n > 0) {
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(to, buffer.get() + done, static_cast<size_t>(n - done), out_at);
        if (w <= 0) return -1;
        done += w;
        out_at += w;
      }
      in_at += n;
    }
  }
  if (n < 0) return -1;
  // Both streams go on from where the copy ended.
  if (std::fseek(in->fp, in_at, SEEK_SET) != 0 || std::fseek(out->fp, out_at, SEEK_SET) != 0) return -1;
  return n;
}

namespace {

// Holds back every signal but the faults of the program itself for the life of the
// object; what arrived meanwhile is delivered when it goes.
class SignalHold {
 public:
  SignalHold() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&all, fault);
    held_ = sigprocmask(SIG_BLOCK, &all, &old_) == 0;
  }
  ~SignalHold() {
    if (held_) sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // True when a signal arrived that is not ignored and would end the program or is
  // handled (a break): the work it interrupted is to be abandoned. SIGXFSZ comes from
  // the write itself, which then failed; it is taken away, so a file size limit makes
  // a save fail instead of ending the program.
  bool Interrupted() const {
    sigset_t pending;
    if (!held_ || sigpending(&pending) != 0) return false;
    if (sigismember(&pending, SIGXFSZ) == 1 && sigismember(&old_, SIGXFSZ) != 1) {
      sigset_t own;
      sigemptyset(&own);
      sigaddset(&own, SIGXFSZ);
      const timespec now{0, 0};
      while (sigtimedwait(&own, nullptr, &now) == SIGXFSZ) {
      }
    }
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
      if (sigismember(&pending, sig) != 1 || sigismember(&old_, sig) == 1) continue;
      switch (sig) {
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGXFSZ: continue;  // nothing that ends the program
        default: break;
      }
      struct sigaction action;
      if (sigaction(sig, nullptr, &action) != 0) continue;
      if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN) continue;
      return true;
    }
    return false;
  }

 private:
  sigset_t old_;
  bool held_ = false;
};

// A name for a new file beside base: "." (hidden from DOS), base, and 8 hex digits.
std::string HiddenNameBeside(const std::string& base) {
  static uint32_t counter = 0;
  uint32_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) random = static_cast<uint32_t>(::getpid());
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", random ^ (++counter * 0x9E3779B9u));
  return "." + base + "." + digits;
}

}  // namespace

int ReplaceFile(const char* path, const char* mode, const std::function<bool(File* f)>& write) {
  Mode m;
  if (!ParseMode(mode, m) || mode[0] != 'w') return -1;
  host::WalkedPath w;
  if (!host::WalkPath(path, w) || w.path.dos.size() <= 3 || w.name.empty()) return -1;
  if (RefuseReadOnly(w.path.drive) || w.path.image) return -1;
  struct stat sb;
  if (w.path.exists && (::fstatat(w.DirFd(), w.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(sb.st_mode)))
    return -1;
  const std::string& base = w.name;

  // From here on no signal can leave the new file behind.
  SignalHold hold;
  host::AfterWalk();
  const int dir = w.DirFd();
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temp = HiddenNameBeside(base);
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    return -1;
  }
  File file;
  file.fp = fp;
  file.text = m.text;
  bool ok = write(&file);
  // On the disk before it takes the old file's place; a folder that cannot sync at all
  // (EINVAL) is taken as it is.
  ok = std::fflush(fp) == 0 && !std::ferror(fp) && (::fsync(fd) == 0 || errno == EINVAL) && ok;
  ok = std::fclose(fp) == 0 && ok;
  ok = !hold.Interrupted() && ok;
  // The entry itself is replaced: a link of that name is not followed.
  if (ok && ::renameat(dir, temp.c_str(), dir, base.c_str()) == 0) return 0;
  ::unlinkat(dir, temp.c_str(), 0);
  return -1;
}

}  // namespace dos
