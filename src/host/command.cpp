#include "host/command.h"

#include <fcntl.h>
#include <sys/stat.h>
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

#include "host/ascii.h"
#include "host/dos_path.h"
#include "host/dos_state.h"
#include "host/sjis.h"

#ifndef MIRALOFT_ADAPTER_DIR
#define MIRALOFT_ADAPTER_DIR ""
#endif

namespace dos {

namespace {

void (*hook_before)() = nullptr;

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

std::vector<std::string> SplitFolders(const char* list) {
  std::vector<std::string> folders;
  std::string_view rest(list ? list : "");
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string_view f = rest.substr(0, colon);
    if (!f.empty()) folders.emplace_back(f);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

// The bundled adapters: beside the binary, else where the build put them.
std::string AdapterFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    std::string exe(buf, static_cast<size_t>(n));
    const std::string beside = exe.substr(0, exe.rfind('/')) + "/adapters";
    struct stat sb;
    if (::stat(beside.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) return beside;
  }
  return MIRALOFT_ADAPTER_DIR;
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
    if (ResolvePath(c.c_str(), r) && r.exists && ProgramStem(r.dos).size() != r.dos.size() &&
        IsExecutableFile(r.host))
      return r.host;
  }
  return {};
}

std::string LocateProgram(const std::string& word) {
  if (HasDriveLetter(word.c_str()) || word.find('\\') != std::string::npos) return LocateDosProgram(word);
  std::string utf8 = sjis::ToUtf8(word);
  if (utf8.find('/') != std::string::npos) return {};
  const std::string stem = ProgramStem(utf8);
  std::vector<std::string> folders = SplitFolders(std::getenv("MIRALOFT_PATH"));
  folders.push_back(AdapterFolder());
  for (std::string& f : SplitFolders(std::getenv("PATH"))) folders.push_back(std::move(f));
  for (const std::string& folder : folders) {
    if (std::string found = FindInFolder(folder, stem); !found.empty()) return found;
  }
  return {};
}

// A word that is a DOS path with a drive letter becomes its host path; others UTF-8.
std::string HostArgument(const std::string& word) {
  ResolvedPath r;
  if (HasDriveLetter(word.c_str()) && host::Drive((word[0] & ~0x20) - 'A').kind != host::DriveKind::kNone &&
      ResolvePath(word.c_str(), r))
    return r.host;
  return sjis::ToUtf8(word);
}

// Runs argv in folder (a descriptor, closed on exec); the exit status, or -1 when it
// could not be started. A pipe closed on exec tells the parent whether the exec itself
// succeeded.
int Run(const std::vector<std::string>& argv, int folder) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return -1;
  }
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE}) std::signal(sig, SIG_DFL);
    int err = 0;
    if (::fchdir(folder) != 0) {
      err = errno;
    } else {
      ::execv(args[0], args.data());
      err = errno;
    }
    (void)!::write(pipefd[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int err = 0;
  ssize_t got;
  do {
    got = ::read(pipefd[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(pipefd[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;  // a Ctrl-C reaches the program's handler too
  }
  if (got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

void SetProgramHook(void (*before)()) { hook_before = before; }

int system(const char* cmd, const char* directory) {
  if (!cmd || std::strlen(cmd) > static_cast<size_t>(kCommandLineMax)) return -1;
  const std::vector<std::string> words = SplitWords(cmd);
  if (words.empty()) return -1;
  std::vector<std::string> argv;
  argv.push_back(LocateProgram(words[0]));
  if (argv[0].empty()) return -1;
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(HostArgument(words[i]));

  host::WalkedPath cwd;
  if (!host::WalkPath(directory, cwd) || !cwd.path.exists) return -1;
  const host::Fd folder(host::OpenWalked(cwd, O_PATH | O_DIRECTORY));
  if (!folder) return -1;

  if (hook_before) hook_before();
  return Run(argv, folder.get());
}

int system(const char* cmd) {
  const int drive = host::State().current;
  const std::string here = std::string(1, static_cast<char>('A' + drive)) + ":\\" + host::State().curdir[drive];
  return system(cmd, here.c_str());
}

}  // namespace dos
