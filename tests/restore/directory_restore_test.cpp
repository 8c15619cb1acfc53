#include "restore/directory_restore.h"
#include "restore/restore_log.h"
#include "support/fat_images.h"

#include "common/fat12_writer.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "console/conio.h"
#include "restore/restore_fixture.h"
#include "support/file_tree.h"
#include "support/program_state.h"
#include "support/stdout_capture.h"
#include "support/utf8.h"

namespace {

using restore_test::Key;
using restore_test::RestoreTest;
using testsupport::CurrentDirectory;
using testsupport::U8;

std::string reason;     // why the last Restore failed
host::Failure failure;  // why the last Join failed

int16_t Restore(const char* entry) { return RestoreDirectory(entry, reason); }
int Join(char* name) { return JoinSplitArchive(name, failure); }

std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

using BuildArchiverCommandTest = testsupport::ProgramStateTest;

TEST_F(BuildArchiverCommandTest, JoinsProgramSwitchAndArchivePath) {
  struct Case {
    ArchiverKind kind;
    const char* custom;
    const char* expected;
  };
  const Case cases[] = {
      {LHARC, "", "LHARC x A:B0000012.LZH"},      {LARC, "", "LARC x A:B0000012.LZH"},
      {PKUNPAK, "", "PKUNPAK -x A:B0000012.LZH"}, {PKUNZIP, "", "PKUNZIP -x A:B0000012.LZH"},
      {Custom, "LHA e", "LHA e  A:B0000012.LZH"},  // the empty switch keeps both blanks
  };
  for (const Case& c : cases) {
    Options.Archiver = c.kind;
    SetText(Options.CustomArchiver, kCustomArchiverMax, c.custom);
    char command[64];
    ASSERT_TRUE(BuildArchiverCommand("A:B0000012.LZH", command, sizeof command));
    EXPECT_STREQ(command, c.expected);
  }
  char small[10];
  EXPECT_FALSE(BuildArchiverCommand("A:B0000012.LZH", small, sizeof small));
}

using MakeDirectoriesTest = testsupport::ProgramStateTest;

TEST_F(MakeDirectoriesTest, CreatesEveryLevelDoubleByteAware) {
  testsupport::DriveSandbox sb("A=fixed");
  MakeDirectories("A:\\DATA\\SUB");
  EXPECT_TRUE(sb.Exists('A', "DATA/SUB"));
  MakeDirectories("A:\\DATA\\SUB");  // levels that exist are passed over
  // ソ is 83 5C and 表 95 5C: the trail bytes split nothing.
  MakeDirectories("A:\\ソフト\\表計算");
  EXPECT_TRUE(sb.Exists('A', U8(u8"ソフト/表計算")));
  EXPECT_FALSE(sb.Exists('A', U8(u8"ソ")));
  MakeDirectories("\\ROOTED\\X");  // the root of the current drive
  EXPECT_TRUE(sb.Exists('A', "ROOTED/X"));
}

// The archive on a source drive: the target made and entered, the archiver run there
// on the archive path drive:name after the heading, the work directory current again.
TEST_F(RestoreTest, RunsTheArchiverInTheTargetDirectory) {
  struct Case {
    const char* target;
    std::u8string_view host;
    const char* heading;  // code page 932, or UTF-8 in a UTF-8 locale
    std::u8string_view heading_utf8;
  };
  const Case cases[] = {
      {"A:\\DATA\\SUB\\", u8"DATA/SUB", "###ディレクトリA:\\DATA\\SUBをリストア",
       u8"###ディレクトリA:\\DATA\\SUBをリストア"},
      {"A:\\ソフト\\表計算\\", u8"ソフト/表計算", "###ディレクトリA:\\ソフト\\表計算をリストア",
       u8"###ディレクトリA:\\ソフト\\表計算をリストア"},
      // The root is entered as the root.
      {"A:\\", u8"", "###ディレクトリA:\\をリストア", u8"###ディレクトリA:\\をリストア"},
  };
  sb.WriteFile('C', "B0000012.LZH", "archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string entry = std::string("B0000012.LZH ") + c.target;
    const size_t runs = Runs().size();
    testsupport::StdoutCapture capture;
    EXPECT_EQ(Restore(entry.c_str()), 1);
    const std::string out = capture.Text();
    EXPECT_TRUE(out.find(c.heading) != std::string::npos || out.find(U8(c.heading_utf8)) != std::string::npos) << out;
    ASSERT_EQ(Runs().size(), runs + 1);
    const restore_test::ArchiverRun run = Runs().back();
    EXPECT_EQ(run.program, "LHARC");
    EXPECT_EQ(run.folder, HostFolder('A', U8(c.host)));
    EXPECT_EQ(run.args, "x " + sb.Folder('C') + "/B0000012.LZH");
    EXPECT_EQ(sb.ReadFile('A', U8(c.host) + "/ARCHIVE.BIN"), "archive");
    EXPECT_EQ(CurrentDirectory(), "A:\\WORK");
    EXPECT_EQ(WindowCount, 0);
  }
}

// A target as long as an index entry allows (129 bytes with its backslash) is made and
// the archiver runs in it, though a DOS current directory holds only 63 bytes; the
// current directory stays as it was.
TEST_F(RestoreTest, ADeepTargetIsRestoredBeyondTheCurrentDirectoryLimit) {
  std::string target = "A:\\", host;
  for (int i = 0; i < 14; ++i) {
    target += "ABCDEFG" + std::to_string(i % 10) + "\\";
    host += std::string(host.empty() ? "" : "/") + "ABCDEFG" + std::to_string(i % 10);
  }
  ASSERT_EQ(target.size(), static_cast<size_t>(kRestorePathMax));
  sb.WriteFile('B', "B0000012.LZH", "archive");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Restore(("B0000012.LZH " + target).c_str()), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].folder, HostFolder('A', host));
  EXPECT_EQ(sb.ReadFile('A', host + "/ARCHIVE.BIN"), "archive");
  EXPECT_EQ(CurrentDirectory(), "A:\\WORK");
}

// Every way a directory is not restored gives 0; the archiver runs only where listed.
TEST_F(RestoreTest, FailuresGiveZero) {
  struct Case {
    const char* what;
    const char* entry;
    ArchiverKind kind;
    const char* custom;
    bool runs;
    const char* reason;  // why it failed
  };
  const std::string long_target = "B0000012.LZH A:\\" + std::string(130, 'X') + "\\";
  const char* const no_archive = "the index line names no archive of an 8.3 name and no target";
  const char* const climbs = "the target has a . or .. component: it would leave the restore drive";
  const Case cases[] = {
      {"archiver fails", "B0000099.LZH A:\\FAILS\\", LHARC, "", true, "the archiver LHARC ended with status 3"},
      {"archiver not found", "B0000012.LZH A:\\NOSUCH\\", Custom, "NOSUCH e", false,
       "the archiver NOSUCH could not be run: no program NOSUCH in MIRALOFT_PATH, the bundled archivers or PATH"},
      {"name cut short", "B0000012.LZ  A:\\SHORT\\", LHARC, "", false, no_archive},
      {"wildcard name", "B000001?.LZH A:\\WILD\\", LHARC, "", false, no_archive},
      {"climbs out", "B0000012.LZH A:\\..\\..\\OUT\\", LHARC, "", false, climbs},
      {"climbs out by slash", "B0000012.LZH A:\\IN/../../OUT\\", LHARC, "", false, climbs},
      {"target too long", long_target.c_str(), LHARC, "", false, "the target is longer than a DOS path can be"},
      {"target is a file", "B0000012.LZH A:\\PLAIN\\SUB\\", LHARC, "", false,
       "the target directory cannot be made: A:\\PLAIN: Not a directory"},
      {"entry without target", "B0000012.LZH", LHARC, "", false, no_archive},
  };
  sb.WriteFile('B', "B0000012.LZH", "archive");
  sb.WriteFile('B', "B0000099.LZH", "archive");
  sb.WriteFile('A', "PLAIN", "a file where the directory would be");
  FailOn("B0000099.LZH\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options.Archiver = c.kind;
    SetText(Options.CustomArchiver, kCustomArchiverMax, c.custom);
    const size_t runs = Runs().size();
    testsupport::StdoutCapture capture;
    EXPECT_EQ(Restore(c.entry), 0);
    capture.Text();
    EXPECT_EQ(Runs().size(), runs + (c.runs ? 1 : 0));
    EXPECT_STREQ(reason.c_str(), c.reason);
    EXPECT_EQ(CurrentDirectory(), "A:\\WORK");
    EXPECT_EQ(WindowCount, 0);
  }
  EXPECT_FALSE(sb.Exists('A', "OUT"));
  EXPECT_FALSE(testsupport::HostExists(sb.root() + "/OUT"));
  EXPECT_FALSE(sb.Exists('A', "SHORT"));
  EXPECT_FALSE(sb.Exists('A', "XXXXXXXX"));
}

// Part 1 and 2 on the disk in B:, part 3 on a disk not yet in C:. The first two are
// copied without a prompt; the prompt names part 3, then part 4, where 'N' ends the
// join. The archiver gets the joined file in the work directory, deleted afterwards.
TEST_F(RestoreTest, JoinsSplitPartsPromptingForTheMissingOne) {
  const std::string p1 = Bytes(70000, 1), p2 = Bytes(100, 2), p3 = Bytes(40000, 3);
  sb.WriteFile('B', "B0000012.001", p1);
  sb.WriteFile('B', "B0000012.002", p2);
  sb.WriteFile('C', "B0000012.003", p3);
  sb.RemoveDisk('C');
  bool asked_third = false, asked_fourth = false;
  keys.PushAction([&] {
    asked_third =
        ScreenShows(u8"B0000012.003の入ったディスクをドライブに入れてください。") && ScreenShows(u8"Push RETURN");
    sb.InsertDisk('C');
  });
  // While part 1 is copied, the progress box is up.
  bool progress = false;
  keys.on_poll = [&] {
    if (keys.polls == 1)
      progress = ScreenShows(u8"ディレクトリA:\\DATAを") && ScreenShows(u8"リストアしています．．．");
  };
  keys.PushKey(Key::kReturn);
  keys.PushAction([&] { asked_fourth = ScreenShows(u8"B0000012.004の入った"); });
  keys.PushKey('N');
  testsupport::StdoutCapture capture;
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  capture.Text();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(progress);
  EXPECT_TRUE(asked_third);
  EXPECT_TRUE(asked_fourth);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].args, "x " + HostFolder('A', "WORK") + "/B0000012.LZH");
  EXPECT_EQ(sb.ReadFile('A', "DATA/ARCHIVE.BIN"), p1 + p2 + p3);
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(RestoreTest, EscAtAPartPromptRunsNothing) {
  sb.WriteFile('B', "B0000012.001", Bytes(1000, 1));
  keys.PushKey(Key::kEscape);
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Runs().empty());
  EXPECT_FALSE(sb.Exists('A', "DATA"));
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
  EXPECT_EQ(CurrentDirectory(), "A:\\WORK");
}

// 'N' at the very first prompt: no archive and no part at all. An empty file is no
// archive (and some extractors take it for an empty one and succeed), so the directory
// fails with that reason and no archiver runs.
TEST_F(RestoreTest, NoPartsAtAllFailsWithoutRunningTheArchiver) {
  keys.PushKey('n');
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Runs().empty());
  EXPECT_STREQ(reason.c_str(), "neither the archive nor its first part is on any source drive");
  EXPECT_FALSE(sb.Exists('A', "DATA"));
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
}

// Floppy drives are read-only: a work directory or a target there fails the directory
// before anything is written to the backup disk, and no archiver runs.
TEST_F(RestoreTest, AWorkDirectoryOrTargetOnAFloppyFailsWithoutWritingToIt) {
  sb.WriteFile('B', "B0000012.001", "part");
  sb.WriteFile('B', "B0000013.LZH", "archive");
  std::strcpy(Options.WorkDirectory, "B:\\");
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(reason.c_str(), "the joined archive cannot be made in the work directory: Read-only file system");
  std::strcpy(Options.WorkDirectory, "A:\\WORK\\");
  {
    testsupport::StdoutCapture capture;
    ASSERT_TRUE(RunScripted([&] { result = Restore("B0000013.LZH B:\\DATA\\"); }));
  }
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(reason.c_str(), "the restore drive is a floppy drive, and backup disks are never written");
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(testsupport::FilesBelow(sb.Folder('B')).size(), 2u);
  EXPECT_FALSE(sb.Exists('B', "DATA"));
}

// The parts of a split archive read straight from a disk image in B:, the first in
// several steps of the copy.
TEST_F(RestoreTest, JoinsPartsFromADiskImage) {
  const std::string p1 = Bytes(150000, 1), p2 = Bytes(300, 2);
  const std::string image = sb.root() + "/disk.hdm";
  ASSERT_TRUE(testsupport::WriteBytes(
      image, testsupport::MtoolsImage(sb.root(), tools::kPc98TwoHd, {{"B0000012.001", p1}, {"B0000012.002", p2}})));
  const std::string before = testsupport::ReadHostFile(image);
  sb.Remap('B', image);
  GoToDirectory("A:\\WORK");
  keys.PushKey('N');
  testsupport::StdoutCapture capture;
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  capture.Text();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sb.ReadFile('A', "DATA/ARCHIVE.BIN"), p1 + p2);
  EXPECT_EQ(testsupport::ReadHostFile(image), before);
}

// An archive on a disk image whose cluster chain ends before its size fails with what
// reading the disk found, not as an archiver that could not be run.
TEST_F(RestoreTest, AnArchiveCutShortOnADiskImageFailsWithTheDisksReason) {
  std::vector<uint8_t> disk = testsupport::MtoolsImage(sb.root(), tools::kPc98TwoHd, {{"B0000012.LZH", Bytes(900, 1)}});
  const std::string name = "B0000012LZH";
  const auto entry = std::search(disk.begin(), disk.end(), name.begin(), name.end());
  ASSERT_NE(entry, disk.end());
  entry[29] = 0x40;  // a size of 16 KiB: the chain holds one 1 KiB cluster
  const std::string image = sb.root() + "/disk.hdm";
  ASSERT_TRUE(testsupport::WriteBytes(image, disk));
  sb.Remap('B', image);
  testsupport::StdoutCapture capture;
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason,
            "the archiver LHARC could not be run: reading B:\\B0000012.LZH from the disk image disk.hdm: the cluster "
            "chain of "
            "B0000012.LZH on the disk ends before its size: Input/output error");
  EXPECT_TRUE(Runs().empty());
}

// The files in this process's private folders (miraloft-PID@HOST-XXXXXX), in whichever
// of their places they were made; folders counts the folders found.
std::vector<std::string> PrivateCopies(int& folders) {
  std::vector<std::string> names;
  folders = 0;
  const std::string prefix = "miraloft-" + std::to_string(::getpid()) + "@";
  for (const char* base :
       std::initializer_list<const char*>{std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp"}) {
    std::error_code ec;
    if (!base || !*base) continue;
    for (const auto& folder : std::filesystem::directory_iterator(base, ec)) {
      if (folder.path().filename().string().rfind(prefix, 0) != 0) continue;
      ++folders;
      for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec))
        names.push_back(file.path().filename().string());
    }
  }
  return names;
}

// An archive on a disk image reaches the archiver as a copy written a piece at a time:
// one of many pieces and clusters comes out whole (from a raw image read through its
// file); one with a sector that cannot be read in its middle (marked bad in an .imd)
// fails naming the image, the sector and the file, and leaves no copy behind.
TEST_F(RestoreTest, AnArchiveOnADiskImageIsCopiedWholeOrNotAtAll) {
  const std::string archive = Bytes(200000, 3);  // four pieces, 196 clusters
  std::vector<uint8_t> raw;
  std::vector<size_t> first;
  std::string error;
  ASSERT_TRUE(tools::WriteFat12(tools::kPc98TwoHd, {{"B0000012.LZH", archive}}, raw, error, &first)) << error;
  ASSERT_TRUE(testsupport::WriteBytes(sb.root() + "/disk.hdm", raw));
  const size_t bad = first[0] + 100;  // in the second piece
  ASSERT_TRUE(testsupport::WriteBytes(sb.root() + "/bad.imd",
                                      tools::ImdImage(raw, tools::kPc98TwoHd, std::vector<size_t>{bad})));
  testsupport::StdoutCapture capture;

  sb.Remap('B', sb.root() + "/disk.hdm");
  GoToDirectory("A:\\WORK");
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 1) << reason;
  EXPECT_EQ(sb.ReadFile('A', "DATA/ARCHIVE.BIN"), archive);

  sb.Remap('B', sb.root() + "/bad.imd");
  GoToDirectory("A:\\WORK");
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\MORE\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason,
            "the archiver LHARC could not be run: reading B:\\B0000012.LZH from the disk image bad.imd: sector " +
                std::to_string(bad) + " of the disk, in B0000012.LZH, cannot be read: Input/output error");
  EXPECT_EQ(Runs().size(), 1u);
  int folders = 0;
  EXPECT_EQ(PrivateCopies(folders), std::vector<std::string>{});
  EXPECT_EQ(folders, 1);  // the copy of the first run was made there
}

// A part on a disk image whose first sector the image marks bad fails the join with
// what reading it found: the part, the disk image, the sector and the file.
TEST_F(RestoreTest, APartWithASectorMarkedBadFailsNamingTheImageAndTheSector) {
  std::vector<uint8_t> raw;
  std::vector<size_t> first;
  std::string error;
  ASSERT_TRUE(tools::WriteFat12(tools::kPc98TwoHd, {{"B0000012.001", Bytes(5000, 1)}, {"B0000012.002", Bytes(300, 2)}},
                                raw, error, &first))
      << error;
  const std::string image = sb.root() + "/disk.imd";
  ASSERT_TRUE(testsupport::WriteBytes(image, tools::ImdImage(raw, tools::kPc98TwoHd, std::vector<size_t>{first[1]})));
  sb.Remap('B', image);
  GoToDirectory("A:\\WORK");
  testsupport::StdoutCapture capture;
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason,
            "the part B0000012.002 cannot be opened: reading B:\\B0000012.002 from the disk image disk.imd: sector " +
                std::to_string(first[1]) + " of the disk, in B0000012.002, cannot be read: Input/output error");
  EXPECT_TRUE(Runs().empty());
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
}

// The joined file lies in the work directory, which is current between operations: a
// text without a drive is taken on the current drive, and a relative text names the
// current directory itself, not a folder below it.
TEST_F(RestoreTest, JoinedPathNamesTheWorkDirectoryOnTheCurrentDrive) {
  for (const char* work : {"\\WORK\\", "WORK\\", "A:WORK\\"}) {
    SCOPED_TRACE(work);
    std::strcpy(Options.WorkDirectory, work);
    sb.WriteFile('B', "B0000012.001", "one");
    keys.PushKey('N');
    char name[kArchivePathSize] = "B0000012.LZH";
    int joined = -1;
    ASSERT_TRUE(RunScripted([&] { joined = Join(name); }));
    EXPECT_EQ(joined, 1);
    EXPECT_STREQ(name, "A:\\WORK\\B0000012.LZH");
    EXPECT_EQ(sb.ReadFile('A', "WORK/B0000012.LZH"), "one");
    std::filesystem::remove(sb.Folder('A') + "/WORK/B0000012.LZH");
  }
}

// A file of the archive's name in the work directory is the user's: the join makes a
// name of its own beside it, hands that to the archiver and removes only that, whether
// the directory is restored or the join is stopped.
TEST_F(RestoreTest, TheJoinNeverTouchesAFileItDidNotMake) {
  struct Case {
    const char* what;
    std::vector<const char*> present;  // files of the user in the work directory
    bool stop;                         // ESC at the prompt for part 2, else 'N'
    const char* joined;                // the name the archiver gets, or nullptr when it does not run
  };
  const Case cases[] = {
      {"name taken", {"BUDGET94.XLS"}, false, "BUDGET~1.XLS"},
      {"tails taken", {"BUDGET94.XLS", "BUDGET~1.XLS"}, false, "BUDGET~2.XLS"},
      {"stopped", {"BUDGET94.XLS"}, true, nullptr},
  };
  sb.WriteFile('B', "BUDGET94.001", "part one");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : c.present) sb.WriteFile('A', std::string("WORK/") + name, std::string("user's ") + name);
    if (c.stop) {
      keys.PushKey(Key::kEscape);
    } else {
      keys.PushKey('N');
    }
    const size_t runs = Runs().size();
    testing::internal::CaptureStdout();
    int16_t result = -1;
    ASSERT_TRUE(RunScripted([&] { result = Restore("BUDGET94.XLS A:\\T\\"); }));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.joined ? 1 : 0);
    if (c.joined) {
      ASSERT_EQ(Runs().size(), runs + 1);
      EXPECT_EQ(Runs().back().args, "x " + HostFolder('A', "WORK") + "/" + c.joined);
      EXPECT_EQ(sb.ReadFile('A', "T/ARCHIVE.BIN"), "part one");
    }
    for (const char* name : c.present)
      EXPECT_EQ(sb.ReadFile('A', std::string("WORK/") + name), std::string("user's ") + name);
    EXPECT_EQ(testsupport::FilesBelow(sb.Folder('A') + "/WORK").size(), c.present.size());
    std::filesystem::remove_all(sb.Folder('A') + "/WORK");
    std::filesystem::create_directories(sb.Folder('A') + "/WORK");
  }
}

// A write that fails (here past a file-size limit, with SIGXFSZ ignored so that the
// write reports EFBIG) fails the join, and the file it made is removed.
TEST_F(RestoreTest, AWriteErrorEndsTheJoinAndRemovesItsFile) {
  sb.WriteFile('B', "B0000012.001", Bytes(70000, 1));
  sb.WriteFile('B', "B0000012.002", Bytes(70000, 2));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  keys.PushKey('N');
  char name[kArchivePathSize] = "B0000012.LZH";
  int joined = 0;
  RunScripted([&] { joined = Join(name); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_LT(joined, 0);
  EXPECT_EQ(failure.Reason(), "joining the part B0000012.002 failed: File too large");
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
}

// A blank custom archiver leaves the archive as the first word of the command line:
// a file of a backup disk is never run as a program, whatever its permissions.
TEST_F(RestoreTest, ABlankCustomArchiverRunsNothingFromTheDisk) {
  Options.Archiver = Custom;
  SetText(Options.CustomArchiver, kCustomArchiverMax, "    ");
  testsupport::WriteHostProgram(sb.Folder('B') + "/B0000012.LZH", "#!/bin/sh\ntouch PWNED\n");
  testsupport::StdoutCapture capture;
  int16_t result = -1;
  ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
  capture.Text();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(sb.Exists('A', "DATA/PWNED"));
  EXPECT_FALSE(sb.Exists('A', "WORK/PWNED"));
}

// A command line of 124 characters is not run; one of 123 is.
TEST_F(RestoreTest, CommandLineOverOneHundredTwentyThreeIsNotRun) {
  std::string work = "A:\\", host = sb.Folder('A');
  for (int i = 0; i < 11; ++i) {
    work += "ABCDEFGH\\";
    host += "/ABCDEFGH";
  }
  std::filesystem::create_directories(host);
  std::strcpy(Options.WorkDirectory, work.c_str());  // 102 characters: the path is 114
  sb.WriteFile('B', "B0000012.001", "one");
  Options.Archiver = Custom;
  struct Case {
    const char* custom;
    int16_t result;
  };
  for (const Case c : {Case{"LHA    e", 0}, Case{"LHA   e", 1}}) {
    SetText(Options.CustomArchiver, kCustomArchiverMax, c.custom);
    SCOPED_TRACE(std::strlen(c.custom) + 2 + 114);
    keys.PushKey('N');
    testsupport::StdoutCapture capture;
    int16_t result = -1;
    ASSERT_TRUE(RunScripted([&] { result = Restore("B0000012.LZH A:\\DATA\\"); }));
    capture.Text();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Runs().size(), static_cast<size_t>(c.result));
    EXPECT_FALSE(testsupport::HostExists(host + "/B0000012.LZH"));
  }
}

// Ctrl-C at the poll before the second of four steps: no step follows it, the joined
// file is deleted and BreakFlag stays set.
TEST_F(RestoreTest, CtrlCBetweenTwoStepsEndsTheJoin) {
  sb.WriteFile('B', "B0000012.001", Bytes(4 * kCopyStep, 1));
  sb.WriteFile('B', "B0000012.002", Bytes(10, 2));
  keys.on_poll = [&] {
    if (keys.polls == 2) std::raise(SIGINT);
  };
  char name[kArchivePathSize] = "B0000012.LZH";
  EXPECT_LT(Join(name), 0);
  EXPECT_EQ(keys.polls, 2);
  EXPECT_EQ(BreakFlag, 1);
  EXPECT_FALSE(sb.Exists('A', "WORK/B0000012.LZH"));
}

// Ctrl-C while the archiver runs: the directory fails although the archiver exited 0;
// the flag is left for the caller.
TEST_F(RestoreTest, BreakWhileTheArchiverRunsFailsTheDirectory) {
  sb.WriteFile('B', "B0000012.LZH", "archive");
  BreakWhileRunning(true);
  testsupport::StdoutCapture capture;
  EXPECT_EQ(Restore("B0000012.LZH A:\\DATA\\"), 0);
  capture.Text();
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_EQ(BreakFlag, 1);
}

}  // namespace
