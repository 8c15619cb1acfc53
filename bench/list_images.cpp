// miraloft --list over a set of 100 floppy images (.hdm, a directory and a ZIP each)
// in one glob drive, against the same reading done by mtools: for every image its root
// directory listed (mdir) and its index file read (mtype). Paired runs, in alternating
// order; prints the median and range of each side per disk, and of the ratio
// (--list / mtools).
//
//   build/bench/bench_list_images [runs]   (default 7; TMPDIR picks the file system)

#include <sys/wait.h>

#include <fstream>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDisks = 100;

bool WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 7);
  bench::Drives scratch("A=fixed");
  const std::string d = scratch.Folder('A');
  const std::string build = fs::canonical("/proc/self/exe").parent_path().parent_path().string();

  std::string description;
  for (int n = 1; n <= kDisks; ++n) {
    const std::string folder = d + "/src/D" + std::to_string(n);
    if (!WriteFile(folder + "/MEMO.TXT", "disk " + std::to_string(n) + "\r\n")) return 1;
    description += "disk " + std::to_string(n) + "\ndir C:\\D" + std::to_string(n) + " zip " + folder + "\n";
  }
  if (!WriteFile(d + "/set.txt", description)) return 1;
  if (bench::Shell(build + "/mkdiskset --images=hdm " + d + "/set " + d + "/set.txt >/dev/null") != 0) {
    std::fprintf(stderr, "mkdiskset failed\n");
    return 1;
  }
  const std::string ours = "cd " + d + " && MIRALOFT_DRIVES=\"A=fixed:" + d + "/hd;B=floppy:" + d +
                           "/set/DISK*\" XDG_CONFIG_HOME=" + d + "/config " + build +
                           "/miraloft --list B: >/dev/null </dev/null";
  const std::string theirs = "cd " + d + "/set && for i in DISK*.hdm; do n=${i#DISK}; n=${n%.hdm}; mdir -i $i :: " +
                             ">/dev/null && mtype -i $i ::INDEX$n.TXT >/dev/null || exit 1; done";
  std::vector<double> a, b, ratio;
  for (int r = 0; r < runs; ++r) {
    double t[2] = {};
    for (int k = 0; k < 2; ++k) {
      const int side = (r + k) % 2;
      const double start = bench::Now();
      if (bench::Shell(side == 0 ? ours : theirs) != 0) {
        std::fprintf(stderr, "%s failed\n", side == 0 ? "miraloft --list" : "mtools");
        return 1;
      }
      t[side] = bench::Now() - start;
    }
    a.push_back(t[0] / kDisks);
    b.push_back(t[1] / kDisks);
    ratio.push_back(t[0] / t[1]);
  }
  std::printf("%d paired runs over %d images; time per disk\n", runs, kDisks);
  std::printf("miraloft --list   %s ms\n", bench::Spread(a, 1e3, "%.3f").c_str());
  std::printf("mdir + mtype      %s ms\n", bench::Spread(b, 1e3, "%.3f").c_str());
  std::printf("ratio             %s\n", bench::Spread(ratio, 1, "%.3f").c_str());
  return 0;
}
