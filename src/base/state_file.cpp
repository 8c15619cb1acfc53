#include "base/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/fd.h"

namespace host {

std::string StateFolder() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/miraloft";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/state/miraloft";
  return {};
}

namespace {

// Makes folder and its missing parents.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool AppendStateFile(const char* name, std::string_view text, std::string& path) {
  const std::string folder = StateFolder();
  path = folder.empty() ? std::string() : folder + "/" + name;
  if (folder.empty() || !MakeFolders(folder)) return false;
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return false;
  const bool written = WriteAll(fd.get(), text) == 0;
  return ::close(fd.release()) == 0 && written;
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace host
