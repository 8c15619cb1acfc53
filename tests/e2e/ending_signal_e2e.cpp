// A signal that ends the program (SIGTERM here) at each moment of a restore leaves
// nothing of the program's: no joined archive in the work directory, no private folder
// of copies; the restore log and the summary say so, the terminal is as it was and the
// shell sees the signal. What SIGKILL leaves of the private folder, the next run removes.
// A terminal too small holds the restore at its notice; ESC there ends it through the
// same cleanups, as a stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/processes.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::Tmux;
using testsupport::U8;
using testsupport::WriteHostFile;

constexpr const char* kIndex = "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n";

// An archiver that says it runs (and where, in runs) and waits until the file hold is
// gone, saying meanwhile how large its terminal is (in size: "rows columns").
constexpr const char* kWaitingArchiver =
    "echo $$ >\"$DIR/archiver.pid\"\n"
    "pwd >>\"$DIR/runs\"\n"
    "while [ -e \"$DIR/hold\" ]; do\n"
    "  stty size </dev/tty >\"$DIR/size.new\" && mv \"$DIR/size.new\" \"$DIR/size\"\n"
    "  sleep 0.05\n"
    "done\n"
    "exit 0\n";

// Every path under folder, for a message; empty when there is none.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& e : fs::recursive_directory_iterator(folder, error))
    if (!e.is_directory()) found.push_back(e.path().string());
  return found;
}

std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) found.push_back(e.path().filename().string());
  return found;
}

// A number a file holds once it is there; -1 when it never is.
int NumberIn(const std::string& file) {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (testsupport::HostExists(file) && ReadHostFile(file).find('\n') != std::string::npos)
      return std::stoi(ReadHostFile(file));
    usleep(20 * 1000);
  }
  return -1;
}

// Waits until a file is in folder; its size then, or -1 when none came.
long long FirstFileSize(const std::string& folder) {
  for (int waited = 0; waited < 10000000; waited += 500) {
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error))
      if (e.is_regular_file(error)) return static_cast<long long>(e.file_size(error));
    usleep(500);
  }
  return -1;
}

// A batch restore of disk 1 in B: (a folder, or a disk image of the files) into A: with
// the archiver above, in a tmux pane; private folders in run (by default run/), the log
// in state/.
class Restore {
 public:
  Restore(const std::vector<testsupport::ImageFile>& disk, bool image, std::string run = "")
      : run_(run.empty() ? d + "/run" : std::move(run)) {
    for (const char* f : {"/A", "/disk", "/state", "/config/miraloft"}) fs::create_directories(d + f);
    fs::create_directories(run_);
    for (const auto& file : disk) WriteHostFile(d + "/disk/" + file.path, file.contents);
    if (image) testsupport::WriteBytes(d + "/disk1.hdm", testsupport::FolderImage(d + "/disk", tools::kPc98TwoHd));
    ok_ = testsupport::WriteHostProgram(d + "/bin/ARC",
                                        "#!/bin/sh\nDIR=" + testsupport::ShellQuote(d) + "\n" + kWaitingArchiver) &&
          WriteHostFile(d + "/hold", "");
    drives_ = "A=fixed:" + d + "/A;B=floppy:" + d + (image ? "/disk1.hdm" : "/disk");
  }
  bool Start(int width = 80, int height = 25) {
    return ok_ && tmux.StartShell(testsupport::ProgramLine(
                                      {.cwd = d + "/A",
                                       .drives = drives_,
                                       .config_home = d + "/config",
                                       .env = {"HOME=" + d, "MIRALOFT_PATH=" + d + "/bin", "XDG_RUNTIME_DIR=" + run_,
                                               "TMPDIR=" + run_, "XDG_STATE_HOME=" + d + "/state"},
                                       .pid_file = d + "/program.pid"},
                                      {"-AARC", "B:", "A:"}),
                                  width, height);
  }
  int Program() { return NumberIn(d + "/program.pid"); }
  const std::string& RunFolder() const { return run_; }
  std::string Log() { return ReadHostFile(d + "/state/miraloft/restore.log"); }
  // The directories the archiver ran in, one a line.
  std::string Runs() { return testsupport::HostExists(d + "/runs") ? ReadHostFile(d + "/runs") : ""; }

  Tmux tmux;
  const std::string d = tmux.Dir();

 private:
  std::string run_;
  bool ok_ = false;
  std::string drives_;
};

TEST(EndingSignal, AtEachMomentOfARestoreNothingIsLeftAndTheShellSeesTheSignal) {
  if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  enum class Wait { kPartPrompt, kJoin, kArchiver };
  struct Moment {
    const char* name;
    std::vector<testsupport::ImageFile> disk;
    bool image;
    Wait wait;
    int signal;  // 0: the terminal closes
  };
  const std::string index = kIndex;
  const Moment moments[] = {
      {"at a part prompt", {{"INDEX001.TXT", index}, {"B0000001.001", "part 1"}}, false, Wait::kPartPrompt, SIGTERM},
      {"the terminal closes at a part prompt",
       {{"INDEX001.TXT", index}, {"B0000001.001", "part 1"}},
       false,
       Wait::kPartPrompt,
       0},
      // A part of 1 GiB (sparse: it takes no room) keeps the join going long enough for the
      // signal to come while it copies.
      {"during a join", {{"INDEX001.TXT", index}, {"B0000001.001", ""}}, false, Wait::kJoin, SIGTERM},
      {"during the extraction of a joined archive",
       {{"INDEX001.TXT", index}, {"B0000001.001", "part 1"}, {"B0000001.002", "part 2"}},
       false,
       Wait::kArchiver,
       SIGTERM},
      {"during an extraction from a disk image",
       {{"INDEX001.TXT", index}, {"B0000001.LZH", "archive"}},
       true,
       Wait::kArchiver,
       SIGTERM},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    Restore run(m.disk, m.image);
    constexpr long long kBigPart = 1LL << 30;
    if (m.wait == Wait::kJoin) fs::resize_file(run.d + "/disk/B0000001.001", kBigPart);
    ASSERT_TRUE(run.Start());
    const int program = run.Program();
    ASSERT_GT(program, 0);
    switch (m.wait) {
      case Wait::kPartPrompt:
        ASSERT_TRUE(run.tmux.WaitForText(U8(u8"B0000001.002の入ったディスクをドライブに入れてください。")))
            << run.tmux.Capture();
        break;
      case Wait::kJoin: {
        const long long joined = FirstFileSize(run.d + "/A");
        ASSERT_GE(joined, 0) << run.tmux.Capture();
        ASSERT_LT(joined, kBigPart) << "the join was over before the signal";
        break;
      }
      case Wait::kArchiver:
        if (!m.image) {
          // N at the prompt for a third part: the join is complete.
          ASSERT_TRUE(run.tmux.WaitForText("B0000001.003")) << run.tmux.Capture();
          run.tmux.SendKeys({"N"});
        }
        ASSERT_GT(NumberIn(run.d + "/archiver.pid"), 0) << run.tmux.Capture();
        break;
    }
    // What the program has made is there (the joined archive, or the copy of the image's
    // archive), or the test would show nothing.
    ASSERT_FALSE(Entries(m.image ? run.RunFolder() : run.d + "/A").empty());

    // The terminal's closing ends the program as SIGHUP; there is no shell to see it.
    const int ending = m.signal ? m.signal : SIGHUP;
    const std::string summary =
        "miraloft: 0 restored, 0 failed, 0 skipped, stopped by signal " + std::to_string(ending);
    if (m.signal) {
      ASSERT_EQ(kill(program, m.signal), 0);
      EXPECT_EQ(run.tmux.WaitForExit(), 128 + m.signal) << run.tmux.Capture();
      EXPECT_EQ(run.tmux.ModesAfter(), run.tmux.ModesBefore());
      EXPECT_NE(run.tmux.Capture().find(summary), std::string::npos) << run.tmux.Capture();
    } else {
      run.tmux.KillServer();
      ASSERT_TRUE(testsupport::Ends(program));
    }
    const std::vector<std::string> left = Entries(run.d + "/A");
    EXPECT_TRUE(left.empty()) << left.front();
    const std::vector<std::string> folders = Children(run.RunFolder());
    EXPECT_TRUE(folders.empty()) << folders.front();
    EXPECT_NE(run.Log().find("stopped by signal " + std::to_string(ending)), std::string::npos) << run.Log();
  }
}

TEST(EndingSignal, ARunRemovesThePrivateFolderAKilledRunLeft) {
  if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  const std::vector<testsupport::ImageFile> disk = {{"INDEX001.TXT", kIndex}, {"B0000001.LZH", "archive"}};
  Restore killed(disk, true);
  ASSERT_TRUE(killed.Start());
  const int program = killed.Program();
  ASSERT_GT(program, 0);
  const int archiver = NumberIn(killed.d + "/archiver.pid");
  ASSERT_GT(archiver, 0) << killed.tmux.Capture();
  ASSERT_EQ(kill(program, SIGKILL), 0);
  EXPECT_EQ(killed.tmux.WaitForExit(), 128 + SIGKILL);
  kill(-archiver, SIGKILL);  // its group outlives a program killed so
  const std::vector<std::string> left = Children(killed.RunFolder());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("miraloft-" + std::to_string(program) + "@", 0), 0u) << left[0];

  // The next run with the same private folder base: the archiver goes through at once,
  // ESC at the prompt for disk 2 ends the run.
  Restore next(disk, true, killed.RunFolder());
  fs::remove(next.d + "/hold");
  ASSERT_TRUE(next.Start());
  ASSERT_TRUE(next.tmux.WaitForText("INDEX002.TXT")) << next.tmux.Capture();
  next.tmux.SendKeys({"Escape"});
  EXPECT_EQ(next.tmux.WaitForExit(), 0) << next.tmux.Capture();
  const std::vector<std::string> after = Children(killed.RunFolder());
  EXPECT_TRUE(after.empty()) << after.front();
}

constexpr const char* kNotice = "at least 80x25";
constexpr const char* kThreeDirectories =
    "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n0001B0000002.LZH C:\\DATA\\D02\r\n"
    "0001B0000003.LZH C:\\DATA\\D03\r\n";

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(SmallTerminal, NothingIsRestoredUntilTheTerminalIsEnlarged) {
  if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  Restore run({{"INDEX001.TXT", kThreeDirectories},
               {"B0000001.LZH", "archive 1"},
               {"B0000002.LZH", "archive 2"},
               {"B0000003.LZH", "archive 3"}},
              false);
  fs::remove(run.d + "/hold");
  ASSERT_TRUE(run.Start(70, 20));
  ASSERT_TRUE(run.tmux.WaitForText(kNotice)) << run.tmux.Capture();
  // Behind the notice the three archivers would be through in a moment.
  for (int waited = 0; waited < 1500 && run.Runs().empty(); waited += 50) usleep(50 * 1000);
  EXPECT_EQ(run.Runs(), "") << run.tmux.Capture();
  EXPECT_FALSE(fs::exists(run.d + "/A/DATA"));

  run.tmux.Resize(80, 25);
  ASSERT_TRUE(run.tmux.WaitForText("INDEX002.TXT")) << run.tmux.Capture();
  run.tmux.SendKeys({"Escape"});
  EXPECT_EQ(run.tmux.WaitForExit(), 0) << run.tmux.Capture();
  EXPECT_EQ(Lines(run.Runs()), 3) << run.Runs();
  EXPECT_NE(run.tmux.Capture().find("miraloft: 3 restored, 0 failed, 0 skipped\n"), std::string::npos)
      << run.tmux.Capture();
}

// ESC at the notice stops the restore wherever it comes: what the restore made is gone,
// the log and the summary say so, the status is that of a restore left incomplete.
TEST(SmallTerminal, EscapeAtTheNoticeStopsTheRestoreAndLeavesNothing) {
  if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  const std::string two_directories =
      "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n0001B0000002.LZH C:\\DATA\\D02\r\n";
  enum class Moment { kBeforeTheFirst, kBetweenTwo, kPartPrompt };
  struct Case {
    const char* name;
    std::vector<testsupport::ImageFile> disk;
    Moment moment;
    int restored;
  };
  const Case cases[] = {
      {"before the first directory, a join about to start",
       {{"INDEX001.TXT", kIndex}, {"B0000001.001", "part 1"}, {"B0000001.002", "part 2"}},
       Moment::kBeforeTheFirst,
       0},
      {"between two directories",
       {{"INDEX001.TXT", two_directories}, {"B0000001.LZH", "archive 1"}, {"B0000002.LZH", "archive 2"}},
       Moment::kBetweenTwo,
       1},
      {"at a part prompt, a join under way",
       {{"INDEX001.TXT", kIndex}, {"B0000001.001", "part 1"}},
       Moment::kPartPrompt,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore run(c.disk, false);
    if (c.moment == Moment::kBeforeTheFirst) {
      ASSERT_TRUE(run.Start(79, 24));
    } else {
      ASSERT_TRUE(run.Start());
      if (c.moment == Moment::kBetweenTwo) {
        // Made small while the first archiver has the terminal: the notice comes once it
        // is through.
        ASSERT_GT(NumberIn(run.d + "/archiver.pid"), 0) << run.tmux.Capture();
        run.tmux.Resize(79, 24);
        const std::string size = run.d + "/size";
        for (int waited = 0; waited < 10000 && !(testsupport::HostExists(size) && ReadHostFile(size) == "24 79\n");
             waited += 20)
          usleep(20 * 1000);
        ASSERT_EQ(ReadHostFile(size), "24 79\n") << "the terminal was not made small";
        fs::remove(run.d + "/hold");
      } else {
        ASSERT_TRUE(run.tmux.WaitForText("B0000001.002")) << run.tmux.Capture();
        ASSERT_FALSE(Entries(run.d + "/A").empty()) << "no join under way";
        run.tmux.Resize(79, 24);
      }
    }
    ASSERT_TRUE(run.tmux.WaitForText(kNotice)) << run.tmux.Capture();
    run.tmux.SendKeys({"Escape"});
    EXPECT_EQ(run.tmux.WaitForExit(), 2) << run.tmux.Capture();
    EXPECT_EQ(run.tmux.ModesAfter(), run.tmux.ModesBefore());
    EXPECT_EQ(Lines(run.Runs()), c.restored) << run.Runs();
    // No joined archive, no directory beyond those restored.
    const std::vector<std::string> left = Entries(run.d + "/A");
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(fs::exists(run.d + "/A/DATA/D02"), false);
    EXPECT_NE(run.Log().find("stopped at the small-terminal notice"), std::string::npos) << run.Log();
    const std::string summary = "miraloft: " + std::to_string(c.restored) +
                                " restored, 0 failed, 0 skipped, stopped at the small-terminal notice";
    EXPECT_NE(run.tmux.Capture().find(summary), std::string::npos) << run.tmux.Capture();
  }
}

}  // namespace
