// What a run leaves when it is interrupted or raced: a signal mid-way leaves no
// temporary file, staging folder or decoder behind and ends the extractor by that
// signal; what a killed run left, the next removes; and a neighbour swapping folders
// in the target while it extracts never makes it write outside.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using extractortest::EntriesBelow;
using extractortest::kArchivers;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;

// The entry of folder whose name starts with prefix, or an empty path.
fs::path EntryStarting(const fs::path& folder, const std::string& prefix) {
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
  }
  return {};
}

// Starts archiver x archive in target, output thrown away.
pid_t StartArchiver(const std::string& archiver, const fs::path& archive, const fs::path& target) {
  const std::string program = (kArchivers / archiver).string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(target.c_str()) != 0)
      ::_exit(127);
    ::execl(program.c_str(), program.c_str(), "x", archive.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// A PID that no process has: a child's, once it has ended and been reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(InterruptionTest, ASignalMidWayLeavesNothingAndEndsTheExtractorByIt) {
  struct Case {
    const char* label;
    const char* archiver;
    const char* file;
    int signal_number;
    // The entry whose presence says the member is being written: the temporary file
    // (LZH, decoded here) or nomarch's file in the staging folder (ARC).
    bool staged;
  };
  const Case cases[] = {
      {"LZH, SIGINT", "LHARC", "B0000001.LZH", SIGINT, false},
      {"LZH, SIGTERM", "LHA", "B0000001.LZH", SIGTERM, false},
      {"LZH, SIGHUP", "LARC", "B0000001.LZH", SIGHUP, false},
      {"ARC, SIGINT", "PKUNPAK", "B0000002.ARC", SIGINT, true},
      {"ARC, SIGTERM", "PKUNPAK", "B0000002.ARC", SIGTERM, true},
      {"ARC, SIGPIPE", "PKUNPAK", "B0000002.ARC", SIGPIPE, true},
  };
  TempDir work;
  const std::string big(48 << 20, 'x');
  ASSERT_TRUE(WriteHostFile(work.path() / "B0000001.LZH", tools::LzhArchive({{.name = "BIG.TXT", .data = big}})));
  ASSERT_TRUE(
      WriteHostFile(work.path() / "B0000002.ARC", extractortest::StoredArc({{.name = "BIG.TXT", .data = big}})));
  // nomarch, should the extractor leave it running, becomes the test's child.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path target = work.path() / "target";
    fs::remove_all(target);
    fs::create_directories(target);
    const pid_t pid = StartArchiver(c.archiver, work.path() / c.file, target);
    ASSERT_GT(pid, 0);
    bool seen = false;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
      const fs::path writing =
          c.staged ? EntryStarting(target, ".miraloft-staging-") : EntryStarting(target, ".miraloft-");
      if (!writing.empty() && (!c.staged || fs::exists(writing / "F0000001"))) {
        seen = true;
        ::kill(pid, c.signal_number);
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        break;
      }
      std::this_thread::yield();
    }
    ASSERT_TRUE(seen) << "the member was never seen being written";
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "status " << wstatus;
    EXPECT_EQ(WTERMSIG(wstatus), c.signal_number);
    EXPECT_TRUE(EntriesBelow(target).empty()) << "no temporary file, staging folder or member";
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the decoder still runs";
    EXPECT_EQ(errno, ECHILD);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(InterruptionTest, TheNextRunRemovesWhatAKilledRunLeftAndKeepsALiveOnes) {
  TempDir work;
  const fs::path target = work.path() / "target";
  const fs::path outside = work.path() / "outside";
  ASSERT_TRUE(WriteHostFile(outside / "victim", "keep"));
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(::getpid());
  const std::string dead_staging = ".miraloft-staging-" + dead + "-aB3dE9";
  ASSERT_TRUE(WriteHostFile(target / (".miraloft-" + dead + "-0.tmp"), "half"));
  ASSERT_TRUE(WriteHostFile(target / "sub" / (".miraloft-" + dead + "-4.tmp"), "half"));
  ASSERT_TRUE(WriteHostFile(target / dead_staging / "ARCHIVE.ARC", "copy"));
  ASSERT_TRUE(WriteHostFile(target / dead_staging / "F0000001", "half"));
  fs::create_symlink(outside / "victim", target / dead_staging / "F0000002");
  fs::create_directory_symlink(outside, target / dead_staging / "LINKED");
  ASSERT_TRUE(WriteHostFile(target / (".miraloft-" + live + "-1.tmp"), "running"));
  ASSERT_TRUE(WriteHostFile(target / (".miraloft-staging-" + live + "-xY7zQ2") / "F0000001", "running"));
  // Names of others than the extractor's, and a link named as a leftover, are kept.
  ASSERT_TRUE(WriteHostFile(target / ".miraloft-notes.txt", "mine"));
  fs::create_symlink(outside / "victim", target / (".miraloft-" + dead + "-9.tmp"));

  const fs::path archive = work.path() / "B0000001.LZH";
  ASSERT_TRUE(
      WriteHostFile(archive, tools::LzhArchive({{.name = "SUB\\A.TXT", .data = "a"}, {.name = "B.TXT", .data = "b"}})));
  const testsupport::ProgramResult run = extractortest::RunArchiver("LHARC", {"x", archive.string()}, target);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::map<std::string, std::string> expected = {
      {"b.txt", "file"},
      {"sub", "folder"},
      {"sub/a.txt", "file"},
      {".miraloft-" + live + "-1.tmp", "file"},
      {".miraloft-staging-" + live + "-xY7zQ2", "folder"},
      {".miraloft-staging-" + live + "-xY7zQ2/F0000001", "file"},
      {".miraloft-notes.txt", "file"},
      {".miraloft-" + dead + "-9.tmp", "link"},
  };
  EXPECT_EQ(EntriesBelow(target), expected);
  EXPECT_EQ(ReadHostFile(outside / "victim"), "keep");
  EXPECT_EQ(EntriesBelow(outside).size(), 1u);
}

// How many extractions each swap test races: MIRALOFT_SWAP_TRIES, else 200.
int SwapTries() {
  const char* tries = std::getenv("MIRALOFT_SWAP_TRIES");
  return tries != nullptr && std::atoi(tries) > 0 ? std::atoi(tries) : 200;
}

// A neighbour who can rename entries in the target swaps each staging folder, the moment
// it is made, for a folder of its own whose F0000001 is a link to a file outside, while
// the extractor runs again and again: the file outside is never written (nomarch
// follows the link; unzip happens to remove it first), and a run either restores the
// member or refuses (status 3).
TEST(InterruptionTest, SwappingTheStagingFolderNeverWritesOutside) {
  struct Case {
    const char* archiver;
    const char* file;
    std::string bytes;
  };
  const std::string data = "restored, not outside\r\n";
  const Case cases[] = {
      {"PKUNZIP", "B0000001.ZIP", tools::ZipArchive({{.name = "A.TXT", .data = data, .method = 1}})},
      {"PKUNZIP", "B0000002.ZIP", tools::ZipArchive({{.name = "A.TXT", .data = data, .method = 6}})},
      {"PKUNPAK", "B0000003.ARC", extractortest::StoredArc({{.name = "A.TXT", .data = data}})},
  };
  const int tries = SwapTries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir work;
    const fs::path target = work.path() / "target";
    const fs::path outside = work.path() / "outside";
    const fs::path archive = work.path() / c.file;
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    ASSERT_TRUE(WriteHostFile(outside / "victim", "keep"));
    fs::create_directories(target);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // It learns each new name from inotify the moment the folder is made.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, target.c_str(), IN_CREATE | IN_ONLYDIR), 0);
    std::thread neighbour([&] {
      alignas(inotify_event) char events[4096];
      for (int n = 0;; ++n) {
        const fs::path own = work.path() / ("own-" + std::to_string(n));
        std::error_code error;
        fs::create_directory(own, error);
        fs::create_symlink(outside / "victim", own / "F0000001", error);
        fs::path staging;
        while (staging.empty()) {
          const ssize_t got = ::read(watch, events, sizeof events);
          if (got <= 0 || stop.load()) return;
          for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if (e->len > 0 && std::string_view(e->name).starts_with(".miraloft-staging-")) staging = target / e->name;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
        }
        if (::rename(staging.c_str(), (work.path() / ("stolen-" + std::to_string(n))).c_str()) == 0 &&
            ::rename(own.c_str(), staging.c_str()) == 0)
          ++swaps;
      }
    });
    int restored = 0;
    for (int i = 0; i < tries; ++i) {
      const testsupport::ProgramResult run = extractortest::RunArchiver(c.archiver, {"x", archive.string()}, target);
      if (run.status == 0) {
        ++restored;
        EXPECT_EQ(ReadHostFile(target / "a.txt"), data);
      } else {
        EXPECT_EQ(run.status, 3) << run.output;
      }
      ASSERT_EQ(ReadHostFile(outside / "victim"), "keep") << "written outside on try " << i << ": " << run.output;
      ASSERT_EQ(EntriesBelow(outside).size(), 1u);
      fs::remove(target / "a.txt");
    }
    stop = true;
    fs::create_directory(target / "wake the neighbour");
    neighbour.join();
    ::close(watch);
    std::printf("%s: %d tries, %d swaps, %d restored\n", c.file, tries, swaps.load(), restored);
    EXPECT_GT(swaps.load(), 0) << "the neighbour never swapped a folder";
  }
}

}  // namespace
