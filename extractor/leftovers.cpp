/*
 * Cleans up after interrupted runs in two ways. While a run goes on, the Kept... objects and
 * KeepDecoder enter its files, staging folder and decoder process in static tables, which OnSignal
 * reads to kill the decoder and unlink the rest before the signal ends the process. For runs that
 * got no such chance, RemoveLeftovers goes by the names in a folder, so StagingName and
 * TemporaryName must go on making what PidAfter can read back. An entry counts for the handler
 * only while its descriptor is not -1, hence the order of the stores.
 */
#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/process.h"

namespace extractor {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr char kTemporaryPrefix[] = ".miraloft-";
constexpr char kTemporaryEnd[] = ".tmp";
constexpr char kStagingPrefix[] = ".miraloft-staging-";
constexpr size_t kNameSize = 64;

// What the handler reads: each entry's descriptor stored last (and cleared first), so
// that it only ever sees whole names.
struct TemporarySlot {
  // For KeptTemporary alone; the handler goes by folder.
  bool used = false;
  char name[kNameSize] = {};
  std::atomic<int> folder{-1};
};
TemporarySlot temporaries[8];

// Device and inode tell whether name in parent is still the folder that was entered. There is one
// slot, so one KeptStaging at a time.
struct StagingSlot {
  int parent = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[kNameSize] = {};
  char copy[kNameSize] = {};
  std::atomic<size_t> count{0};
  std::atomic<int> fd{-1};
};
StagingSlot staging;

std::atomic<pid_t> decoder{0};

// The handler may interrupt a store to one of these in its own thread; an atomic built on a lock
// could then wait for ever.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);

// A name over 63 bytes is cut, and the handler would then look for the cut name.
void CopyName(char (&to)[kNameSize], std::string_view name) {
  const size_t n = std::min(name.size(), kNameSize - 1);
  std::memcpy(to, name.data(), n);
  to[n] = '\0';
}

// F0000001 ..., as StagedName makes them, without the C library's formatting.
void StagedNameAt(size_t n, char (&name)[16]) {
  char digits[20];
  size_t count = 0;
  // The digits come out lowest first and are copied back in reverse: 42 gives '2', '4', then five
  // zeros of padding, so F0000042.
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 && count < sizeof digits);
  size_t at = 0;
  name[at++] = 'F';
  for (size_t pad = count; pad < 7; ++pad) name[at++] = '0';
  while (count > 0 && at < sizeof name - 1) name[at++] = digits[--count];
  name[at] = '\0';
}

// Async-signal-safe only: kill, waitpid, unlinkat, fstatat, raise.
void OnSignal(int signal_number) {
  const int saved = errno;
  // Ended and waited for before the files go, so that it is not still writing while they are
  // removed.
  if (const pid_t pid = decoder.load(); pid > 0) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (const TemporarySlot& slot : temporaries) {
    if (const int folder = slot.folder.load(); folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  if (const int fd = staging.fd.load(); fd >= 0) {
    if (staging.copy[0] != '\0') ::unlinkat(fd, staging.copy, 0);
    const size_t count = staging.count.load();
    // Members are numbered from 1. A name that was never made, or is gone already, just fails to
    // unlink.
    for (size_t n = 1; n <= count; ++n) {
      char name[16];
      StagedNameAt(n, name);
      ::unlinkat(fd, name, 0);
    }
    // By its name only while the name is still the folder made.
    struct stat sb;
    if (::fstatat(staging.parent, staging.name, &sb, AT_SYMLINK_NOFOLLOW) == 0 && sb.st_dev == staging.device &&
        sb.st_ino == staging.inode)
      ::unlinkat(staging.parent, staging.name, AT_REMOVEDIR);
  }
  errno = saved;
  // SA_RESETHAND has put back the default disposition and SA_NODEFER leaves the signal
  // unblocked: this ends the process by it.
  ::raise(signal_number);
}

// The PID in name after prefix, up to the '-' that must follow it; 0 for none.
pid_t PidAfter(std::string_view name, std::string_view prefix, std::string_view& rest) {
  // ".miraloft-812-3.tmp" after ".miraloft-" gives 812 and leaves "3.tmp" in rest. On a 0, rest is
  // left as it was.
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return 0;
  rest = std::string_view(end + 1, static_cast<size_t>(name.data() + name.size() - end - 1));
  return pid;
}

}  // namespace

void RemoveContents(int folder_fd) {
  for (const std::string& name : FolderEntries(folder_fd)) {
    // Unlinking is tried first, which removes a link itself. EISDIR (Linux) or EPERM (POSIX) is
    // the answer for a folder; an entry that fails otherwise is left, and its parent then stays
    // too.
    if (::unlinkat(folder_fd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
    const host::Fd sub(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) continue;
    RemoveContents(sub.get());
    ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
  }
}

void RemoveLeftoversOnSignals() {
  for (const int s : kSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(s, &action, nullptr);
  }
}

void RemoveLeftovers(int folder_fd) {
  for (const std::string& name : FolderEntries(folder_fd)) {
    if (!name.starts_with(kTemporaryPrefix)) continue;
    std::string_view rest;
    // The staging prefix begins with the temporary one, but "staging" is no number, so a staging
    // folder never passes as a temporary file.
    pid_t pid = PidAfter(name, kStagingPrefix, rest);
    const bool folder = pid != 0;
    if (!folder) {
      pid = PidAfter(name, kTemporaryPrefix, rest);
      const std::string_view end(kTemporaryEnd);
      // Only digits may stand before ".tmp": in "3.tmp" the first other character is at 1, which
      // is 5 - 4. "3a.tmp" fails, as does an empty rest.
      if (rest.size() <= end.size() || rest.substr(rest.size() - end.size()) != end ||
          rest.find_first_not_of("0123456789") != rest.size() - end.size())
        pid = 0;
    }
    struct stat sb;
    // The files of a run still going, this one included, stay.
    if (pid == 0 || !host::ProcessGone(pid) || ::fstatat(folder_fd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 ||
        sb.st_uid != ::geteuid())
      continue;
    if (!folder) {
      if (S_ISREG(sb.st_mode)) ::unlinkat(folder_fd, name.c_str(), 0);
      continue;
    }
    const host::Fd sub(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    // The name may have come to stand for another folder since fstatat, so the opened one is
    // compared before it is emptied.
    if (!sub || ::fstat(sub.get(), &opened) != 0 || opened.st_ino != sb.st_ino || opened.st_uid != ::geteuid())
      continue;
    RemoveContents(sub.get());
    ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
  }
}

KeptTemporary::KeptTemporary(int folder_fd, std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(temporaries)); ++i) {
    TemporarySlot& slot = temporaries[i];
    if (slot.used) continue;
    slot.used = true;
    CopyName(slot.name, name);
    slot.folder.store(folder_fd);
    slot_ = i;
    return;
  }
}

KeptTemporary& KeptTemporary::operator=(KeptTemporary&& other) noexcept {
  if (this != &other) {
    // Gives up the slot held so far, which would otherwise stay taken for the rest of the run.
    Forget();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void KeptTemporary::Forget() {
  if (slot_ < 0) return;
  // Withdrawn from the handler before the slot is free for another name. The file itself is not
  // touched.
  temporaries[slot_].folder.store(-1);
  temporaries[slot_].used = false;
  slot_ = -1;
}

KeptStaging::KeptStaging(int parent_fd, std::string_view name, int fd) {
  struct stat sb;
  // Without the folder's identity nothing is entered, and a signal leaves the folder in place.
  if (::fstat(fd, &sb) != 0) return;
  staging.parent = parent_fd;
  staging.device = sb.st_dev;
  staging.inode = sb.st_ino;
  CopyName(staging.name, name);
  staging.copy[0] = '\0';
  staging.count.store(0);
  staging.fd.store(fd);
}

KeptStaging::~KeptStaging() { staging.fd.store(-1); }

void KeptStaging::Holds(std::string_view copy_name, size_t count) {
  // The name is written while the handler would skip it.
  const int fd = staging.fd.exchange(-1);
  CopyName(staging.copy, copy_name);
  staging.count.store(count);
  // Puts back what was there: if the constructor entered nothing, this is -1 and the handler still
  // skips the slot.
  staging.fd.store(fd);
}

// A PID kept after its process has been waited for could come to belong to another process, which
// the handler would kill.
void KeepDecoder(pid_t pid) { decoder.store(pid); }
void ForgetDecoder() { decoder.store(0); }

std::string StagingName(std::string_view suffix) {
  return std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" + std::string(suffix);
}

std::string TemporaryName(unsigned n) {
  return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n) + kTemporaryEnd;
}

}  // namespace extractor
