// The DOS path resolver and the services over it: a path of any bytes (after a
// directory to change to, and an operation) on a drive whose folder holds links that
// stay inside it, links that lead out of it, a dangling link, hidden and Shift-JIS
// names. Nothing is resolved, opened or made outside the drive's folder, and a resolved
// path resolves again to the same host path.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "dos/dos_path.h"
#include "dos/drive_map.h"
#include "support/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

std::string Real(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// Every entry below folder, as paths relative to it.
std::set<std::string> Tree(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().string());
  return names;
}

// The host files this process has open.
std::set<std::string> OpenFiles() {
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(e.path().c_str(), buf, sizeof buf - 1);
    if (n > 0) files.insert(std::string(buf, static_cast<size_t>(n)));
  }
  return files;
}

void MakeDrives(const fuzzing::Sandbox& sb) {
  const std::string a = sb.Folder('A');
  fs::create_directories(a + "/DIR/SUB");
  fs::create_directories(a + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88");
  fuzzing::WriteHostFile(a + "/DIR/FILE.TXT", "file");
  fuzzing::WriteHostFile(a + "/mixed.Txt", "mixed");
  fuzzing::WriteHostFile(a + "/.HIDDEN", "hidden");
  fuzzing::WriteHostFile(sb.Folder('B') + "/FILE.TXT", "b");
  fuzzing::WriteHostFile(sb.outside() + "/SECRET.TXT", "secret");
  fs::create_directories(sb.outside() + "/DIR");
  fs::create_directory_symlink("DIR", a + "/IN");
  fs::create_directory_symlink("../outside", a + "/OUT");
  fs::create_directory_symlink(sb.outside(), a + "/ABS");
  fs::create_symlink("../outside/SECRET.TXT", a + "/SECRET.TXT");
  fs::create_symlink("../outside/NEW.TXT", a + "/DANGLE.TXT");
  fs::create_directory_symlink("../..", a + "/DIR/UP");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Sandbox& sb = fuzzing::FreshStart();
  MakeDrives(sb);
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The operation, a directory to change to first, then the path; the parts end at
  // zero bytes.
  const int op = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 5;
  std::string rest = input.empty() ? std::string() : input.substr(1);
  const size_t cut = rest.find('\0');
  const std::string dir = cut == std::string::npos ? std::string() : rest.substr(0, cut);
  std::string path = cut == std::string::npos ? rest : rest.substr(cut + 1);
  path = path.substr(0, path.find('\0'));

  const std::set<std::string> outside = Tree(sb.outside());
  const std::string roots[] = {Real(sb.Folder('A')), Real(sb.Folder('B')), Real(sb.Folder('Z'))};
  const auto in_a_drive = [&](const std::string& host) {
    for (const std::string& root : roots)
      if (Inside(host, root)) return true;
    return false;
  };
  if (!dir.empty()) dos::chdir(dir.c_str());

  dos::ResolvedPath r;
  if (dos::ResolvePath(path.c_str(), r)) {
    const std::string root = Real(host::Drive(r.drive).folder);
    const std::string real = r.exists ? Real(r.host) : Real(fs::path(r.host).parent_path().string());
    if (!root.empty() && (real.empty() || !Inside(real, root))) fuzzing::Fail("resolved outside the drive", path);
    if (r.dos.size() < 3 || r.dos[1] != ':' || r.dos[2] != '\\') fuzzing::Fail("not a full DOS path", r.dos);
    dos::ResolvedPath again;
    if (!dos::ResolvePath(r.dos.c_str(), again) || again.host != r.host || again.exists != r.exists)
      fuzzing::Fail("the DOS form resolves otherwise", r.dos);
  }

  const std::set<std::string> before = OpenFiles();
  dos::File* f = nullptr;
  switch (op) {
    case 1: f = dos::fopen(path.c_str(), "rb"); break;
    case 2: f = dos::fopen(path.c_str(), "ab"); break;
    case 3: dos::mkdir(path.c_str()); break;
    case 4: dos::ReplaceFile(path.c_str(), "wb", [](dos::File* nf) { return dos::fputs("x", nf) != EOF; }); break;
    default: break;
  }
  if (f) {
    for (const std::string& file : OpenFiles())
      if (!before.contains(file) && !in_a_drive(Real(file))) fuzzing::Fail("opened outside the drives", path);
    dos::fclose(f);
  }
  if (Tree(sb.outside()) != outside) fuzzing::Fail("something changed outside the drives", path);
  return 0;
}
