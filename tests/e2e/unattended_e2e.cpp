// miraloft --unattended as a script or cron runs it: no terminal (TERM unset, standard
// input /dev/null, the outputs to files). Every question is answered as N answers it;
// standard output carries the summary alone, the progress and the archivers' text go
// to standard error; an ending signal still ends the run through its cleanups. With a
// terminal there, it is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"
#include "common/lzh_writer.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/loop_device.h"
#include "support/processes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::U8;
using testsupport::WriteHostFile;

struct Outcome {
  int status = -1;  // 128 + N for an end by signal N; -1: it had not ended in time
  std::string out, err;
};

// The folders of a run below a temporary folder: A/ the restore drive, config/ and
// state/, src/ for the backed-up folders; the disk set made from a description.
class Unattended {
 public:
  Unattended() {
    for (const char* f : {"/A", "/config", "/state"}) fs::create_directories(d + f);
  }
  ~Unattended() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  Unattended(const Unattended&) = delete;
  Unattended& operator=(const Unattended&) = delete;

  // Writes the set (set/DISK001, ...) from description, as images of the kinds given
  // (mkdiskset --images) or folders; false when mkdiskset failed.
  // Files named in bad get their first data sector marked bad (--bad-sector).
  bool MakeSet(const std::string& description, const std::string& images = {},
               const std::vector<std::string>& bad = {}) {
    WriteHostFile(d + "/set.txt", description);
    std::vector<std::string> argv = {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"};
    for (const std::string& file : bad) argv.insert(argv.begin() + 1, "--bad-sector=" + file);
    if (!images.empty()) argv.insert(argv.begin() + 1, "--images=" + images);
    const auto made = testsupport::RunProgram(argv, d);
    EXPECT_EQ(made.status, 0) << made.output;
    return made.status == 0;
  }

  // Starts the program on drives B: (floppy) and A: with args, as a script would: sh
  // with TERM unset, </dev/null >out 2>err.
  void Start(const std::string& floppy, const std::vector<std::string>& args) {
    const std::string line = "unset TERM; " +
                             testsupport::ProgramLine({.cwd = d + "/A",
                                                       .drives = "A=fixed:" + d + "/A;B=floppy:" + floppy,
                                                       .config_home = d + "/config",
                                                       .env = {"HOME=" + d, "XDG_STATE_HOME=" + d + "/state"},
                                                       .pid_file = d + "/program.pid"},
                                                      args) +
                             " </dev/null >" + testsupport::ShellQuote(d + "/out") + " 2>" +
                             testsupport::ShellQuote(d + "/err");
    child_ = ::fork();
    if (child_ == 0) {
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // The program's process number once it has started; -1 when it never did.
  int Program() {
    for (int waited = 0; waited < 10000; waited += 20) {
      if (testsupport::HostExists(d + "/program.pid")) {
        const std::string text = ReadHostFile(d + "/program.pid");
        if (text.find('\n') != std::string::npos) return std::stoi(text);
      }
      ::usleep(20 * 1000);
    }
    return -1;
  }

  // Waits for the run to end (at most a minute, then it is killed).
  Outcome Finish() {
    Outcome o;
    int raw = 0;
    pid_t got = 0;
    for (int waited = 0; waited < 60000 && (got = ::waitpid(child_, &raw, WNOHANG)) == 0; waited += 20)
      ::usleep(20 * 1000);
    if (got == child_) {
      o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      child_ = -1;
    }
    o.out = ReadHostFile(d + "/out");
    o.err = ReadHostFile(d + "/err");
    return o;
  }

  Outcome Run(const std::string& floppy, const std::vector<std::string>& args) {
    Start(floppy, args);
    return Finish();
  }

  std::string Log() { return ReadHostFile(d + "/state/miraloft/restore.log"); }

  testsupport::TempDir temp;
  const std::string d = temp.path().string();

 private:
  pid_t child_ = -1;
};

// A whole set over two disks; a set whose second archive is damaged: the run goes on
// past its failure (N at the failure prompt) and says so in the summary. An archive
// with one member damaged restores the others; its failure names the member lost.
TEST(UnattendedRun, RestoresASetWithTheSummaryAloneOnStandardOutput) {
  std::vector<tools::LzhMember> five;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
    five.push_back({.name = name, .data = std::string(name) + "\r\n", .bad_crc = name[0] == 'B'});
  }
  struct Case {
    const char* name;
    std::string broken;  // the second disk's archive, when not the folder's
    std::vector<std::string> args;
    int status;
    const char* counts;
    const char* reason;             // the archiver's last line, after "B0000002.LZH: "
    std::vector<std::string> left;  // "PATH: BYTES" of the files in A:\壊れた
  } cases[] = {
      {"a whole set", "", {"--unattended", "B:", "A:"}, 0, "miraloft: 2 restored, 0 failed, 0 skipped\n", "", {}},
      // The option after the drives is taken all the same.
      {"a damaged archive",
       "this is no archive at all",
       {"B:", "A:", "--unattended"},
       2,
       "miraloft: 1 restored, 1 failed, 0 skipped\n",
       "damaged or not an LZH archive",
       {}},
      {"the 2nd of 5 members damaged",
       tools::LzhArchive(five),
       {"--unattended", "B:", "A:"},
       2,
       "miraloft: 1 restored, 1 failed, 0 skipped\n",
       "1 member lost: b.txt",
       {"a.txt: A.TXT\r\n", "c.txt: C.TXT\r\n", "d.txt: D.TXT\r\n", "e.txt: E.TXT\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended run;
    const std::string& d = run.d;
    WriteHostFile(d + "/src/memo/MEMO.TXT", "first\r\n");
    WriteHostFile(d + "/src/data/DATA.TXT", "second\r\n");
    const bool damaged = !c.broken.empty();
    WriteHostFile(d + "/broken.lzh", c.broken);
    ASSERT_TRUE(run.MakeSet(
        "disk 1\ndir C:\\MEMO lzh " + d + "/src/memo\ndisk 2\n" +
        (damaged ? U8(u8"dir C:\\壊れた copy ") + d + "/broken.lzh\n" : "dir C:\\DATA lzh " + d + "/src/data\n")));
    const Outcome r = run.Run(d + "/set/DISK*", c.args);
    ASSERT_NE(r.status, -1) << "the run did not end: " << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;

    const std::string log_line = "restore log: " + d + "/state/miraloft/restore.log\n";
    const std::string failure =
        U8(u8"A:\\壊れた\\ (B0000002.LZH): the archiver LHARC ended with status 2: LHARC: B0000002.LZH: ") + c.reason;
    const std::string problem = damaged ? "  failed    " + failure + "\n" : "";
    EXPECT_EQ(r.out, c.counts + problem + log_line);
    EXPECT_NE(r.err.find(U8(u8"###ディレクトリA:\\MEMOをリストアしています．．．\n")), std::string::npos) << r.err;
    if (damaged) {
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_NE(run.Log().find("failed    " + failure + "\n"), std::string::npos) << run.Log();
    } else {
      EXPECT_EQ(ReadHostFile(d + "/A/DATA/data.txt"), "second\r\n");
    }
    EXPECT_EQ(ReadHostFile(d + "/A/MEMO/memo.txt"), "first\r\n");
    // The members of the damaged archive that were restored, with their bytes.
    std::vector<std::string> left;
    for (const auto& [path, digest] : testsupport::FilesBelow(fs::path(d) / U8(u8"A/壊れた")))
      left.push_back(path + ": " + ReadHostFile(fs::path(d) / U8(u8"A/壊れた") / path));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  }
}

// A .d88 file holding the whole set, its disks one after another: given by a glob or
// by its name, it is the set's disks 1 and 2 in file order, and an archive split over
// them joins.
TEST(UnattendedRun, RestoresASetOfDisksInOneD88File) {
  for (const char* entry : {"/set/DISK*", "/set/DISK001.d88"}) {
    SCOPED_TRACE(entry);
    Unattended run;
    const std::string& d = run.d;
    std::string big(900000, '\0');
    uint32_t seed = 3;
    for (char& c : big) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    WriteHostFile(d + "/src/memo/MEMO.TXT", "first\r\n");
    WriteHostFile(d + "/src/data/DATA.BIN", big);
    ASSERT_TRUE(run.MakeSet(
        "disk 1\ndir C:\\MEMO lzh " + d + "/src/memo\ndir C:\\DATA lzh " + d + "/src/data split=700000\n", "d88multi"));
    ASSERT_EQ(testsupport::FilesBelow(d + "/set").size(), 1u);
    const Outcome r = run.Run(d + entry, {"--unattended", "B:", "A:"});
    ASSERT_NE(r.status, -1) << "the run did not end: " << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "miraloft: 2 restored, 0 failed, 0 skipped\n") << r.out;
    EXPECT_EQ(ReadHostFile(d + "/A/MEMO/memo.txt"), "first\r\n");
    EXPECT_EQ(ReadHostFile(d + "/A/DATA/data.bin"), big);
  }
}

// An .imd or a .d88 image with the first sector of one archive marked bad: that
// directory alone fails, its line naming the disk image, the sector and the file; the
// other directories of the disk restore. A disk whose index file has a sector marked
// bad is passed over as an index that cannot be read.
TEST(UnattendedRun, ASectorMarkedBadOnAnImageLosesTheDirectoryOfItsFileAlone) {
  for (const char* kind : {"imd", "d88"}) {
    SCOPED_TRACE(kind);
    Unattended run;
    const std::string& d = run.d;
    for (const char* dir : {"memo", "data", "tools", "more"})
      WriteHostFile(d + "/src/" + dir + "/" + dir + ".txt", std::string(dir) + "\r\n");
    ASSERT_TRUE(run.MakeSet("disk 1\ndir C:\\MEMO lzh " + d + "/src/memo\ndir C:\\DATA lzh " + d +
                                "/src/data\ndir C:\\TOOLS lzh " + d + "/src/tools\ndisk 2\ndir C:\\MORE lzh " + d +
                                "/src/more\n",
                            kind, {"B0000002.LZH", "INDEX002.TXT"}));
    const Outcome r = run.Run(d + "/set/DISK*", {"--unattended", "B:", "A:"});
    ASSERT_NE(r.status, -1) << "the run did not end: " << r.err;
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // Sector 12, the first after the root directory and B0000001.LZH's one sector.
    const std::string failure =
        "A:\\DATA\\ (B0000002.LZH): the archiver LHARC could not be run: reading "
        "B:\\B0000002.LZH from the disk image DISK001." +
        std::string(kind) + ": sector 12 of the disk, in B0000002.LZH, cannot be read: Input/output error";
    EXPECT_EQ(r.out,
              "miraloft: 2 restored, 1 failed, 1 skipped\n  failed    " + failure +
                  "\n  skipped   the disk of INDEX002.TXT: its index file is empty or cannot be read\nrestore log: " +
                  d + "/state/miraloft/restore.log\n");
    EXPECT_NE(run.Log().find("failed    " + failure + "\n"), std::string::npos) << run.Log();
    EXPECT_EQ(ReadHostFile(d + "/A/MEMO/memo.txt"), "memo\r\n");
    EXPECT_EQ(ReadHostFile(d + "/A/TOOLS/tools.txt"), "tools\r\n");
    EXPECT_FALSE(testsupport::HostExists(d + "/A/DATA/data.txt"));
  }
}

// A 1.44 MB disk that mkfs.fat and mcopy made, in a floppy drive on a block device (a
// loop device set up read-only, so that the restore could open it for nothing but
// reading): its directories restore, and the disk is as it was.
TEST(UnattendedRun, RestoresFromAFloppyDriveOnABlockDevice) {
  Unattended run;
  const std::string& d = run.d;
  WriteHostFile(d + "/src/memo/MEMO.TXT", "first\r\n");
  WriteHostFile(d + "/src/data/DATA.TXT", "second\r\n");
  WriteHostFile(d + "/src/data/SUB/DEEP.BIN", std::string(40000, 'd'));
  ASSERT_TRUE(run.MakeSet("disk 1\ndir C:\\MEMO lzh " + d + "/src/memo\ndir C:\\DATA lzh " + d + "/src/data\n"));
  std::vector<testsupport::ImageFile> files;
  for (const auto& [name, digest] : testsupport::FilesBelow(d + "/set/DISK001"))
    files.push_back({name, ReadHostFile(d + "/set/DISK001/" + name)});
  const std::vector<uint8_t> disk = testsupport::MtoolsImage(d, tools::kTwoHd144, files);
  ASSERT_EQ(disk.size(), 1474560u);
  ASSERT_TRUE(testsupport::WriteBytes(d + "/disk.img", disk));
  testsupport::LoopDevice loop(d + "/disk.img");
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();

  const Outcome r = run.Run(loop.path(), {"--unattended", "B:", "A:"});
  ASSERT_NE(r.status, -1) << "the run did not end: " << r.err;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "miraloft: 2 restored, 0 failed, 0 skipped\n") << r.out;
  EXPECT_EQ(ReadHostFile(d + "/A/MEMO/memo.txt"), "first\r\n");
  EXPECT_EQ(ReadHostFile(d + "/A/DATA/data.txt"), "second\r\n");
  EXPECT_TRUE(ReadHostFile(d + "/A/DATA/sub/deep.bin") == std::string(40000, 'd'));
  EXPECT_TRUE(ReadHostFile(d + "/disk.img") == std::string(disk.begin(), disk.end())) << "the disk changed";
}

// A signal while a part of 1 GiB (sparse: it takes no room) is being joined: SIGTERM
// ends the run by it, the log and the summary saying so; SIGINT is the break, which
// fails the directory (N at its failure prompt) and the run goes on to its end. Either
// way the joined archive is removed.
TEST(UnattendedRun, ASignalDuringAJoinLeavesNoJoinedArchive) {
  const struct {
    int sig;
    int status;
    std::string summary;  // before the log line
  } cases[] = {
      {SIGTERM, 128 + SIGTERM, "miraloft: 0 restored, 0 failed, 0 skipped, stopped by signal 15\n"},
      {SIGINT, 2,
       "miraloft: 0 restored, 1 failed, 0 skipped\n"
       "  failed    A:\\DATA\\D01\\ (B0000001.LZH): stopped by a break (Ctrl-C)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    Unattended run;
    const std::string& d = run.d;
    WriteHostFile(d + "/disk/INDEX001.TXT", "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n");
    WriteHostFile(d + "/disk/B0000001.001", "");
    constexpr long long kBigPart = 1LL << 30;
    fs::resize_file(d + "/disk/B0000001.001", kBigPart);
    run.Start(d + "/disk", {"--unattended", "B:", "A:"});
    const int program = run.Program();
    ASSERT_GT(program, 0);
    long long joined = -1;
    for (int waited = 0; joined < 0 && waited < 10000000; waited += 500) {
      std::error_code error;
      for (const auto& e : fs::directory_iterator(d + "/A", error))
        if (e.is_regular_file(error)) joined = static_cast<long long>(e.file_size(error));
      if (joined < 0) ::usleep(500);
    }
    ASSERT_GE(joined, 0) << "no join began";
    ASSERT_LT(joined, kBigPart) << "the join was over before the signal";
    ASSERT_EQ(::kill(program, c.sig), 0);
    const Outcome r = run.Finish();
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(d + "/A"))
      if (!e.is_directory()) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(r.out, c.summary + "restore log: " + d + "/state/miraloft/restore.log\n");
    if (c.sig == SIGTERM) {
      EXPECT_NE(run.Log().find("stopped by signal 15"), std::string::npos) << run.Log();
    }
  }
}

// Mistakes at the start end the run with their message on standard error, nothing on
// standard output: the menu needs a terminal, and the options' own mistakes (shown on
// the screen before the terminal was taken) have no screen either.
TEST(UnattendedRun, MistakesAtTheStartGoToStandardErrorWithStatusOne) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--unattended", "-Z"},
       "miraloft: --unattended needs drive arguments (source drives and a restore drive): the menu needs a "
       "terminal\n"},
      {{"--unattended", "B:", "B:", "B:", "B:", "B:", "A:"}, U8(u8"ドライブの指定が多過ぎます。\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    Unattended run;
    const Outcome r = run.Run(run.d + "/fd", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// With a terminal on standard input the run does not take it: nothing reaches it, its
// modes stay, and no key is read from it.
TEST(UnattendedRun, LeavesATerminalOnStandardInputAlone) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::Tmux tmux;
  const std::string d = tmux.Dir();
  for (const char* f : {"/A", "/config", "/state"}) fs::create_directories(d + f);
  WriteHostFile(d + "/src/memo/MEMO.TXT", "first\r\n");
  WriteHostFile(d + "/set.txt", "dir C:\\MEMO lzh " + d + "/src/memo\n");
  const auto made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine({.cwd = d + "/A",
                                                        .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/set/DISK*",
                                                        .config_home = d + "/config",
                                                        .env = {"HOME=" + d, "XDG_STATE_HOME=" + d + "/state"}},
                                                       {"--unattended", "B:", "A:"}) +
                              " >" + testsupport::ShellQuote(d + "/out") + " 2>" +
                              testsupport::ShellQuote(d + "/err")));
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 0) << ReadHostFile(d + "/out");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  const std::string shown = tmux.Capture();
  EXPECT_EQ(shown.find("miraloft"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(U8(u8"リストア")), std::string::npos) << shown;
  EXPECT_EQ(ReadHostFile(d + "/out").rfind("miraloft: 1 restored, 0 failed, 0 skipped\n", 0), 0u)
      << ReadHostFile(d + "/out");
  EXPECT_EQ(ReadHostFile(d + "/A/MEMO/memo.txt"), "first\r\n");
}

}  // namespace
