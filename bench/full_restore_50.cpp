// The program's own cost per directory of a full restore: FullRestore of 50, 200 and
// 2500 directories (disks of 50 directories, all in one folder of the restore drive)
// with `true` as the archiver, against a shell script doing the same work: one mkdir of
// every folder first, then `true` run in each folder with the archive as argument, a
// process each as the program starts them. In paired runs; the difference of a pair
// over the count is the program's own cost per directory; its processor time (the
// archivers' not counted) is the same cost less the noise of a shared machine.
//
//   build/bench/bench_full_restore_50 [runs [count]]   (default 7 runs of each count;
//                                                     TMPDIR picks the file system)

#include <cstring>
#include <fstream>

#include "bench_support.h"
#include "console/keys.h"
#include "index/backup_index.h"
#include "restore/full_restore.h"
#include "common/directories.h"

namespace {

constexpr int kPerDisk = 50;

bool Measure(int directories, int runs) {
  bench::Drives drives("A=fixed B=floppy");
  const std::string a = drives.Folder('A'), b = drives.Folder('B');
  // `true` found first on MIRALOFT_PATH, as the shell finds it by its full path.
  const std::string tools = b + "/../TOOLS";
  std::filesystem::create_directories(tools);
  std::filesystem::create_symlink("/bin/true", tools + "/TRUE");
  setenv("MIRALOFT_PATH", tools.c_str(), 1);

  std::string folders, archives;
  for (int disk = 1; disk <= (directories + kPerDisk - 1) / kPerDisk; ++disk) {
    char index_name[24];
    std::snprintf(index_name, sizeof index_name, "/INDEX%03d.TXT", disk);
    std::ofstream index(b + index_name, std::ios::binary);
    index << "DISK " << disk << "\r\n";
    for (int i = (disk - 1) * kPerDisk + 1; i <= std::min(directories, disk * kPerDisk); ++i) {
      char line[64], archive[16];
      std::snprintf(archive, sizeof archive, "B%07d.ZIP", i);
      std::snprintf(line, sizeof line, "%04d%s C:\\DATA\\D%04d\r\n", i % 10000, archive, i);
      index << line;
      std::ofstream(b + "/" + archive) << "x";
      char folder[16];
      std::snprintf(folder, sizeof folder, "D%04d", i);
      folders += std::string(" ") + a + "/DATA/" + folder;
      archives += std::string(folder) + " " + b + "/" + archive + "\n";
    }
  }
  std::ofstream(b + "/../LIST") << archives;

  Options.Archiver = Custom;
  SetText(Options.CustomArchiver, kCustomArchiverMax, "TRUE");
  std::strcpy(Options.RestoreDrive, "A:\\");
  std::strcpy(Options.SourceDrives[0], "B:");
  Options.SourceDriveCount = 1;
  std::strcpy(Options.WorkDirectory, "A:\\");
  GoToDirectory("A:\\");
  static char name_pool[kIndexPoolSize], directory_pool[kIndexPoolSize];
  BackupIndexList.NamePool = name_pool;
  BackupIndexList.DirectoryPool = directory_pool;
  BackupIndexList.DiskCount = 0;
  bench::Console console;

  const std::string script = "mkdir -p" + folders + " && while read d f; do (cd " + a +
                             "/DATA/$d && exec /bin/true $f) || exit 1; done < " + b + "/../LIST";
  std::vector<double> restore, plain, own, cpu;
  char last[32];
  std::snprintf(last, sizeof last, "/DATA/D%04d", directories);
  auto run_restore = [&] {
    console.keys.PushKey(keys::kEscape);  // ESC when the disk after the last is asked for
    {
      bench::MutedStdout muted;
      const double cpu_start = bench::CpuSeconds();
      restore.push_back(bench::Seconds([] { FullRestore(); }));
      cpu.push_back((bench::CpuSeconds() - cpu_start) / directories);
    }
    const bool all = bench::Entries(a + "/DATA") == directories && std::filesystem::is_directory(a + last) &&
                     console.keys.KeysLeft() == 0;
    std::filesystem::remove_all(a + "/DATA");
    if (!all) std::fprintf(stderr, "the full restore did not restore everything\n");
    return all;
  };
  auto run_script = [&] {
    int status = 0;
    {
      bench::MutedStdout muted;
      plain.push_back(bench::Seconds([&] { status = bench::Shell(script); }));
    }
    const bool all = status == 0 && bench::Entries(a + "/DATA") == directories;
    std::filesystem::remove_all(a + "/DATA");
    if (!all) std::fprintf(stderr, "the shell script failed\n");
    return all;
  };
  // The sides take turns at going first.
  for (int r = 0; r < runs; ++r) {
    if (r % 2 && !run_script()) return false;
    if (!run_restore()) return false;
    if (r % 2 == 0 && !run_script()) return false;
    own.push_back((restore.back() - plain.back()) / directories);
  }
  unsetenv("MIRALOFT_PATH");
  std::printf("full restore of %d directories, archiver true, %d paired runs: median [min - max]\n", directories,
              runs);
  std::printf("  FullRestore       %s ms a directory\n", bench::Spread(restore, 1000.0 / directories, "%.3f").c_str());
  std::printf("  shell script      %s ms a directory\n", bench::Spread(plain, 1000.0 / directories, "%.3f").c_str());
  std::printf("  program's own     %s ms a directory (FullRestore - script)\n", bench::Spread(own, 1000, "%.3f").c_str());
  std::printf("  program's own CPU %s ms a directory (user + system, the archivers not counted)\n",
              bench::Spread(cpu, 1000, "%.3f").c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 7);
  for (const int n : {50, 200, 2500}) {
    if (argc > 2 && std::atoi(argv[2]) != n) continue;  // one count only
    if (!Measure(n, n == 2500 ? std::max(1, runs / 2) : runs)) return 1;
  }
  std::printf("peak RSS of the benchmark %ld KiB\n", bench::PeakRssKiB());
  return 0;
}
