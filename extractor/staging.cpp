#include "staging.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "archive_file.h"
#include "names.h"

namespace extractor {

StagingFolder::StagingFolder() {
  char name[] = ".miraloft-staging-XXXXXX";
  if (::mkdtemp(name) == nullptr) {
    error_ = errno;
    return;
  }
  name_ = name;
  fd_ = Fd(::open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd_) error_ = errno;
}

StagingFolder::~StagingFolder() {
  fd_ = Fd();
  if (!name_.empty()) {
    std::error_code ignored;
    // remove_all removes symbolic links themselves, never what they point to.
    std::filesystem::remove_all(name_, ignored);
  }
}

ToolRun RunTool(std::span<const std::string> argv, int folder_fd) {
  ToolRun run;
  std::vector<char*> args;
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
  const pid_t pid = ::fork();
  if (pid < 0) {
    run.error = errno;
    for (const int fd : {pipe_fds[0], pipe_fds[1], exec_fds[0], exec_fds[1]}) ::close(fd);
    return run;
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(pipe_fds[1], 1) < 0 || ::dup2(pipe_fds[1], 2) < 0 ||
        (folder_fd >= 0 && ::fchdir(folder_fd) != 0))
      ::_exit(127);
    ::setenv("LC_ALL", "C", 1);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    const int error = errno;
    (void)!::write(exec_fds[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ::close(exec_fds[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Enough to hold the error lines of any run; the rest is progress.
    if (run.output.size() < (1 << 20)) run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int error = 0;
  ssize_t n;
  while ((n = ::read(exec_fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(exec_fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.started = n != static_cast<ssize_t>(sizeof error);
  if (!run.started) run.error = error;
  return run;
}

Result StagedCopy::InStagingFolder(const char* name) {
  staging_ = std::make_unique<StagingFolder>();
  if (!staging_->valid()) return WriteFailed(where_, staging_->error());
  copy_ = Fd(::openat(staging_->fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!copy_) return WriteFailed(where_, errno);
  path_ = name;
  return {};
}

Result StagedCopy::InMemory() {
  where_ = "the copy in memory";
  // Not closed on exec: the decoder opens it as /dev/fd/N.
  copy_ = Fd(::memfd_create("miraloft-staged-copy", 0));
  if (!copy_) return WriteFailed(where_, errno);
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
  for (off_t from = static_cast<off_t>(offset); done < length;) {
    const ssize_t n = ::copy_file_range(fd, &from, copy_.get(), nullptr, length - done, 0);
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
    size_ += static_cast<uint64_t>(n);
  }
  std::string data;
  while (done < length) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, 1 << 20));
    if (!ReadAt(fd, data, chunk, offset + done)) return cut_short;
    if (Result r = Write(data); !r.ok()) return r;
    done += chunk;
  }
  return {};
}

ToolRun StagedCopy::Run(std::span<const char* const> words) const {
  std::vector<std::string> argv(words.begin(), words.end());
  argv.push_back(path_);
  return RunTool(argv, folder_fd());
}

namespace {

// Tabs and runs of blanks (column padding) as one blank.
std::string OneLine(std::string_view line) {
  std::string text;
  for (const char c : line) {
    const bool blank = c == '\t' || c == ' ';
    if (!blank || text.empty() || text.back() != ' ') text += blank ? ' ' : c;
  }
  return HostText(text);
}

}  // namespace

std::string StagedName(size_t n) {
  char name[24];
  std::snprintf(name, sizeof name, "F%07zu", n);
  return name;
}

std::string ErrorLine(const std::string& output, std::span<const char* const> clues) {
  std::vector<std::string_view> lines;
  std::string_view rest(output);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const std::string_view line : lines) {
    for (const char* clue : clues) {
      if (line.find(clue) != std::string_view::npos) return OneLine(line);
    }
  }
  return lines.empty() ? std::string() : OneLine(lines.back());
}

}  // namespace extractor
