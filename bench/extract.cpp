// The extractor (build/adapters/LHARC, PKUNZIP) against the host's tools on the same
// archives, in paired runs (the order alternating), each into a fresh folder: lhasa's
// lha for LZH (as `lha xfq1`, quiet and overwriting), plain unzip for ZIP. Archives:
// the fixture archives (MIRALOFT_FIXTURES, else ../shared/fixtures beside the source;
// left out when absent), a stored LZH of one 64 MiB file, a stored LZH of 100 members,
// and a ZIP of 100 members and of one 64 MiB file made by Debian's zip. Prints, per
// archive, the medians of each side, the median and range of the time ratio
// (extractor / host tool), and the medians of each side's peak memory. Archives under
// 1 MiB get ten times the runs.
//
//   build/bench/bench_extract [runs] [--test]   (default 11; TMPDIR picks the file system)
//
// With --test the same archives are tested, nothing written: the extractor's t against
// `lha tq` and `unzip -tqq`.

#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>

#include "bench_support.h"
#include "common/lzh_writer.h"

namespace {

struct Sample {
  double seconds = 0;
  long rss_kib = 0;
  int status = -1;
};

// Runs argv in cwd with its output to /dev/null; the time and the child's peak memory.
Sample Run(const std::vector<std::string>& argv, const std::string& cwd) {
  Sample s;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const double start = bench::Now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  ::wait4(pid, &wstatus, 0, &usage);
  s.seconds = bench::Now() - start;
  s.rss_kib = usage.ru_maxrss;
  s.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return s;
}

struct Case {
  std::string label;
  std::string archive;
  std::vector<std::string> ours;    // without the archive
  std::vector<std::string> theirs;  // without the archive
};

std::vector<std::string> With(std::vector<std::string> argv, const std::string& archive) {
  argv.push_back(archive);
  return argv;
}

// Archives under this size take a few milliseconds, the start of a process most of it:
// they get ten times the runs, to tell apart differences of a few per cent.
constexpr uintmax_t kSmallArchive = 1 << 20;

bool Measure(const Case& c, int runs, const std::string& scratch) {
  std::vector<double> ours, theirs, ratio, ours_rss, theirs_rss;
  if (std::filesystem::file_size(c.archive) < kSmallArchive) runs *= 10;
  for (int r = 0; r < runs; ++r) {
    Sample pair[2];
    for (int k = 0; k < 2; ++k) {
      // Alternate which side runs first, so neither always meets a warm cache.
      const int side = (r + k) % 2;
      const std::string out = scratch + "/out";
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
      pair[side] = Run(With(side == 0 ? c.ours : c.theirs, c.archive), out);
      if (pair[side].status != 0) {
        std::fprintf(stderr, "%s: %s failed with status %d\n", c.label.c_str(), side == 0 ? "extractor" : "host tool",
                     pair[side].status);
        return false;
      }
    }
    ours.push_back(pair[0].seconds);
    theirs.push_back(pair[1].seconds);
    ratio.push_back(pair[0].seconds / pair[1].seconds);
    ours_rss.push_back(static_cast<double>(pair[0].rss_kib));
    theirs_rss.push_back(static_cast<double>(pair[1].rss_kib));
  }
  std::printf("%-28s %9.2f ms %9.2f ms   %5.2f [%4.2f, %4.2f]   %7.0f KiB %7.0f KiB\n", c.label.c_str(),
              bench::Median(ours) * 1e3, bench::Median(theirs) * 1e3, bench::Median(ratio),
              *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
              bench::Median(ours_rss), bench::Median(theirs_rss));
  return true;
}

std::string Noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Runs(argc, argv, 11);
  const bool test = argc > 2 && std::string(argv[2]) == "--test";
  bench::Drives scratch_drive("A=fixed");
  const std::string scratch = scratch_drive.Folder('A');
  const std::string archivers = bench::AdapterFolder();
  const std::vector<std::string> lharc = {archivers + "/LHARC", test ? "t" : "x"};
  const std::vector<std::string> lha =
      test ? std::vector<std::string>{"lha", "tq"} : std::vector<std::string>{"lha", "xfq1"};
  const std::vector<std::string> pkunzip = {archivers + "/PKUNZIP", test ? "-t" : "-x"};
  const std::vector<std::string> unzip =
      test ? std::vector<std::string>{"unzip", "-tqq"} : std::vector<std::string>{"unzip", "-qq", "-o"};

  std::vector<Case> cases;
  const char* env = std::getenv("MIRALOFT_FIXTURES");
  const std::filesystem::path fixtures =
      std::filesystem::path(env && *env ? env : MIRALOFT_DEFAULT_FIXTURES) / "archives";
  if (std::filesystem::is_directory(fixtures)) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : std::filesystem::directory_iterator(fixtures)) {
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      cases.push_back({f.parent_path().filename().string() + "/" + f.filename().string(), f.string(), lharc, lha});
    }
  } else {
    std::printf("(no fixture archives at %s: left out)\n", fixtures.c_str());
  }

  const std::string big_lzh = scratch + "/BIG.LZH";
  if (!WriteFile(big_lzh, tools::LzhArchive({{.name = "BIG.DAT", .data = Noise(64 << 20, 1)}}))) return 1;
  cases.push_back({"stored LZH, 64 MiB", big_lzh, lharc, lha});

  std::vector<tools::LzhMember> many;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SUB%d\\FILE%03d.TXT", i % 5, i);
    many.push_back({.name = name, .data = Noise(4096 + static_cast<size_t>(i) * 37, static_cast<uint32_t>(i))});
  }
  const std::string many_lzh = scratch + "/MANY.LZH";
  if (!WriteFile(many_lzh, tools::LzhArchive(many))) return 1;
  cases.push_back({"stored LZH, 100 members", many_lzh, lharc, lha});

  // ZIPs of the same contents by Debian's zip (deflated).
  const std::string src = scratch + "/src";
  for (const tools::LzhMember& m : many) {
    std::string name = m.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!WriteFile(src + "/many/" + name, m.data)) return 1;
  }
  if (!WriteFile(src + "/big/BIG.DAT", Noise(64 << 20, 1))) return 1;
  if (bench::Shell("cd " + src + "/many && zip -q -r -D " + scratch + "/MANY.ZIP . && cd " + src +
                   "/big && zip -q -D " + scratch + "/BIG.ZIP BIG.DAT") != 0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  std::filesystem::remove_all(src);
  cases.push_back({"ZIP, 100 members", scratch + "/MANY.ZIP", pkunzip, unzip});
  cases.push_back({"ZIP, 64 MiB", scratch + "/BIG.ZIP", pkunzip, unzip});

  std::printf("%d paired runs (%d for archives under 1 MiB); extractor vs host tool (%s)\n", runs, runs * 10,
              test ? "t against lha tq, -t against unzip -tqq" : "lha xfq1, unzip -qq -o");
  std::printf("%-28s %12s %12s   %-20s %11s %11s\n", "archive", "extractor", "host tool", "ratio median [range]",
              "extr. RSS", "host RSS");
  for (const Case& c : cases) {
    if (!Measure(c, runs, scratch)) return 1;
  }
  return 0;
}
