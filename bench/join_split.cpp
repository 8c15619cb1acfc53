// Joining a split archive from a source drive into the work directory with
// JoinSplitArchive, against `cat` of the same parts into a file in the same folder, in
// paired runs: 8 parts of 32 MiB, and 999 parts of 64 KiB from one disk folder. Prints
// the median and range of each side and of the ratio of each pair.
//
//   build/bench/bench_join_split [runs]      (default 7; TMPDIR picks the file system)

#include <cstring>
#include <fstream>

#include "bench_support.h"
#include "common/directories.h"
#include "restore/directory_restore.h"

namespace {

// Writes parts of size bytes as J0000001.001, ... on B: and returns the cat command
// joining them into A:\CAT.LZH.
std::string WriteParts(const bench::Drives& drives, int parts, size_t size) {
  std::vector<char> data(size);
  uint32_t x = 12345;
  std::string cat = "cat";
  for (int p = 1; p <= parts; ++p) {
    for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    char name[24];
    std::snprintf(name, sizeof name, "J0000001.%03d", p);
    std::ofstream(drives.Folder('B') + "/" + name, std::ios::binary).write(data.data(), data.size());
    cat += " " + drives.Folder('B') + "/" + name;
  }
  return cat + " > " + drives.Folder('A') + "/CAT.LZH";
}

bool Measure(int parts, size_t size, int runs) {
  bench::Drives drives("A=fixed B=floppy");
  const std::string cat = WriteParts(drives, parts, size);
  std::strcpy(Options.SourceDrives[0], "B:");
  Options.SourceDriveCount = 1;
  std::strcpy(Options.WorkDirectory, "A:\\");
  GoToDirectory("A:\\");
  bench::Console console;

  std::vector<double> join, plain, ratio;
  auto run_join = [&] {
    if (parts < kPartNumberMax) console.keys.PushKey('N');  // no further part
    char name[kArchivePathSize] = "J0000001.LZH";
    int joined = -1;
    host::Failure failure;
    join.push_back(bench::Seconds([&] { joined = JoinSplitArchive(name, failure); }));
    std::filesystem::remove(drives.Folder('A') + "/J0000001.LZH");
    if (joined == parts) return true;
    std::fprintf(stderr, "join failed (%d)\n", joined);
    return false;
  };
  auto run_cat = [&] {
    plain.push_back(bench::Seconds([&] { bench::Shell(cat); }));
    std::filesystem::remove(drives.Folder('A') + "/CAT.LZH");
  };
  // The sides take turns at going first, so that neither always meets the other's
  // writeback.
  for (int r = 0; r < runs; ++r) {
    if (r % 2) run_cat();
    if (!run_join()) return false;
    if (r % 2 == 0) run_cat();
    ratio.push_back(join.back() / plain.back());
  }
  const double mib = static_cast<double>(parts * size) / (1 << 20);
  std::printf("join of %d parts of %zu KiB (%.0f MiB), %d paired runs: median [min - max]\n", parts, size >> 10, mib,
              runs);
  std::printf("  JoinSplitArchive  %s ms\n", bench::Spread(join, 1000, "%.1f").c_str());
  std::printf("  cat               %s ms\n", bench::Spread(plain, 1000, "%.1f").c_str());
  std::printf("  ratio join / cat  %s\n", bench::Spread(ratio, 1, "%.2f").c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 7);
  if (!Measure(8, 32u << 20, runs) || !Measure(kPartNumberMax, 64u << 10, runs)) return 1;
  std::printf("peak RSS of the benchmark %ld KiB (a part's data buffer of 32 MiB included)\n", bench::PeakRssKiB());
  return 0;
}
