#include "base/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/fd.h"
#include "base/ownership.h"

namespace host {

std::string StateFolder() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/miraloft";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/state/miraloft";
  return {};
}

namespace {

// The state file last appended to, held open for the next line: a restore writes one
// line a directory. It is taken again only while its path still names it (the same
// file, not a link in its place); otherwise, the folder or the file removed or
// replaced meanwhile, it is opened anew, with the folder made and looked at again.
struct HeldStateFile {
  std::string path;
  Fd fd;
  dev_t dev = 0;
  ino_t ino = 0;

  bool StillThere() const {
    struct stat sb;
    return fd && ::lstat(path.c_str(), &sb) == 0 && sb.st_dev == dev && sb.st_ino == ino;
  }
};
HeldStateFile held;

// Opens the file name in folder for appending, making the folder when missing, after
// the checks AppendStateFile names.
Failure OpenStateFile(const std::string& folder, const char* name, Fd& out, struct stat& sb) {
  if (const int error = MakeFolders(folder, 0700); error != 0) return MakeFailure("making its folder", error);
  // The folder as it stands (O_PATH: a symbolic link is itself looked at), then the file
  // in it: neither can be swapped between the look and the write.
  const Fd dir(::open(folder.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!dir || ::fstat(dir.get(), &sb) != 0) return SystemFailure("opening its folder");
  if (std::string why = WhyNotTrusted(sb, S_IFDIR, Owners::kUser); !why.empty())
    return MakeFailure("its folder " + why);
  // Non-blocking: a FIFO in its place fails at once (ENXIO) rather than wait for a reader.
  Fd fd(::openat(dir.get(), name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd && errno == ELOOP) return MakeFailure("it is a symbolic link");
  if (!fd && errno == ENXIO) return MakeFailure("it is no regular file");
  if (!fd || ::fstat(fd.get(), &sb) != 0) return SystemFailure("opening it");
  if (std::string why = WhyNotOwned(sb, S_IFREG, Owners::kUser); !why.empty()) return MakeFailure("it " + why);
  out = std::move(fd);
  return {};
}

}  // namespace

Failure AppendStateFile(const char* name, std::string_view text, std::string& path) {
  const std::string folder = StateFolder();
  path = folder.empty() ? std::string() : folder + "/" + name;
  if (folder.empty())
    return MakeFailure("there is no state folder: neither XDG_STATE_HOME nor HOME is an absolute path");
  if (held.path != path || !held.StillThere()) {
    held = HeldStateFile{};
    Fd fd;
    struct stat sb;
    if (Failure failure = OpenStateFile(folder, name, fd, sb); failure.failed()) return failure;
    held = HeldStateFile{path, std::move(fd), sb.st_dev, sb.st_ino};
  }
  if (const int error = WriteAll(held.fd.get(), text); error != 0) {
    held = HeldStateFile{};
    return MakeFailure("writing it", error);
  }
  return {};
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
