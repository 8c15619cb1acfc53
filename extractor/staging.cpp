/*
 * Gives an outside decoder its own copy of the archive, runs it there and searches what it
 * printed. A StagedCopy is first placed in a StagingFolder or in memory, then filled through Write
 * and CopyFrom, and last passed by Run to RunTool, which forks the decoder and collects its output
 * and status. ErrorLine and ToolSays then pick the telling lines out of that output. The staging
 * folder goes when the StagedCopy that owns it does, so what the decoder left there has to be
 * taken out before.
 */
#include "staging.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "archive_file.h"
#include "names.h"

namespace extractor {

namespace {

// Six letters or digits a neighbour cannot guess.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned counter = 0;
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++ * 40503u;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  // The array's size counts its closing NUL, hence the - 1: 62 letters and digits, so that a byte
  // of 61 gives '9' and 62 starts again at 'a'.
  for (const unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

StagingFolder::StagingFolder(int target_fd) : target_fd_(target_fd) {
  std::string name;
  // Only a name already taken is worth another try; after 101 of them the last EEXIST is reported
  // like any other error.
  for (int attempt = 0;; ++attempt) {
    name = StagingName(RandomSuffix());
    if (::mkdirat(target_fd, name.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 100) {
      error_ = errno;
      return;
    }
  }
  // Another folder (or nothing, a link, a file) put in its place between mkdirat and
  // openat, by someone who can rename entries in the target, is not used, nor removed.
  Fd fd(::openat(target_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    error_ = errno;
    replaced_ = error_ == ENOENT || error_ == ELOOP || error_ == ENOTDIR;
    return;
  }
  struct stat sb;
  // Asked of the open descriptor, not of the name, so the answers hold for the very folder that
  // will be used. A mode of 0750 has the bits 050 under the mask and is turned down.
  if (::fstat(fd.get(), &sb) != 0 || sb.st_uid != ::geteuid() || (sb.st_mode & 077) != 0 ||
      !FolderEntries(fd.get()).empty()) {
    replaced_ = true;
    return;
  }
  // A folder can inherit the set-group-ID bit from its parent (02700), or lose an owner's bit to
  // the umask (0500); both pass the check above and are set to 0700 here.
  if ((sb.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    error_ = errno;
    ::unlinkat(target_fd, name.c_str(), AT_REMOVEDIR);
    return;
  }
  // The members are filled only now: valid() and the destructor go by fd_, so after each early
  // return above there is nothing for the destructor to remove.
  name_ = std::move(name);
  fd_ = std::move(fd);
  kept_ = std::make_unique<KeptStaging>(target_fd, name_, fd_.get());
}

StagingFolder::~StagingFolder() {
  if (!fd_) return;
  RemoveContents(fd_.get());
  // Dropped while fd_ is still open, since it was given that descriptor's number, which a later
  // open could be handed again.
  kept_.reset();
  struct stat ours, there;
  // Device and inode must both match before the name is removed, so a folder that has since taken
  // the name stays.
  if (::fstat(fd_.get(), &ours) == 0 && ::fstatat(target_fd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
    ::unlinkat(target_fd_, name_.c_str(), AT_REMOVEDIR);
}

ToolRun RunTool(std::span<const std::string> argv, int folder_fd) {
  ToolRun run;
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which outlive the exec; execvp needs the null
  // pointer at the end.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The output, and the errno of an exec that failed (closed by one that did not).
  int pipe_fds[2], exec_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.error = errno;
    return run;
  }
  if (::pipe2(exec_fds, O_CLOEXEC) != 0) {
    run.error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return run;
  }
  // The signals that remove what a run leaves wait until the decoder is known to them:
  // one arriving between fork and KeepDecoder would leave it running.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, s);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  const pid_t pid = ::fork();
  if (pid < 0) {
    run.error = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    for (const int fd : {pipe_fds[0], pipe_fds[1], exec_fds[0], exec_fds[1]}) ::close(fd);
    return run;
  }
  if (pid == 0) {
    // dup2 leaves close-on-exec off on the new descriptors, so 0, 1 and 2 stay open in the decoder
    // while the pipes' own ends close at the exec.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(pipe_fds[1], 1) < 0 || ::dup2(pipe_fds[1], 2) < 0 ||
        (folder_fd >= 0 && ::fchdir(folder_fd) != 0))
      ::_exit(127);
    ::setenv("LC_ALL", "C", 1);
    // The parent's handlers are not the decoder's.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction now {};
      // A signal ignored when the run began, as under nohup, stays ignored in the decoder too.
      if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) ::signal(s, SIG_DFL);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::execvp(args[0], args.data());
    const int error = errno;
    (void)!::write(exec_fds[1], &error, sizeof error);
    ::_exit(127);
  }
  KeepDecoder(pid);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(pipe_fds[1]);
  ::close(exec_fds[1]);
  char buf[4096];
  // Ends when the last writing end is closed, which is why the parent has closed its own. Output
  // past the limit is still read and dropped: a decoder facing a full pipe would block.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Enough to hold the error lines of any run; the rest is progress.
    if (run.output.size() < (1 << 20)) run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int error = 0;
  // Zero bytes when the exec succeeded and closed the pipe, a whole int when it failed and the
  // child sent its errno.
  ssize_t n;
  while ((n = ::read(exec_fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(exec_fds[0]);
  // Waited for without reaping first, so that its PID is not anyone's else while a
  // signal could still end it.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ForgetDecoder();
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.started = n != static_cast<ssize_t>(sizeof error);
  if (!run.started) run.error = error;
  return run;
}

Result StagedCopy::InStagingFolder(int target_fd, const char* name, size_t members) {
  staging_ = std::make_unique<StagingFolder>(target_fd);
  if (staging_->replaced()) return Fail(kRefused, "the staging folder was replaced by another while it was made");
  if (!staging_->valid()) return WriteFailed(where_, staging_->error());
  // Announced before the copy is created, so that a signal arriving in between already finds it
  // listed.
  staging_->Holds(name, members);
  copy_ = Fd(::openat(staging_->fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!copy_) return WriteFailed(where_, errno);
  // The bare name is enough, because Run starts the decoder inside this folder.
  path_ = name;
  return {};
}

Result StagedCopy::InMemory() {
  where_ = "the copy in memory";
  // Not closed on exec: the decoder opens it as /dev/fd/N.
  copy_ = Fd(::memfd_create("miraloft-staged-copy", 0));
  if (!copy_) return WriteFailed(where_, errno);
  // The child inherits the descriptor under the same number, so 7 here is /dev/fd/7 there.
  path_ = "/dev/fd/" + std::to_string(copy_.get());
  return {};
}

Result StagedCopy::Write(std::string_view bytes) {
  if (const int error = WriteAll(copy_.get(), bytes); error != 0) return WriteFailed(where_, error);
  size_ += bytes.size();
  return {};
}

Result StagedCopy::CopyFrom(int fd, uint64_t offset, uint64_t length, const Result& cut_short) {
  // In the kernel where it can (no copy through here), else through a buffer.
  uint64_t done = 0;
  // The call advances from by itself, while the copy is written at its own file position, so a
  // later Write carries on right behind.
  for (off_t from = static_cast<off_t>(offset); done < length;) {
    const ssize_t n = ::copy_file_range(fd, &from, copy_.get(), nullptr, length - done, 0);
    // Neither an error nor the archive's end is judged here: the loop below takes over at offset +
    // done and decides.
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
    size_ += static_cast<uint64_t>(n);
  }
  std::string data;
  while (done < length) {
    // At most 1 MiB at a time: 2.5 MiB left go as 1, 1 and 0.5.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, 1 << 20));
    if (!ReadAt(fd, data, chunk, offset + done)) return cut_short;
    if (Result r = Write(data); !r.ok()) return r;
    done += chunk;
  }
  return {};
}

// In memory folder_fd() is -1, and the decoder stays in the current folder.
ToolRun StagedCopy::Run(std::span<const char* const> words) const {
  std::vector<std::string> argv(words.begin(), words.end());
  argv.push_back(path_);
  return RunTool(argv, folder_fd());
}

namespace {

// Tabs and runs of blanks (column padding) as one blank.
std::string OneLine(std::string_view line) {
  // A blank is dropped only after another one, so "a", a tab, two blanks and "b" become "a b"; a
  // leading run still leaves one blank, which ToolSays trims.
  std::string text;
  for (const char c : line) {
    const bool blank = c == '\t' || c == ' ';
    if (!blank || text.empty() || text.back() != ' ') text += blank ? ' ' : c;
  }
  return HostText(text);
}

}  // namespace

std::string StagedName(size_t n) {
  // Seven digits are a minimum: 1 gives F0000001, 10000000 gives F10000000. The largest 64-bit
  // number has 20 digits and still fits.
  char name[24];
  std::snprintf(name, sizeof name, "F%07zu", n);
  return name;
}

std::string ErrorLine(const std::string& output, std::span<const char* const> clues) {
  std::vector<std::string_view> lines;
  std::string_view rest(output);
  while (!rest.empty()) {
    // A carriage return ends a line too, so progress text rewritten in place is split up; the
    // empty piece inside "\r\n" is skipped.
    const size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // The order of the output decides, not that of the clues: the earliest line with any of them
  // wins.
  for (const std::string_view line : lines) {
    for (const char* clue : clues) {
      if (line.find(clue) != std::string_view::npos) return OneLine(line);
    }
  }
  return lines.empty() ? std::string() : OneLine(lines.back());
}

// From "testing: F0000001   bad CRC 12" it sets said to "bad CRC 12" and said_ok to false. When no
// line names the member, both are left as they were.
bool ToolSays(const std::string& output, const std::string& staged, std::string& said, bool& said_ok) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::string_view rest(output);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    // "testing: F0000001", "inflating: F0000001": the word before the name.
    if (const size_t colon = line.find(": "); colon != std::string_view::npos && colon < line.find(' ')) {
      // Only a colon ahead of the first blank marks such a word: in "F0000001 bad: x" the blank
      // comes first, and the line stays whole.
      line.remove_prefix(colon + 1);
      while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    }
    // The name has to end at a blank or at the line's end, or F1000000 would also match the line
    // of F10000000.
    if (line.substr(0, staged.size()) != staged || (line.size() > staged.size() && !blank(line[staged.size()])))
      continue;
    line.remove_prefix(staged.size());
    said = OneLine(line);
    while (!said.empty() && said.front() == ' ') said.erase(0, 1);
    while (!said.empty() && said.back() == ' ') said.pop_back();
    // A bare "inflating: F0000001" leaves nothing after the name and counts as ok.
    said_ok = said.empty() || said == "ok" || said == "OK";
    return true;
  }
  return false;
}

}  // namespace extractor
