// A full restore of one disk of 50 small directories (a ZIP of three files each) with
// FullRestore and the bundled PKUNZIP adapter, against a shell loop that makes each
// directory and runs the same adapter in it. Prints the medians and their ratio.
//
//   build/bench/bench_full_restore_50 [runs]   (default 7; TMPDIR picks the file system)

#include <cstring>
#include <fstream>

#include "bench_support.h"
#include "index/backup_index.h"
#include "restore/full_restore.h"
#include "common/directories.h"

int main(int argc, char** argv) {
  constexpr int kDirectories = 50;
  const int runs = bench::Runs(argc, argv, 7);

  bench::Drives drives("A=fixed B=floppy");
  const std::string a = drives.Folder('A'), b = drives.Folder('B');
  const std::string source = b + "/../SRC";
  std::filesystem::create_directories(source);
  for (const char* name : {"README.TXT", "DATA.DAT", "MEMO.DOC"}) {
    std::ofstream out(source + "/" + name, std::ios::binary);
    for (int i = 0; i < 200; ++i) out << name << " line " << i << "\r\n";
  }
  if (bench::Shell("cd " + source + " && zip -q -D ../ONE.ZIP *") != 0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  std::ofstream index(b + "/INDEX001.TXT", std::ios::binary);
  index << "DISK 001\r\n";
  for (int i = 1; i <= kDirectories; ++i) {
    char line[64], archive[16];
    std::snprintf(archive, sizeof archive, "B00000%02d.ZIP", i);
    std::snprintf(line, sizeof line, "%04d%s C:\\DATA\\D%02d\r\n", i, archive, i);
    index << line;
    std::filesystem::copy_file(b + "/../ONE.ZIP", b + "/" + archive);
  }
  index.close();

  Options.Archiver = PKUNZIP;
  std::strcpy(Options.RestoreDrive, "A:\\");
  std::strcpy(Options.SourceDrives[0], "B:");
  Options.SourceDriveCount = 1;
  std::strcpy(Options.WorkDirectory, "A:\\");
  GoToDirectory("A:\\");
  static char name_pool[kIndexPoolSize], directory_pool[kIndexPoolSize];
  BackupIndexList.NamePool = name_pool;
  BackupIndexList.DirectoryPool = directory_pool;
  bench::Console console;

  const std::string loop = "for i in $(seq -w 1 " + std::to_string(kDirectories) + "); do mkdir -p " + a +
                           "/DATA/D$i && (cd " + a + "/DATA/D$i && " + bench::AdapterFolder() + "/PKUNZIP -x " + b +
                           "/B00000$i.ZIP) || exit 1; done";
  std::vector<double> restore, plain;
  for (int r = 0; r < runs; ++r) {
    console.keys.PushKey(27);  // ESC when disk 2 is asked for
    {
      bench::MutedStdout muted;
      restore.push_back(bench::Seconds([] { FullRestore(); }));
    }
    if (bench::Entries(a + "/DATA/D50") != 3 || console.keys.KeysLeft() != 0) {
      std::fprintf(stderr, "the full restore did not restore everything\n");
      return 1;
    }
    std::filesystem::remove_all(a + "/DATA");
    int status = 0;
    {
      bench::MutedStdout muted;
      plain.push_back(bench::Seconds([&] { status = bench::Shell(loop); }));
    }
    if (status != 0 || bench::Entries(a + "/DATA/D50") != 3) {
      std::fprintf(stderr, "the shell loop failed\n");
      return 1;
    }
    std::filesystem::remove_all(a + "/DATA");
  }
  const double f = bench::Median(restore), l = bench::Median(plain);
  std::printf("full restore of %d directories, median of %d runs\n", kDirectories, runs);
  std::printf("  FullRestore       %.3f s  (%.1f ms a directory)\n", f, f * 1000 / kDirectories);
  std::printf("  shell loop        %.3f s  (%.1f ms a directory)\n", l, l * 1000 / kDirectories);
  std::printf("  ratio restore / loop  %.2f\n", f / l);
  std::printf("  peak RSS of the benchmark %ld KiB\n", bench::PeakRssKiB());
  return 0;
}
