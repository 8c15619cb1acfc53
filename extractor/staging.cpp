#include "staging.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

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
  if (!fd_.valid()) error_ = errno;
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
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return run;
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(pipe_fds[1], 1) < 0 || ::dup2(pipe_fds[1], 2) < 0 ||
        ::fchdir(folder_fd) != 0)
      ::_exit(127);
    ::setenv("LC_ALL", "C", 1);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    const char message[] = "cannot be run\n";
    (void)!::write(2, message, sizeof message - 1);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Enough to hold the error lines of any run; the rest is progress.
    if (run.output.size() < (1 << 20)) run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.started = !(run.status == 127 && run.output.find("cannot be run") != std::string::npos);
  return run;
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
