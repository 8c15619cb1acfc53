// Peak memory of a batch restore from floppy images against the same set from folders:
// a set of 50 disks filled as a backup fills them (build/mkdiskset; two directories a
// disk, each a stored LZH of a 250 KB file, and on every other disk an LZH of 1.4 MB
// split onto the next one, a part of 700 KB on each) written once as folders and once
// as .hdm images, each restored by
// `miraloft --unattended -H B: A:` (the bundled LHARC) with the whole set in one drive.
// The peak is the child's ru_maxrss (wait4: the program and the largest of the archivers
// it ran), in paired runs, the side going first taking turns: median and range of each
// and of their ratio (images / folders).
//
//   build/bench/bench_image_memory [runs]   (default 7 runs; TMPDIR picks the file system)
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDisks = 50;

std::string BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path().string(); }

void WriteNoise(const std::string& path, size_t bytes, uint32_t seed) {
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < bytes; ++i) out.put(static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24));
}

constexpr int kPerDisk = 2;
constexpr size_t kSmall = 250000, kBig = 1400000;
constexpr int kDirectories = kDisks * kPerDisk + kDisks / 2;

// The set's description: disk N holds two directories; on odd disks an archive split in
// two (a little over half, for the archive's headers) follows them, its second part on
// disk N + 1.
bool MakeSets(const std::string& root) {
  for (const char* f : {"/small", "/big", "/hd", "/state", "/config"}) fs::create_directories(root + f);
  WriteNoise(root + "/small/DATA.BIN", kSmall, 1);
  WriteNoise(root + "/big/DATA.BIN", kBig, 2);
  std::ofstream d(root + "/set.txt");
  for (int disk = 1, n = 0; disk <= kDisks; ++disk) {
    d << "disk " << disk << "\n";
    for (int i = 0; i < kPerDisk; ++i) d << "dir C:\\DATA\\D" << ++n << " lzh " << root << "/small\n";
    if (disk % 2 == 1 && disk < kDisks)
      d << "dir C:\\BIG\\D" << ++n << " lzh " << root << "/big split=" << kBig / 2 + 1024 << "\n";
  }
  d.close();
  const std::string tool = BuildDir() + "/mkdiskset ";
  return bench::Shell(tool + root + "/folders " + root + "/set.txt >/dev/null") == 0 &&
         bench::Shell(tool + "--images=hdm " + root + "/images " + root + "/set.txt >/dev/null") == 0;
}

// One restore of the set at glob; the child's peak RSS in KiB, or -1 when it failed.
long PeakOfRestore(const std::string& root, const std::string& glob) {
  fs::remove_all(root + "/hd");
  fs::create_directories(root + "/hd");
  const std::string drives = "A=fixed:" + root + "/hd;B=floppy:" + glob;
  const std::string program = BuildDir() + "/miraloft";
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv("MIRALOFT_DRIVES", drives.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::execl(program.c_str(), program.c_str(), "--unattended", "-H", "B:", "A:", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // Every directory restored: the last small one and the last split one (the archiver
  // writes the name in lower case).
  const auto size_of = [](const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
  };
  if (size_of(root + "/hd/DATA/D" + std::to_string(kDirectories) + "/data.bin") != kSmall ||
      size_of(root + "/hd/BIG/D" + std::to_string(kDirectories - kPerDisk) + "/data.bin") != kBig)
    return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 7);
  bench::Drives scratch("A=fixed");
  const std::string root = scratch.Folder('A');
  if (!MakeSets(root)) {
    std::fprintf(stderr, "mkdiskset failed\n");
    return 1;
  }
  std::vector<double> folders, images, ratio;
  for (int r = 0; r < runs; ++r) {
    long f = 0, i = 0;
    if (r % 2) {
      i = PeakOfRestore(root, root + "/images/DISK*");
      f = PeakOfRestore(root, root + "/folders/DISK*");
    } else {
      f = PeakOfRestore(root, root + "/folders/DISK*");
      i = PeakOfRestore(root, root + "/images/DISK*");
    }
    if (f < 0 || i < 0) {
      std::fprintf(stderr, "a restore failed\n");
      return 1;
    }
    folders.push_back(static_cast<double>(f));
    images.push_back(static_cast<double>(i));
    ratio.push_back(static_cast<double>(i) / static_cast<double>(f));
  }
  std::printf("peak memory of a batch restore of %d disks (%d directories), %d paired runs: median [min - max]\n",
              kDisks, kDirectories, runs);
  std::printf("  from folders        %s MB\n", bench::Spread(folders, 1.0 / 1024, "%.1f").c_str());
  std::printf("  from .hdm images    %s MB\n", bench::Spread(images, 1.0 / 1024, "%.1f").c_str());
  std::printf("  ratio images / folders  %s\n", bench::Spread(ratio, 1, "%.2f").c_str());
  return 0;
}
