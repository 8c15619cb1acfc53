#include "host/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/format.h"

namespace dos {

struct File {
  std::FILE* fp = nullptr;
  bool text = true;
  bool at_ctrl_z = false;  // a Ctrl-Z was read: the text ends here
  std::vector<uint8_t> contents;  // a file of a disk image, read whole; fp reads it
};

namespace {

constexpr int kCtrlZ = 0x1A;
constexpr uint8_t kAttrDirectory = 0x10;

// Mode letters to the host's binary mode; "t" or nothing is text.
bool ParseMode(const char* mode, std::string& host_mode, bool& text, bool& writes) {
  if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  bool plus = false;
  text = true;
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') plus = true;
    else if (*m == 'b') text = false;
    else if (*m == 't') text = true;
    else return false;
  }
  // "e": closed on exec, so an outside program inherits none of the program's files.
  host_mode = std::string(1, mode[0]) + (plus ? "+be" : "be");
  writes = mode[0] != 'r' || plus;
  return true;
}

// A file of a disk image: its contents, read whole (a broken chain fails here), behind
// a stream of their own.
File* OpenOnImage(const ResolvedPath& r, bool text) {
  if (r.dos.size() <= 3 || (r.entry.attrib & kAttrDirectory)) return nullptr;
  auto f = std::make_unique<File>();
  f->text = text;
  if (!r.image->volume.Read(r.entry, f->contents)) return nullptr;
  // fmemopen takes no empty buffer; an empty file reads as the null device does.
  f->fp = f->contents.empty() ? std::fopen("/dev/null", "rbe")
                              : ::fmemopen(f->contents.data(), f->contents.size(), "rb");
  return f->fp ? f.release() : nullptr;
}

}  // namespace

File* fopen(const char* path, const char* mode) {
  std::string host_mode;
  bool text = true;
  bool writes = false;
  if (!ParseMode(mode, host_mode, text, writes)) return nullptr;
  ResolvedPath r;
  if (writes ? !ResolvePath(path, r) : !ResolveSeekingDisk(path, r)) return nullptr;
  if (!r.exists && mode[0] == 'r') return nullptr;
  if (writes && IsReadOnlyDrive(r.drive)) {  // never into a backup copy
    errno = EROFS;
    return nullptr;
  }
  if (r.image) return OpenOnImage(r, text);
  struct stat sb;
  if (r.exists && (::stat(r.host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))) return nullptr;
  if (r.dos.size() <= 3) return nullptr;  // a drive's root is no file
  std::FILE* fp = std::fopen(r.host.c_str(), host_mode.c_str());
  if (!fp) return nullptr;
  return new File{fp, text, false, {}};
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
int ferror(File* f) { return std::ferror(f->fp); }
int fflush(File* f) { return std::fflush(f->fp); }

int remove(const char* path) {
  ResolvedPath r;
  struct stat sb;
  if (!ResolvePath(path, r) || IsReadOnlyDrive(r.drive) || !r.exists || ::lstat(r.host.c_str(), &sb) != 0 || S_ISDIR(sb.st_mode)) return -1;
  return std::remove(r.host.c_str()) == 0 ? 0 : -1;
}

int rename(const char* from, const char* to) {
  ResolvedPath a;
  ResolvedPath b;
  if (!ResolvePath(from, a) || !a.exists || !ResolvePath(to, b) || a.drive != b.drive || IsReadOnlyDrive(a.drive))
    return -1;
  return std::rename(a.host.c_str(), b.host.c_str()) == 0 ? 0 : -1;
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
        case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
        case SIGTSTP: case SIGTTIN: case SIGTTOU: case SIGXFSZ:
          continue;  // nothing that ends the program
        default:
          break;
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

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int ReplaceFile(const char* path, const char* mode, const std::function<bool(File* f)>& write) {
  std::string host_mode;
  bool text = true;
  bool writes = false;
  if (!ParseMode(mode, host_mode, text, writes) || mode[0] != 'w') return -1;
  ResolvedPath r;
  if (!ResolvePath(path, r) || r.dos.size() <= 3) return -1;
  struct stat sb;
  if (r.exists && (::lstat(r.host.c_str(), &sb) != 0 || S_ISDIR(sb.st_mode))) return -1;
  const size_t slash = r.host.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string folder = slash == 0 ? "/" : r.host.substr(0, slash);
  const std::string base = r.host.substr(slash + 1);

  // From here on no signal can leave the new file behind.
  SignalHold hold;
  FdCloser dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return -1;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temp = HiddenNameBeside(base);
    fd = ::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    ::close(fd);
    ::unlinkat(dir.fd, temp.c_str(), 0);
    return -1;
  }
  File file{fp, text, false, {}};
  bool ok = write(&file);
  // On the disk before it takes the old file's place; a folder that cannot sync at all
  // (EINVAL) is taken as it is.
  ok = std::fflush(fp) == 0 && !std::ferror(fp) && (::fsync(fd) == 0 || errno == EINVAL) && ok;
  ok = std::fclose(fp) == 0 && ok;
  ok = !hold.Interrupted() && ok;
  if (ok && ::renameat(dir.fd, temp.c_str(), dir.fd, base.c_str()) == 0) return 0;
  ::unlinkat(dir.fd, temp.c_str(), 0);
  return -1;
}

}  // namespace dos
