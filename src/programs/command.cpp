#include "programs/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/ownership.h"
#include "base/process.h"
#include "console/console_signals.h"
#include "console/stdout.h"
#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/drive_map.h"
#include "programs/program_output.h"
#include "text/ascii.h"
#include "text/sjis.h"

#ifndef MIRALOFT_LIBEXEC_FROM_BIN
#define MIRALOFT_LIBEXEC_FROM_BIN "../libexec/miraloft"
#endif

namespace dos {

namespace {

void (*hook_before)() = nullptr;

// A run that did not start, and why.
ProgramRun NotRun(host::Failure failure) {
  ProgramRun run;
  run.failure = std::move(failure);
  return run;
}

// Words of a command line: split at blanks, nothing else has a meaning.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// The name without a .COM, .EXE or .BAT ending, lower case, for comparing.
std::string ProgramStem(std::string_view name) {
  std::string lower = ascii::Lower(name);
  for (const char* ext : {".com", ".exe", ".bat"}) {
    const size_t n = std::strlen(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) {
      lower.resize(lower.size() - n);
      break;
    }
  }
  return lower;
}

bool IsExecutableFile(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// path taken from the host's current directory when it is relative; links are kept, so
// a program that looks at the name it was run by still sees it.
std::string AbsoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// The program of stem in folder: the entry whose stem matches without regard to case;
// of several, the first in byte order, so the choice does not depend on the folder.
std::string FindInFolder(const std::string& folder, const std::string& stem) {
  host::DirPtr dir(::opendir(folder.c_str()));
  if (!dir) return {};
  std::vector<std::string> hits;
  while (const dirent* e = ::readdir(dir.get())) {
    if (e->d_name[0] != '.' && ProgramStem(e->d_name) == stem) hits.emplace_back(e->d_name);
  }
  std::sort(hits.begin(), hits.end());
  for (const std::string& h : hits) {
    // Absolute, since the program starts in the current DOS directory: a relative
    // folder of MIRALOFT_PATH or PATH is taken from the host's current directory.
    const std::string path = AbsoluteHostPath(folder + "/" + h);
    if (IsExecutableFile(path)) return path;
  }
  return {};
}

// The folders of a list separated by separator, empty ones left out.
std::vector<std::string> SplitFolders(const char* list, char separator = ':') {
  std::vector<std::string> folders;
  std::string_view rest(list ? list : "");
  while (!rest.empty()) {
    const size_t colon = rest.find(separator);
    std::string_view f = rest.substr(0, colon);
    if (!f.empty()) folders.emplace_back(f);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

// The program's own folder, from /proc/self/exe (no symbolic links in it); empty when
// it cannot be had.
std::string ProgramFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// The folders of an absolute path, ".." and "." taken away as written.
std::vector<std::string> PathFolders(const std::string& path) {
  std::vector<std::string> folders;
  for (const std::string& f : SplitFolders(path.c_str(), '/')) {
    if (f == "..") {
      if (!folders.empty()) folders.pop_back();
    } else if (f != ".") {
      folders.push_back(f);
    }
  }
  return folders;
}

std::string JoinFolders(const std::vector<std::string>& folders, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += "/" + folders[i];
  return path.empty() ? "/" : path;
}

// The bundled archivers' folder, open (O_PATH) once every folder from the program
// folder's parent down to it was found to be the user's or root's and writable by no
// one else, each opened in the one above without following a symbolic link: what was
// looked at is what the archivers are then taken from, and the names in it stay as
// they were found.
struct BundledFolder {
  std::string path;
  host::Fd fd;
  std::string refused;  // why it is not used: "/x/top is writable by others"
};

// The bundled archivers found from program_folder, so that no build or install path is
// written into the binary: adapters/ beside it (the build tree), ../libexec/miraloft
// (installed), or ../adapters (the tests and benchmarks, one folder down in the build
// tree), the first that is a folder. Without a path when there is none.
BundledFolder OpenBundledFolder(const std::string& program_folder) {
  BundledFolder bundled;
  if (program_folder.empty() || program_folder[0] != '/') return bundled;
  const std::vector<std::string> program = PathFolders(program_folder);
  for (const char* relative : {"adapters", MIRALOFT_LIBEXEC_FROM_BIN, "../adapters"}) {
    const std::vector<std::string> folders = PathFolders(program_folder + "/" + relative);
    const std::string path = JoinFolders(folders, folders.size());
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) continue;
    bundled.path = path;
    // From the parent of the program's folder, or from where the two part when the
    // archivers lie elsewhere.
    size_t top = 0;
    while (top < folders.size() && top + 1 < program.size() && folders[top] == program[top]) ++top;
    host::Fd at(::open(JoinFolders(folders, top).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = top;; ++i) {
      const std::string here = JoinFolders(folders, i);
      if (!at || ::fstat(at.get(), &sb) != 0) {
        bundled.refused = here + ": " + std::strerror(errno);
        return bundled;
      }
      if (std::string why = host::WhyNotTrusted(sb, S_IFDIR, host::Owners::kUserOrRoot); !why.empty()) {
        bundled.refused = here + " " + why;
        return bundled;
      }
      if (i == folders.size()) break;
      at = host::Fd(::openat(at.get(), folders[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    bundled.fd = std::move(at);
    return bundled;
  }
  return bundled;
}

// Why the program name in the bundled folder is not to be run: it must be a regular
// file, or a symbolic link to one beside it (as the archiver names are links to the one
// extractor), of the user's or root's that no one else may write to. Empty when it may.
std::string WhyNotRun(const BundledFolder& bundled, const std::string& name) {
  std::string file = name;
  host::Fd fd(::openat(bundled.fd.get(), file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat sb;
  if (fd && ::fstat(fd.get(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
    char target[256];
    const ssize_t n = ::readlinkat(bundled.fd.get(), file.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string_view(target, static_cast<size_t>(n)).find('/') != std::string_view::npos)
      return bundled.path + "/" + name + " is a symbolic link out of its folder";
    file.assign(target, static_cast<size_t>(n));
    fd = host::Fd(::openat(bundled.fd.get(), file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!fd || ::fstat(fd.get(), &sb) != 0) return bundled.path + "/" + file + ": " + std::strerror(errno);
  if (std::string why = host::WhyNotTrusted(sb, S_IFREG, host::Owners::kUserOrRoot); !why.empty())
    return bundled.path + "/" + file + " " + why;
  return {};
}

// The program of stem among the bundled archivers, as FindInFolder finds one; empty, and
// refused why, when the folder or the program is not to be trusted.
std::string FindBundled(const std::string& program_folder, const std::string& stem, std::string& refused) {
  const BundledFolder bundled = OpenBundledFolder(program_folder);
  refused = bundled.refused;
  if (!bundled.fd) return {};
  host::Fd listing(::openat(bundled.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  host::DirPtr dir(listing ? ::fdopendir(listing.get()) : nullptr);
  if (!dir) return {};
  listing.release();  // the listing's now
  std::vector<std::string> hits;
  while (const dirent* e = ::readdir(dir.get())) {
    if (e->d_name[0] != '.' && ProgramStem(e->d_name) == stem) hits.emplace_back(e->d_name);
  }
  std::sort(hits.begin(), hits.end());
  for (const std::string& h : hits) {
    if (::faccessat(bundled.fd.get(), h.c_str(), X_OK, 0) != 0) continue;
    if (refused = WhyNotRun(bundled, h); !refused.empty()) return {};
    return bundled.path + "/" + h;
  }
  return {};
}

// A program named by a DOS path, as DOS takes it: a name ending in .COM, .EXE or .BAT
// is that file; any other is tried with those endings in that order. A file of any
// other kind (an archive on a backup disk, say) is never run.
std::string LocateDosProgram(const std::string& word) {
  const bool has_ending = ProgramStem(word).size() != word.size();
  std::vector<std::string> candidates;
  if (has_ending) {
    candidates.push_back(word);
  } else {
    for (const char* ext : {".COM", ".EXE", ".BAT"}) candidates.push_back(word + ext);
  }
  for (const std::string& c : candidates) {
    ResolvedPath r;
    // The name as DOS resolves it must end so too: DOS cuts "X.LZH.COM" to X.LZH.
    if (ResolvePath(c.c_str(), r) && r.exists && ProgramStem(r.dos).size() != r.dos.size() && IsExecutableFile(r.host))
      return r.host;
  }
  return {};
}

}  // namespace

std::string FindProgram(const std::string& word, const std::string& program_folder, std::string& refused) {
  refused.clear();
  if (HasDriveLetter(word.c_str()) || word.find('\\') != std::string::npos) return LocateDosProgram(word);
  std::string utf8 = sjis::ToUtf8(word);
  if (utf8.find('/') != std::string::npos) return {};
  const std::string stem = ProgramStem(utf8);
  for (const std::string& folder : SplitFolders(std::getenv("MIRALOFT_PATH"))) {
    if (std::string found = FindInFolder(folder, stem); !found.empty()) return found;
  }
  if (std::string found = FindBundled(program_folder, stem, refused); !found.empty()) return found;
  for (const std::string& folder : SplitFolders(std::getenv("PATH"))) {
    if (std::string found = FindInFolder(folder, stem); !found.empty()) return found;
  }
  return {};
}

namespace {

// The program a bare command word was last found as, kept for the next command of the
// same word while the folders searched are named as they were (MIRALOFT_PATH, PATH):
// a restore runs one archiver for every directory. Forgotten when it cannot be started.
struct KnownProgram {
  std::string word, miraloft_path, path, found;
};
KnownProgram known_program;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// FindProgram from the program's own folder, or the program known for word; known
// tells which.
std::string LookUpProgram(const std::string& word, std::string& refused, bool& known) {
  static const std::string program_folder = ProgramFolder();
  const bool bare = !HasDriveLetter(word.c_str()) && word.find('\\') == std::string::npos;
  KnownProgram now{word, Environment("MIRALOFT_PATH"), Environment("PATH"), {}};
  known = bare && !known_program.found.empty() && known_program.word == now.word &&
          known_program.miraloft_path == now.miraloft_path && known_program.path == now.path;
  if (known) {
    refused.clear();
    return known_program.found;
  }
  now.found = FindProgram(word, program_folder, refused);
  if (bare && !now.found.empty()) known_program = now;
  return now.found;
}

// Where private folders are made: $XDG_RUNTIME_DIR or $TMPDIR when it is an absolute
// path to a directory, else /tmp; all three, for the folders earlier runs may have left.
std::vector<std::string> PrivateFolderBases(bool first_only) {
  std::vector<std::string> bases;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat sb;
    if (v && *v == '/' && ::stat(v, &sb) == 0 && S_ISDIR(sb.st_mode) &&
        std::find(bases.begin(), bases.end(), v) == bases.end())
      bases.emplace_back(v);
  }
  if (std::find(bases.begin(), bases.end(), "/tmp") == bases.end()) bases.emplace_back("/tmp");
  if (first_only) bases.resize(1);
  return bases;
}

// "miraloft-PID@HOST-": what a private folder's name starts with, before mkdtemp's six
// characters. The host name (letters, digits, dot, minus and underscore kept, others
// as '_') keeps a run on one host from taking the number of a process on another that
// shares the folder for one that is gone.
std::string PrivateFolderPrefix(pid_t pid) {
  char host[65] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string prefix = "miraloft-" + std::to_string(pid) + "@";
  for (const char* c = host; *c; ++c)
    prefix += ascii::IsLetter(*c) || ascii::IsDigit(*c) || *c == '.' || *c == '-' || *c == '_' ? *c : '_';
  return prefix + "-";
}

// The process that made the private folder name, on this host: its pid, or 0 when name
// is no private folder's name of this host.
pid_t PrivateFolderOwner(std::string_view name) {
  constexpr std::string_view kStart = "miraloft-";
  if (!name.starts_with(kStart)) return 0;
  size_t end = kStart.size();
  pid_t pid = 0;
  while (end < name.size() && ascii::IsDigit(name[end]) && pid < 100000000) pid = pid * 10 + (name[end++] - '0');
  if (pid <= 0) return 0;
  const std::string prefix = PrivateFolderPrefix(pid);
  return name.size() == prefix.size() + 6 && name.starts_with(prefix) ? pid : 0;
}

// Removes the private folder name in the folder parent: the files in it (only copies
// and report files are ever made there), then the folder; nothing when it is no folder
// of this user's.
void RemovePrivateFolder(int parent, const char* name) {
  host::Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat sb;
  if (!folder || ::fstat(folder.get(), &sb) != 0 || sb.st_uid != ::geteuid()) return;
  for (const std::string& entry : host::FolderEntries(folder.get())) ::unlinkat(folder.get(), entry.c_str(), 0);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The program's private folder for host copies of files of disk images and for report
// files (mode 0700,
// miraloft-PID@HOST-XXXXXX in the first of PrivateFolderBases), made when first needed
// and removed, with what is in it, when the program ends: at exit, or by a signal
// (conio::AtEndingSignal). One folder for the run spares a folder made and removed for
// every archive.
class PrivateFolder {
 public:
  static PrivateFolder& CopyFolder();  // the run's one
  ~PrivateFolder() { Remove(); }
  const std::string& Path() {
    if (path_.empty()) {
      std::string folder = PrivateFolderBases(true).front() + "/" + PrivateFolderPrefix(::getpid()) + "XXXXXX";
      if (::mkdtemp(folder.data())) {
        path_ = folder;
        conio::AtEndingSignal([](int) { CopyFolder().Remove(); });
      }
    }
    return path_;
  }
  void Remove() {
    if (path_.empty()) return;
    RemovePrivateFolder(AT_FDCWD, path_.c_str());
    path_.clear();
  }

 private:
  std::string path_;
};

PrivateFolder& PrivateFolder::CopyFolder() {
  static PrivateFolder folder;
  return folder;
}

// Host copies of files of disk images for the programs of one command, removed when the
// command is done.
class ImageCopies {
 public:
  ImageCopies() = default;
  ImageCopies(const ImageCopies&) = delete;
  ImageCopies& operator=(const ImageCopies&) = delete;
  ~ImageCopies() {
    for (const std::string& file : files_) ::unlink(file.c_str());
  }

  // Makes a host copy of the image file r names, its path into file: written a piece at
  // a time as it is read from the image, and removed at once when it cannot be whole.
  host::Failure Copy(const ResolvedPath& r, std::string& file) {
    if (!r.exists) return host::MakeFailure(r.dos + " is not on the disk", ENOENT);
    host::FatFile on_image;
    if (host::Failure open = dos::OpenFileOnImage(r, on_image); open.failed()) return open;
    const std::string& folder = PrivateFolder::CopyFolder().Path();
    if (folder.empty()) return host::SystemFailure("making the private folder for copies of disk image files");
    // The name as DOS sees it, so that a program that goes by the ending finds it; one
    // that is no valid DOS name (a damaged entry) is not trusted with the host folder.
    // A second word naming the same name gets a copy of its own, under a numbered name.
    const std::string dos_name = sjis::UpperAscii(r.entry.name);
    const std::string name = IsValidName(dos_name) ? sjis::ToUtf8(dos_name) : std::string("FILE");
    file = folder + "/" + name;
    for (int n = 1; std::find(files_.begin(), files_.end(), file) != files_.end(); ++n)
      file = folder + "/" + std::to_string(n) + "-" + name;
    const std::string what = "copying " + r.dos + " from its disk image to the private folder";
    host::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return host::SystemFailure(what);
    host::Failure copied = dos::ReadPiecesOnImage(r, on_image, [&](std::span<const uint8_t> piece) {
      const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), piece.size());
      const int error = host::WriteAll(fd.get(), bytes);
      return error != 0 ? host::MakeFailure(what, error) : host::Failure();
    });
    if (!copied.failed() && ::close(fd.release()) != 0) copied = host::SystemFailure(what);
    if (copied.failed()) {
      ::unlink(file.c_str());
      return copied;
    }
    files_.push_back(file);
    return {};
  }

 private:
  std::vector<std::string> files_;
};

// The report file of one run (ProgramEnvironment::report): made empty in the private
// folder under a name no other has, read back through the descriptor it was made with
// (the program appends to that file) and removed when the run is done.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  host::Failure Make() {
    static unsigned counter = 0;
    const std::string& folder = PrivateFolder::CopyFolder().Path();
    if (folder.empty()) return host::SystemFailure("making the private folder for the report file");
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = folder + "/report-" + std::to_string(++counter);
      fd_ = host::Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd_) {
        path_ = path;
        return {};
      }
      if (errno != EEXIST) break;
    }
    return host::SystemFailure("making the report file in the private folder");
  }
  const std::string& path() const { return path_; }
  // What the program wrote into it; empty when it cannot be read.
  std::string Read() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n; fd_ && (n = ::pread(fd_.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()))) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  std::string path_;
  host::Fd fd_;
};

// The environment of a program: the program's own with the changes asked for.
std::vector<std::string> ChildEnvironment(const ProgramEnvironment& asked, const ReportFile& report) {
  std::vector<std::string> set = asked.set;
  if (asked.report) set.push_back(std::string(asked.report) + "=" + report.path());
  auto named = [](std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
  };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    auto is = [&](const std::string& other) { return other == name || named(other, name); };
    if (std::none_of(asked.unset.begin(), asked.unset.end(), is) && std::none_of(set.begin(), set.end(), is))
      env.emplace_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// A word that is a DOS path with a drive letter becomes its host path (a file of a disk
// image: a host copy of it), taken from resolved when that is the word; others UTF-8. A
// failure when a copy cannot be made.
host::Failure HostArgument(const std::string& word, ResolvedWord resolved, ImageCopies& copies, std::string& out) {
  ResolvedPath r;
  const bool known = resolved.path && word == resolved.word;
  if (HasDriveLetter(word.c_str()) && host::Drive(ascii::ToUpper(word[0]) - 'A').kind != host::DriveKind::kNone &&
      (known || ResolvePath(word.c_str(), r))) {
    const ResolvedPath& path = known ? *resolved.path : r;
    if (path.image) return copies.Copy(path, out);
    out = path.host;
    return {};
  }
  out = sjis::ToUtf8(word);
  return {};
}

// Shows what is in the output pipe now through the filter; false at its end.
bool PassOutputThrough(int output, host::ProgramOutputFilter& filter, std::string* captured) {
  char buffer[4096];
  for (;;) {
    pollfd p{output, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    const ssize_t n = ::read(output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const std::string_view got(buffer, static_cast<size_t>(n));
    if (captured) {
      captured->append(got);
    } else {
      host::WriteStdout(filter.Feed(got));
    }
  }
}

// The terminal whose foreground an outside program gets: standard input when it is a
// terminal and the program's own group is its foreground; -1 otherwise. Standard input
// is never replaced while the program runs: whether it is a terminal is asked once.
int ForegroundTerminal() {
  static const bool terminal = ::isatty(0);
  return terminal && ::tcgetpgrp(0) == ::getpgrp() ? 0 : -1;
}

// Makes group the foreground of terminal, from a background group too (SIGTTOU held
// off for the while).
void GiveForeground(int terminal, pid_t group) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(terminal, group);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Whether the leader pid has exited, waiting up to ms for it (pidfd: its pidfd, or -1
// to poll in steps); it is not reaped, so its number stays its group's.
bool LeaderExited(pid_t pid, int pidfd, int ms, siginfo_t* info = nullptr) {
  for (;;) {
    siginfo_t i{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &i, WEXITED | WNOHANG | WNOWAIT) == 0 && i.si_pid == pid) {
      if (info) *info = i;
      return true;
    }
    if (ms <= 0) return false;
    const int step = pidfd >= 0 ? ms : std::min(ms, 10);
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, pidfd >= 0 ? 1 : 0, step);
    ms -= step;
  }
}

constexpr int kGraceMs = 500;

// Waits a short grace for the members of group other than its reaped leader to end,
// then kills those left. The group is gone when they are (its number is not given to
// another group while one lives); a group already gone is asked once and sent nothing.
void EndLeftMembers(pid_t group) {
  for (int waited = 0; ::kill(-group, 0) == 0; waited += 10) {
    if (waited >= kGraceMs) {
      ::kill(-group, SIGKILL);
      break;
    }
    ::poll(nullptr, 0, 10);
  }
}

// Ends what is left of group: when its leader has exited and was reaped, what it left
// behind, if anything; else all of it: SIGTERM, then SIGKILL for whatever still runs
// after a short grace, the leader reaped.
void EndGroup(pid_t group, int pidfd, bool leader_reaped) {
  if (leader_reaped && ::kill(-group, 0) != 0) return;  // the leader was all of it
  ::kill(-group, SIGTERM);
  ::kill(-group, SIGCONT);  // a stopped member takes its SIGTERM too
  if (!leader_reaped) {
    if (!LeaderExited(group, pidfd, kGraceMs)) ::kill(-group, SIGKILL);
    int status;
    while (::waitpid(group, &status, 0) < 0 && errno == EINTR) {
    }
  }
  EndLeftMembers(group);
}

// The child's side of Run: a group of its own, the terminal's foreground when the
// program had it, its output into output when that is a pipe (not -1), default signals
// and mask, then the program. The exec's errno goes to exec_error when it fails. It
// runs on the program's memory until the exec (vfork): system calls only, nothing
// changed but that.
[[noreturn]] void StartChild(char* const* args, char* const* env, int folder, int terminal, volatile int* exec_error,
                             int output, bool stdout_alone) {
  ::setpgid(0, 0);
  if (output >= 0) {
    ::dup2(output, STDOUT_FILENO);  // dup2 clears close-on-exec on the copies
    if (!stdout_alone) ::dup2(output, STDERR_FILENO);
  }
  if (terminal >= 0) GiveForeground(terminal, ::getpgrp());
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGXFSZ})
    std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  if (::fchdir(folder) != 0) {
    err = errno;
  } else {
    ::execve(args[0], args, env);
    err = errno;
  }
  *exec_error = err;
  ::_exit(127);
}

// The child, started with vfork: no copy of this process's pages for a child that only
// sets itself up and runs the program (a fork's copy grows with what the restore holds
// in memory). Its own function, so that the program's frame is not the child's. The
// child's pid, or -1.
__attribute__((noinline)) pid_t StartChildProcess(char* const* args, char* const* env, int folder, int terminal,
                                                  volatile int* exec_error, int output, bool stdout_alone) {
  const pid_t pid = ::vfork();
  if (pid == 0) StartChild(args, env, folder, terminal, exec_error, output, stdout_alone);
  return pid;
}

// Runs argv in folder (a descriptor, closed on exec), in a process group of its own that holds the terminal's
// foreground while it runs (Ctrl-C, Ctrl-Z and Ctrl-\ go to it); the exit status, or
// -1 when it could not be started. The parent goes on only once the child has run the
// program or given up (vfork), so the child's errno, left in the parent's memory, tells
// whether the exec itself succeeded. The group never outlives the run: what the program leaves behind when it
// exits is ended, and so is the whole group, before the program ends, when a signal
// ends the program or the terminal closes. With Output::kFiltered what it prints reaches
// the screen through a pipe of its own and the output filter; with Output::kCaptured its
// standard output is kept in the run's output, its standard error is the program's.
ProgramRun Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& name, int folder, Output shown) {
  ProgramRun run;
  const std::string starting = "starting " + name;
  int output[2] = {-1, -1};
  const bool captured = shown == Output::kCaptured;
  if ((shown == Output::kFiltered || captured) && ::pipe2(output, O_CLOEXEC) != 0)
    return NotRun(host::SystemFailure(starting));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  const int terminal = ForegroundTerminal();
  // Signals wait until the group is known (a SIGTERM then ends it too), and the child
  // takes none with the program's handlers before it runs the program.
  sigset_t all, old_mask;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old_mask);
  volatile int exec_error = 0;
  const pid_t pid = StartChildProcess(args.data(), env.data(), folder, terminal, &exec_error, output[1], captured);
  if (pid < 0) {
    run.failure = host::SystemFailure(starting);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    for (int fd : {output[0], output[1]})
      if (fd >= 0) ::close(fd);
    return run;
  }
  // The child has made its group already: it is past its setpgid by now (vfork).
  conio::SetRunningGroup(pid);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (output[1] >= 0) ::close(output[1]);
  const int err = exec_error;

  int pidfd = -1;  // opened once the program is found still running: a short one needs none
  bool pidfd_tried = false;
  host::ProgramOutputFilter filter;
  bool output_open = output[0] >= 0;
  siginfo_t info{};
  int ending = 0;
  bool hung_up = false;
  bool reaped = false;
  for (;;) {
    if ((ending = conio::EndingSignal()) != 0) break;
    // Its exit (reaped) or a stop, whichever it came to, in one question.
    siginfo_t change{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &change, WEXITED | WSTOPPED | WNOHANG) == 0 && change.si_pid == pid) {
      if (change.si_code != CLD_STOPPED && change.si_code != CLD_TRAPPED) {
        info = change;
        reaped = true;
        break;
      }
      // Ctrl-Z: the program stops with it, as the job they make together, and gives it
      // the foreground again when continued.
      if (terminal >= 0) GiveForeground(terminal, ::getpgrp());
      ::raise(SIGSTOP);
      if (terminal >= 0) GiveForeground(terminal, pid);
      ::kill(-pid, SIGCONT);
      continue;
    }
    if (!pidfd_tried) {
      // Readable once the leader exits, also when that was before it was opened.
      pidfd_tried = true;
      pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    // Woken by the leader's exit, a signal, or the terminal hanging up; a stop wakes
    // nothing, hence the timeout.
    pollfd p[3] = {{pidfd, POLLIN, 0}, {terminal, 0, 0}, {output_open ? output[0] : -1, POLLIN, 0}};
    if (::poll(p, 3, pidfd >= 0 ? 200 : 10) > 0 && (p[1].revents & (POLLHUP | POLLERR))) {
      hung_up = true;
      break;
    }
    if (output_open && (p[2].revents & (POLLIN | POLLHUP)))
      output_open = PassOutputThrough(output[0], filter, captured ? &run.output : nullptr);
  }
  EndGroup(pid, pidfd, reaped);
  if (output[0] >= 0) {
    // What the group wrote before it ended; the pipe holds no more once it is gone.
    if (output_open) PassOutputThrough(output[0], filter, captured ? &run.output : nullptr);
    if (!captured) {
      host::WriteStdout(filter.Finish());
      run.last_line = filter.LastLine();
    }
    ::close(output[0]);
  }
  if (pidfd >= 0) ::close(pidfd);
  conio::SetRunningGroup(0);
  // The foreground first: giving the terminal back from a background group would stop
  // the program (SIGTTOU) under a shell with job control.
  if (terminal >= 0 && !hung_up) GiveForeground(terminal, ::getpgrp());
  if (hung_up) conio::EndOnHangUp();
  if (ending) conio::EndBySignal(ending);
  if (err != 0) {
    run.failure = host::MakeFailure(starting, err);
    return run;
  }
  if (info.si_code == CLD_EXITED) {
    run.status = info.si_status;
    return run;
  }
  // Ctrl-C and Ctrl-\ reached the program too before it gave the foreground away.
  if (terminal >= 0 && (info.si_status == SIGINT || info.si_status == SIGQUIT)) ::raise(info.si_status);
  run.status = 128 + info.si_status;
  return run;
}

}  // namespace

void SetProgramHook(void (*before)()) { hook_before = before; }

host::Failure MakePrivateFile(std::string_view name, host::Fd& fd, std::string& path) {
  static unsigned counter = 0;
  const std::string& folder = PrivateFolder::CopyFolder().Path();
  if (folder.empty()) return host::SystemFailure("making the private folder");
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + "/" + std::to_string(++counter) + "-" + std::string(name);
    fd = host::Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) return {};
    if (errno != EEXIST) break;
  }
  return host::SystemFailure("making a file in the private folder");
}

void RemoveStalePrivateFolders() {
  for (const std::string& base : PrivateFolderBases(false)) {
    host::DirPtr dir(::opendir(base.c_str()));
    if (!dir) continue;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir.get())) {
      const pid_t pid = PrivateFolderOwner(e->d_name);
      if (pid > 0 && host::ProcessGone(pid)) stale.emplace_back(e->d_name);
    }
    for (const std::string& name : stale) RemovePrivateFolder(::dirfd(dir.get()), name.c_str());
  }
}

namespace {

// RunCommand in directory, or in given (a folder's descriptor) when directory is null
// and given is not -1, or else in the private folder.
ProgramRun RunCommandAt(const char* cmd, const char* directory, int given, Output shown,
                        const ProgramEnvironment& environment, ResolvedWord resolved = {}) {
  if (!cmd || std::strlen(cmd) > static_cast<size_t>(kCommandLineMax))
    return NotRun(host::MakeFailure("the command line is longer than 123 bytes", E2BIG));
  const std::vector<std::string> words = SplitWords(cmd);
  if (words.empty()) return NotRun(host::MakeFailure("the command line is empty"));
  std::vector<std::string> argv;
  std::string refused;
  bool known = false;
  argv.push_back(LookUpProgram(words[0], refused, known));
  if (argv[0].empty()) {
    std::string what = "no program " + words[0] + " in MIRALOFT_PATH, the bundled archivers or PATH";
    if (!refused.empty()) what += " (the bundled archivers were not used: " + refused + ")";
    return NotRun(host::MakeFailure(what));
  }

  // A directory of a disk image has no host folder to run in.
  host::Fd folder;
  if (directory) {
    folder = OpenHostFolder(directory);
    if (!folder) return NotRun(host::MakeFailure(std::string("no host folder to run in: ") + directory, ENOTDIR));
  } else if (given < 0) {
    const std::string& own = PrivateFolder::CopyFolder().Path();
    folder = host::Fd(own.empty() ? -1 : ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return NotRun(host::SystemFailure("making the private folder to run in"));
  }

  ImageCopies copies;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string arg;
    if (host::Failure failure = HostArgument(words[i], resolved, copies, arg); failure.failed()) return NotRun(failure);
    argv.push_back(std::move(arg));
  }
  ReportFile report;
  if (environment.report) {
    if (host::Failure failure = report.Make(); failure.failed()) return NotRun(failure);
  }

  if (hook_before) hook_before();
  ProgramRun run = Run(argv, ChildEnvironment(environment, report), words[0], folder ? folder.get() : given, shown);
  if (run.status < 0 && known) {
    // Gone or changed since it was found: looked for again, as for the first run.
    known_program = KnownProgram{};
    return RunCommandAt(cmd, directory, given, shown, environment, resolved);
  }
  if (environment.report) run.report = report.Read();
  return run;
}

}  // namespace

ProgramRun RunCommand(const char* cmd, const char* directory, Output shown, const ProgramEnvironment& environment) {
  return RunCommandAt(cmd, directory, -1, shown, environment);
}

ProgramRun RunCommandIn(const char* cmd, int folder, Output shown, const ProgramEnvironment& environment,
                        ResolvedWord resolved) {
  if (folder < 0) return NotRun(host::MakeFailure("no host folder to run in", EBADF));
  return RunCommandAt(cmd, nullptr, folder, shown, environment, resolved);
}

int system(const char* cmd, const char* directory, Output shown) { return RunCommand(cmd, directory, shown).status; }

int system(const char* cmd, Output shown) {
  char current[64];
  getcurdir(0, current);
  const std::string here = std::string(1, static_cast<char>('A' + getdisk())) + ":\\" + current;
  return system(cmd, here.c_str(), shown);
}

}  // namespace dos
