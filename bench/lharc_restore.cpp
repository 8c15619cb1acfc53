// A batch restore of an LHarc set against what it costs without the program: the set
// (build/mkdiskset, 50 directories a disk, each a stored LZH of two small files) of 200
// and 2,500 directories restored by `miraloft --unattended -H B: A:` (the bundled LHARC)
// against a shell loop that makes every folder first and then runs `lha xq` in each, in
// paired runs, the side going first taking turns: median and range of each and of their
// ratio. Then the program's own system calls per directory (strace -c of its main
// process, the archivers not counted) with the bundled LHARC and with `true`, when
// strace is there, and a batch run's fixed cost: one directory of a 1-byte archive,
// archiver `true`, against `mkdir` and `true`.
//
//   build/bench/bench_lharc_restore [runs [count]]   (default 7 runs; TMPDIR picks the
//                                                     file system)
#include <sys/wait.h>

#include <fstream>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path().string(); }

struct Set {
  std::string root, hd, state, config, tools;
  int count;
  std::string Drives() const { return "A=fixed:" + hd + ";B=floppy:" + root + "/set/DISK*"; }
};

bool MakeSet(Set& set, const std::string& root, int count) {
  set.root = root;
  set.count = count;
  set.hd = root + "/hd";
  set.state = root + "/state";
  set.config = root + "/config";
  set.tools = root + "/tools";
  for (const std::string& f : {set.hd, set.state, set.config, set.tools, root + "/src"}) fs::create_directories(f);
  std::ofstream(root + "/src/A.TXT") << "hello\n";
  std::ofstream(root + "/src/B.TXT") << "world\n";
  fs::create_symlink("/bin/true", set.tools + "/TRUE");
  std::ofstream d(root + "/set.txt");
  for (int i = 0; i < count; ++i) {
    if (i % 50 == 0) d << "disk " << i / 50 + 1 << "\n";
    char line[96];
    std::snprintf(line, sizeof line, "dir C:\\DATA\\D%04d lzh %s/src\n", i, root.c_str());
    d << line;
  }
  d.close();
  std::ofstream folders(root + "/folders"), list(root + "/list");
  for (int i = 0; i < count; ++i) {
    char folder[16], line[160];
    std::snprintf(folder, sizeof folder, "D%04d", i);
    std::snprintf(line, sizeof line, "%s %s/set/DISK%03d/B%07d.LZH\n", folder, root.c_str(), i / 50 + 1, i + 1);
    folders << folder << "\n";
    list << line;
  }
  return bench::Shell(BuildDir() + "/mkdiskset " + root + "/set " + root + "/set.txt >/dev/null") == 0;
}

std::string Environment(const Set& set) {
  return "env MIRALOFT_DRIVES=\"" + set.Drives() + "\" XDG_STATE_HOME=" + set.state + " XDG_CONFIG_HOME=" + set.config +
         " MIRALOFT_PATH=" + set.tools + " ";
}

// The program's run, its output to /dev/null; wrapper goes in front (strace).
bool RunProgram(const Set& set, const std::string& archiver, const std::string& wrapper = "") {
  fs::remove_all(set.hd);
  fs::create_directories(set.hd);
  return bench::Shell(Environment(set) + wrapper + BuildDir() + "/miraloft --unattended " + archiver +
                      " B: A: >/dev/null 2>&1") == 0;
}

// The folders and archives in the loop's list, one pair a line, written with the set.
bool RunLoop(const Set& set) {
  fs::remove_all(set.hd);
  const std::string script = "mkdir -p " + set.hd + "/DATA && cd " + set.hd + "/DATA && xargs mkdir < " + set.root +
                             "/folders && while read d f; do (cd $d && exec lha xq $f) || exit 1; done < " + set.root +
                             "/list";
  return bench::Shell(script) == 0;
}

// Calls of the program's main process in a run, from strace -c; -1 without strace.
long SystemCalls(const Set& set, const std::string& archiver) {
  const std::string out = set.root + "/strace.txt";
  if (!RunProgram(set, archiver, "strace -c -o " + out + " ")) return -1;
  std::ifstream in(out);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find("total") != std::string::npos) last = line;
  long seconds_unused = 0, calls = -1;
  char pct[32], secs[32];
  if (std::sscanf(last.c_str(), "%31s %31s %ld %ld", pct, secs, &seconds_unused, &calls) != 4) return -1;
  return calls;
}

bool Measure(int count, int runs) {
  bench::Drives scratch("A=fixed");
  Set set;
  if (!MakeSet(set, scratch.Folder('A'), count)) {
    std::fprintf(stderr, "mkdiskset failed\n");
    return false;
  }
  std::vector<double> program, loop, ratio;
  for (int r = 0; r < runs; ++r) {
    double p = 0, l = 0;
    bool ok = true;
    auto side_program = [&] { p = bench::Seconds([&] { ok = ok && RunProgram(set, "-H"); }); };
    auto side_loop = [&] { l = bench::Seconds([&] { ok = ok && RunLoop(set); }); };
    if (r % 2) {
      side_loop();
      side_program();
    } else {
      side_program();
      side_loop();
    }
    if (!ok) {
      std::fprintf(stderr, "a run failed\n");
      return false;
    }
    program.push_back(p);
    loop.push_back(l);
    ratio.push_back(p / l);
  }
  std::printf("LHarc set of %d directories, %d paired runs: median [min - max]\n", count, runs);
  std::printf("  miraloft --unattended -H   %s s\n", bench::Spread(program, 1, "%.3f").c_str());
  std::printf("  lha loop, folders first    %s s\n", bench::Spread(loop, 1, "%.3f").c_str());
  std::printf("  ratio                      %s\n", bench::Spread(ratio, 1, "%.2f").c_str());
  if (bench::Shell("command -v strace >/dev/null") == 0) {
    for (const char* archiver : {"-H", "-ATRUE"}) {
      const long calls = SystemCalls(set, archiver);
      std::printf("  system calls a directory (%s, main process)  %.1f\n", archiver,
                  calls < 0 ? -1.0 : static_cast<double>(calls) / count);
    }
  }
  return true;
}

// One directory of a 1-byte archive, archiver true, against mkdir and true.
bool FixedCost(int runs) {
  bench::Drives scratch("A=fixed");
  Set set;
  const std::string root = scratch.Folder('A');
  set.root = root;
  set.count = 1;
  set.hd = root + "/hd";
  set.state = root + "/state";
  set.config = root + "/config";
  set.tools = root + "/tools";
  for (const std::string& f : {set.hd, set.state, set.config, set.tools, root + "/set/DISK001"})
    fs::create_directories(f);
  fs::create_symlink("/bin/true", set.tools + "/TRUE");
  std::ofstream(root + "/set/DISK001/B0000001.LZH") << "x";
  std::ofstream(root + "/set/DISK001/INDEX001.TXT") << "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D0001\r\n";
  std::vector<double> program, plain;
  for (int r = 0; r < runs; ++r) {
    bool ok = true;
    const double p = bench::Seconds([&] { ok = RunProgram(set, "-ATRUE"); });
    const double l = bench::Seconds([&] {
      ok = ok && bench::Shell("rm -rf " + set.hd + "/DATA && mkdir -p " + set.hd + "/DATA/D0001 && cd " + set.hd +
                              "/DATA/D0001 && /bin/true") == 0;
    });
    if (!ok) return false;
    program.push_back(p);
    plain.push_back(l);
  }
  std::printf("a batch run's fixed cost (one 1-byte archive, archiver true), %d runs\n", runs);
  std::printf("  miraloft --unattended      %s ms\n", bench::Spread(program, 1000, "%.1f").c_str());
  std::printf("  mkdir + true               %s ms\n", bench::Spread(plain, 1000, "%.1f").c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 7);
  for (const int n : {200, 2500}) {
    if (argc > 2 && std::atoi(argv[2]) != n) continue;
    if (!Measure(n, n == 2500 ? std::max(1, runs / 2) : runs)) return 1;
  }
  return FixedCost(runs) ? 0 : 1;
}
