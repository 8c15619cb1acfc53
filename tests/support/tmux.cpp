#include "tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testsupport {

namespace {

// Runs argv with standard input from /dev/null; its standard output and exit status.
std::string Spawn(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int wstatus = 0;
  if (rc == 0) waitpid(pid, &wstatus, 0);
  if (status) *status = rc != 0 ? -1 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

}  // namespace

Tmux::Tmux() {
  char pattern[] = "/tmp/miraloft-tmux-XXXXXX";
  if (mkdtemp(pattern)) dir_ = pattern;
  socket_ = dir_ + "/socket";
  std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n"
                                        "set -g remain-on-exit on\n"
                                        "set -g default-terminal tmux-256color\n";
}

Tmux::~Tmux() {
  if (started_) Run({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool Tmux::Available() {
  int status = 0;
  Spawn({"tmux", "-V"}, &status);
  return status == 0;
}

std::string Tmux::Run(const std::vector<std::string>& args, int* status) {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, status);
}

bool Tmux::Start(const std::vector<std::string>& command, int width, int height) {
  std::vector<std::string> args = {"new-session", "-d", "-s", "main",
                                   "-x", std::to_string(width), "-y", std::to_string(height),
                                   "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8"};
  args.insert(args.end(), command.begin(), command.end());
  int status = -1;
  Run(args, &status);
  started_ = status == 0;
  return started_;
}

void Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

void Tmux::SendText(std::string_view utf8) {
  Run({"send-keys", "-t", "main", "-l", std::string(utf8)});
}

void Tmux::Resize(int width, int height) {
  Run({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string Tmux::Capture(bool attributes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
  if (attributes) args.push_back("-e");
  return Run(args);
}

std::vector<std::string> Tmux::Lines(bool attributes) {
  std::vector<std::string> lines;
  const std::string text = Capture(attributes);
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool Tmux::WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms) {
  // <chrono> cannot be used here: its literals do not fit the code page 932 strings.
  const auto now_ms = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (done(Capture())) return true;
    if (now_ms() >= deadline) return false;
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool Tmux::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                 timeout_ms);
}

int DisplayWidth(std::string_view utf8) {
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const locale_t old = uselocale(utf8_locale);
  int width = 0;
  std::mbstate_t state{};
  const char* p = utf8.data();
  size_t left = utf8.size();
  while (left > 0) {
    wchar_t wc;
    const size_t n = std::mbrtowc(&wc, p, left, &state);
    if (n == 0 || n > left) break;
    const int w = wcwidth(wc);
    width += w > 0 ? w : 0;
    p += n;
    left -= n;
  }
  uselocale(old);
  return width;
}

}  // namespace testsupport
