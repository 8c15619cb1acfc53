// Joining an archive split into 8 parts of 32 MiB (256 MiB) from a source drive into
// the work directory with JoinSplitArchive, against `cat` of the same parts into a
// file in the same folder. Prints the medians of several runs and their ratio.
//
//   build/bench/bench_join_split [runs]      (default 5; TMPDIR picks the file system)

#include <cstring>
#include <fstream>

#include "bench_support.h"
#include "restore/directory_restore.h"
#include "common/directories.h"

int main(int argc, char** argv) {
  constexpr int kParts = 8;
  constexpr size_t kPartSize = 32u << 20;
  const int runs = bench::Runs(argc, argv, 5);

  bench::Drives drives("A=fixed B=floppy");
  std::vector<char> data(kPartSize);
  uint32_t x = 12345;
  std::string cat = "cat";
  for (int p = 1; p <= kParts; ++p) {
    for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    char name[16];
    std::snprintf(name, sizeof name, "J0000001.%03d", p);
    std::ofstream(drives.Folder('B') + "/" + name, std::ios::binary).write(data.data(), data.size());
    cat += " " + drives.Folder('B') + "/" + name;
  }
  cat += " > " + drives.Folder('A') + "/CAT.LZH";

  std::strcpy(Options.SourceDrives[0], "B:");
  Options.SourceDriveCount = 1;
  std::strcpy(Options.WorkDirectory, "A:\\");
  GoToDirectory("A:\\");
  bench::Console console;

  std::vector<double> join, plain;
  for (int r = 0; r < runs; ++r) {
    console.keys.PushKey('N');  // no part 9
    char name[kArchivePathSize] = "J0000001.LZH";
    int joined = -1;
    join.push_back(bench::Seconds([&] { joined = JoinSplitArchive(name); }));
    if (joined != kParts) {
      std::fprintf(stderr, "join failed (%d)\n", joined);
      return 1;
    }
    std::filesystem::remove(drives.Folder('A') + "/J0000001.LZH");
    plain.push_back(bench::Seconds([&] { bench::Shell(cat); }));
    std::filesystem::remove(drives.Folder('A') + "/CAT.LZH");
  }
  const double j = bench::Median(join), c = bench::Median(plain);
  std::printf("join of %d parts, %zu MiB, median of %d runs\n", kParts, kParts * kPartSize >> 20, runs);
  std::printf("  JoinSplitArchive  %.3f s  (%.0f MiB/s)\n", j, (kParts * kPartSize >> 20) / j);
  std::printf("  cat               %.3f s  (%.0f MiB/s)\n", c, (kParts * kPartSize >> 20) / c);
  std::printf("  ratio join / cat  %.2f\n", j / c);
  std::printf("  peak RSS of the benchmark %ld KiB (the parts' data buffer of 32 MiB included)\n",
              bench::PeakRssKiB());
  return 0;
}
