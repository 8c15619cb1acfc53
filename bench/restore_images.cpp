// A full restore of one three-disk set held whole in drive B: by a glob, with the
// disks as folders, as raw floppy images (.hdm) and in each other container (.fdi, .d88,
// .imd, .nfd of revisions 0 and 1, .fdd, .dim) of the same files: 40 small directories
// (a ZIP of three files each) and one ZIP split over all three disks. Paired runs, in
// alternating order; prints the median and range of each side and of the ratios raw
// images / folders and container / raw images.
//
//   build/bench/bench_restore_images [runs]   (default 9; TMPDIR picks the file system)

#include <cstring>
#include <fstream>
#include <span>
#include <utility>

#include "bench_support.h"
#include "common/directories.h"
#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "index/backup_index.h"
#include "restore/full_restore.h"

namespace {

// Makes two ZIPs, lays them out as disk folders, packs each folder's files into FAT12 sectors and
// wraps those same sectors in each container, so that the two sides of a ratio differ only in how
// the files are stored. The restores then run inside this process through FullRestore, which takes
// its settings from globals filled before the first run. Each run points drive B: at one set, is
// timed, checked and has its restored directories removed, so the next starts from the same state.
constexpr int kDisks = 3;
// The sum, 40, fixes two other numbers: kSplit must be the next one, 41, and the check after a
// restore looks for D40.
constexpr int kPerDisk[kDisks] = {20, 10, 10};
constexpr int kSplit = 41;  // the archive number of the split ZIP
constexpr long kPartSize = 250000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Called before each restore, as B: changes from set to set. The drive types are fetched again
// only once the new map is in place.
void Install(const std::string& root, const std::string& b) {
  host::DriveEntry map[host::kDriveLetters];
  map[0] = {host::DriveKind::kFixed, root + "/A"};
  map[1] = {host::DriveKind::kFloppy, b};
  host::InstallDriveMap(map, root + "/Z");
  DriveTypeList = pc98::DriveTypeList();
  GoToDirectory("A:\\");
}

// The format must take exactly two doubles, the least and the greatest; v must not be empty.
std::string Range(const std::vector<double>& v, double scale, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, *std::min_element(v.begin(), v.end()) * scale,
                *std::max_element(v.begin(), v.end()) * scale);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 9);
  bench::Drives drives("A=fixed");
  // The sources and sets go beside A, not in it, because the check after a restore counts what
  // drive A: holds.
  const std::string root = drives.Folder('A') + "/..";
  const std::string a = drives.Folder('A');
  for (const char* f : {"/SRC/SMALL", "/SRC/BIG", "/F", "/I"}) std::filesystem::create_directories(root + f);
  for (const char* name : {"README.TXT", "DATA.DAT", "MEMO.DOC"}) {
    std::ofstream out(root + "/SRC/SMALL/" + name, std::ios::binary);
    for (int i = 0; i < 200; ++i) out << name << " line " << i << "\r\n";
  }
  {
    std::ofstream out(root + "/SRC/BIG/NOISE.BIN", std::ios::binary);
    uint32_t x = 7;
    // A fixed seed gives the same bytes each time, and noise hardly compresses: the ZIP stays near
    // 600000 bytes and so needs three parts.
    for (int i = 0; i < 600000; ++i) out.put(static_cast<char>((x = x * 1664525u + 1013904223u) >> 24));
  }
  if (bench::Shell("cd " + root + "/SRC/SMALL && zip -q -D ../SMALL.ZIP * && cd ../BIG && zip -q -D ../BIG.ZIP *") !=
      0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  const std::string small = ReadAll(root + "/SRC/SMALL.ZIP");
  const std::string big = ReadAll(root + "/SRC/BIG.ZIP");
  // More than 500000 bytes leaves something for the third part; at most 750000 leaves nothing over
  // after it.
  if (big.size() <= 2 * kPartSize || big.size() > 3 * kPartSize) {
    std::fprintf(stderr, "the split ZIP is not of three parts\n");
    return 1;
  }

  // The disks as folders: each with its index file, its ZIPs and one part of the split;
  // then as images of each container.
  struct Container {
    // Names the folder of the images; the extension could not, as both nfd revisions share it.
    const char* name;
    const char* extension;
    // Null means that the bare sectors are already the image.
    std::vector<uint8_t> (*write)(std::span<const uint8_t>, const tools::DiskGeometry&);
  };
  const Container containers[] = {
      {"hdm", "hdm", nullptr},         {"fdi", "fdi", tools::FdiImage},    {"d88", "d88", tools::D88Image},
      {"imd", "imd", tools::ImdImage}, {"nfd0", "nfd", tools::NfdR0Image}, {"nfd1", "nfd", tools::NfdR1Image},
      {"fdd", "fdd", tools::FddImage}, {"dim", "dim", tools::DimImage},
  };
  // Runs on across the disks (1-20, 21-30, 31-40), while the entry number n starts again at 1 on
  // each.
  int archive = 1;
  for (int disk = 0; disk < kDisks; ++disk) {
    char folder[16], index_name[16], line[64], name[16];
    std::snprintf(folder, sizeof folder, "/F/DISK%03d", disk + 1);
    const std::string f = root + folder;
    std::filesystem::create_directories(f);
    std::snprintf(index_name, sizeof index_name, "INDEX%03d.TXT", disk + 1);
    std::string index = std::string("DISK 00") + static_cast<char>('1' + disk) + "\r\n";
    int n = 1;
    for (int i = 0; i < kPerDisk[disk]; ++i, ++archive) {
      std::snprintf(name, sizeof name, "B%07d.ZIP", archive);
      WriteAll(f + "/" + name, small);
      // The first line of disk 2, for example, is 0001B0000021.ZIP C:\DATA\D21.
      std::snprintf(line, sizeof line, "%04d%s C:\\DATA\\D%02d\r\n", n++, name, archive);
      index += line;
    }
    // Only the first disk's index lists the split archive, as entry 0021 and with the extension
    // .ZIP, though its parts are stored as .001 to .003.
    if (disk == 0) {
      std::snprintf(line, sizeof line, "%04dB%07d.ZIP C:\\BIG\r\n", n++, kSplit);
      index += line;
    }
    std::snprintf(name, sizeof name, "B%07d.%03d", kSplit, disk + 1);
    // substr stops at the end of the string, so the last part is simply what remains after 500000
    // bytes.
    WriteAll(f + "/" + name, big.substr(static_cast<size_t>(disk * kPartSize), kPartSize));
    WriteAll(f + "/" + index_name, index);

    // The same files as an image.
    std::vector<tools::FatFile> files;
    // Has to follow the writing of the index file, which belongs in the image too.
    for (const auto& e : std::filesystem::directory_iterator(f))
      files.push_back({e.path().filename().string(), ReadAll(e.path().string())});
    std::vector<uint8_t> sectors;
    std::string error;
    if (!tools::WriteFat12(tools::kPc98TwoHd, files, sectors, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const Container& c : containers) {
      const std::vector<uint8_t> image = c.write ? c.write(sectors, tools::kPc98TwoHd) : sectors;
      const std::string folder_of_kind = root + "/I/" + c.name;
      std::filesystem::create_directories(folder_of_kind);
      WriteAll(folder_of_kind + "/DISK00" + std::to_string(disk + 1) + "." + c.extension,
               std::string(image.begin(), image.end()));
    }
  }

  Options.Archiver = PKUNZIP;
  std::strcpy(Options.RestoreDrive, "A:\\");
  std::strcpy(Options.SourceDrives[0], "B:");
  Options.SourceDriveCount = 1;
  std::strcpy(Options.WorkDirectory, "A:\\");
  // Static, since BackupIndexList refers to these buffers through all the restores.
  static char name_pool[kIndexPoolSize], directory_pool[kIndexPoolSize];
  BackupIndexList.NamePool = name_pool;
  BackupIndexList.DirectoryPool = directory_pool;
  bench::Console console;

  const auto restore = [&](const std::string& set) {
    Install(root, set);  // the whole set in view: the restore asks for nothing
    double seconds;
    {
      // Muted only inside this block, so that the results and error messages still appear.
      bench::MutedStdout muted;
      seconds = bench::Seconds([] { FullRestore(); });
    }
    // D40 comes from the last disk, and the full size of NOISE.BIN needs all three parts. Two
    // entries in A: mean that nothing but DATA and BIG was left there.
    const bool whole = bench::Entries(a + "/DATA/D40") == 3 && bench::Entries(a + "/BIG") == 1 &&
                       std::filesystem::file_size(a + "/BIG/NOISE.BIN") == 600000 && console.keys.KeysLeft() == 0 &&
                       bench::Entries(a) == 2;
    std::filesystem::remove_all(a + "/DATA");
    std::filesystem::remove_all(a + "/BIG");
    if (!whole) {
      std::fprintf(stderr, "the restore from %s did not restore everything\n", set.c_str());
      std::exit(1);
    }
    return seconds;
  };
  // One pair of restores, in alternating order: the seconds of each side.
  const auto pair = [&](int r, const std::string& one, const std::string& other) {
    double x, y;
    // Even runs start with one, odd runs with other; x still belongs to one and y to other.
    if (r % 2 == 0) {
      x = restore(one);
      y = restore(other);
    } else {
      y = restore(other);
      x = restore(one);
    }
    return std::pair{x, y};
  };
  std::printf(
      "full restore of a three-disk set in one drive (41 directories, one split over all disks),\n"
      "median of %d paired runs [range]\n",
      runs);
  {
    std::vector<double> folders, images, ratios;
    for (int r = 0; r < runs; ++r) {
      const auto [f, i] = pair(r, root + "/F/DISK*", root + "/I/hdm/DISK*");
      folders.push_back(f);
      images.push_back(i);
      // Taken within each pair, whose runs follow one another, so a slow drift of the machine
      // weighs less than in a ratio of medians.
      ratios.push_back(i / f);
    }
    std::printf("  from folders      %.3f s  %s\n", bench::Median(folders),
                Range(folders, 1, "[%.3f .. %.3f]").c_str());
    std::printf("  from raw images   %.3f s  %s\n", bench::Median(images), Range(images, 1, "[%.3f .. %.3f]").c_str());
    std::printf("  ratio raw images / folders  %.3f  %s\n", bench::Median(ratios),
                Range(ratios, 1, "[%.3f .. %.3f]").c_str());
  }
  for (const Container& c : containers) {
    // Raw images are the baseline here and were set against folders above.
    if (!c.write) continue;
    std::vector<double> raw, kind, ratios;
    for (int r = 0; r < runs; ++r) {
      // The raw side is timed anew for each container, so that both sides of a ratio come from the
      // same stretch of time.
      const auto [k, h] = pair(r, root + "/I/" + c.name + "/DISK*", root + "/I/hdm/DISK*");
      kind.push_back(k);
      raw.push_back(h);
      ratios.push_back(k / h);
    }
    std::printf("  %-5s %.3f s against raw %.3f s  ratio %.3f  %s\n", c.name, bench::Median(kind), bench::Median(raw),
                bench::Median(ratios), Range(ratios, 1, "[%.3f .. %.3f]").c_str());
  }
  std::printf("  peak RSS of the benchmark %ld KiB\n", bench::PeakRssKiB());
  return 0;
}
