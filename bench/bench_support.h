// What the restore benchmarks share: a drive map in a temporary folder, a headless
// console with scripted keys, timing and medians, and standard output muted while the
// program's archivers write to it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/conio.h"
#include "support/console_headless.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "options/options.h"
#include "ui/window_stack.h"

namespace bench {

namespace fs = std::filesystem;

// A temporary folder under $TMPDIR (or /tmp) with one folder per drive of layout
// ("A=fixed B=floppy"), installed as the drive map; removed at the end.
class Drives {
 public:
  explicit Drives(const std::string& layout) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/miraloft-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = tmpl;
    host::DriveEntry map[host::kDriveLetters];
    std::istringstream in(layout);
    for (std::string item; in >> item;) {
      const char letter = item[0];
      const bool fixed = item.substr(2) == "fixed";
      map[letter - 'A'] = {fixed ? host::DriveKind::kFixed : host::DriveKind::kFloppy, Folder(letter)};
      fs::create_directories(Folder(letter));
    }
    fs::create_directories(root_ + "/Z");
    host::InstallDriveMap(map, root_ + "/Z");
    DriveTypeList = pc98::DriveTypeList();
  }
  ~Drives() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Folder(char letter) const { return root_ + "/" + letter; }

 private:
  std::string root_;
};

// The headless console, keys pushed by each run.
class Console {
 public:
  Console() {
    conio::SetBackend(&keys);
    InitWindowStack();
  }
  ~Console() { conio::SetBackend(nullptr); }
  host::HeadlessConsole keys;
};

// Standard output to /dev/null while it lives (the archivers' and the headings' text).
class MutedStdout {
 public:
  MutedStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~MutedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

// <chrono> cannot be included here: its micro sign has no code page 932 form.
inline double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's own processor time (user and system, its children not counted).
inline double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

inline double Seconds(const std::function<void()>& body) {
  const double start = Now();
  body();
  return Now() - start;
}

// Number of entries in a folder; -1 when it cannot be listed.
inline int Entries(const std::string& folder) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return ec ? -1 : n;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "median [min – max]" of v, each value scaled.
inline std::string Spread(const std::vector<double>& v, double scale, const char* format) {
  char buf[96];
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const std::string f = std::string(format) + " [" + format + " - " + format + "]";
  std::snprintf(buf, sizeof buf, f.c_str(), Median(v) * scale, *lo * scale, *hi * scale);
  return buf;
}

inline long PeakRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The folder of the bundled adapters, beside the benchmark's build folder.
inline std::string AdapterFolder() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path().string() + "/adapters";
}

inline int Shell(const std::string& script) {
  const std::string command = "bash -c '" + script + "'";
  return std::system(command.c_str());
}

inline int Runs(int argc, char** argv, int fallback) {
  return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

}  // namespace bench
