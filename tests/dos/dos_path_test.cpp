#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "dos/dos_path.h"
#include "dos/internal/dos_path.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/program_state.h"
#include "support/temp_dir.h"
#include "support/utf8.h"

using testsupport::DriveSandbox;
using testsupport::U8;

namespace {

std::string CurDir(int drive) {
  char buf[64];
  EXPECT_EQ(dos::getcurdir(drive, buf), 0);
  return buf;
}

using DosDirectories = testsupport::ProgramStateTest;

TEST_F(DosDirectories, EachDriveKeepsItsOwnCurrentDirectory) {
  DriveSandbox sb;
  std::filesystem::create_directories(sb.Folder('A') + "/Tools/Sub");
  std::filesystem::create_directories(sb.Folder('B') + "/DATA");

  dos::setdisk(0);
  ASSERT_EQ(dos::chdir("\\tools\\SUB"), 0);
  ASSERT_EQ(dos::chdir("B:data"), 0);  // relative to B:'s own current directory
  EXPECT_EQ(dos::getdisk(), 0);        // a chdir on another drive does not select it
  EXPECT_EQ(CurDir(1), "TOOLS\\SUB");
  EXPECT_EQ(CurDir(2), "DATA");
  EXPECT_EQ(CurDir(0), "TOOLS\\SUB");

  dos::setdisk(1);
  EXPECT_EQ(CurDir(0), "DATA");
  ASSERT_EQ(dos::chdir("A:.."), 0);
  EXPECT_EQ(CurDir(1), "TOOLS");
  EXPECT_EQ(dos::chdir("A:\\NOSUCH"), -1);
  EXPECT_EQ(CurDir(1), "TOOLS");
}

using DosPaths = testsupport::ProgramStateTest;

TEST_F(DosPaths, ResolvesMixedCaseAndStopsDotDotAtTheRoot) {
  DriveSandbox sb;
  sb.WriteFile('A', "Doc/Memo.txt", "hello");
  struct Case {
    const char* dos;
    const char* host_below;  // expected host path below the drive folder
    const char* dos_form;
  } cases[] = {
      {"A:\\DOC\\MEMO.TXT", "/Doc/Memo.txt", "A:\\DOC\\MEMO.TXT"},
      {"a:\\doc\\memo.txt", "/Doc/Memo.txt", "A:\\DOC\\MEMO.TXT"},
      {"A:/Doc/./MEMO.TXT", "/Doc/Memo.txt", "A:\\DOC\\MEMO.TXT"},
      {"A:\\..\\..\\DOC\\MEMO.TXT", "/Doc/Memo.txt", "A:\\DOC\\MEMO.TXT"},
      {"A:\\DOC\\..\\..\\X", "/X", "A:\\X"},
      {"A:\\DOC\\LONGFILENAME.TEXT", "/Doc/LONGFILE.TEX", "A:\\DOC\\LONGFILE.TEX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    dos::ResolvedPath r;
    ASSERT_TRUE(dos::ResolvePath(c.dos, r));
    EXPECT_EQ(r.host, std::filesystem::canonical(sb.Folder('A')).string() + c.host_below);
    EXPECT_EQ(r.dos, c.dos_form);
  }
  dos::ResolvedPath r;
  EXPECT_FALSE(dos::ResolvePath("A:\\NOSUCH\\FILE", r));  // a parent must exist
  EXPECT_FALSE(dos::ResolvePath("Q:\\FILE", r));          // an unmapped drive
}

TEST_F(DosPaths, SymbolicLinkOutOfTheDriveIsRefused) {
  DriveSandbox sb;
  testsupport::TempDir outside;
  testsupport::WriteHostFile(outside.path().string() + "/SECRET.TXT", "outside");
  ASSERT_EQ(::symlink(outside.path().c_str(), (sb.Folder('A') + "/OUT").c_str()), 0);
  ASSERT_EQ(::symlink((outside.path().string() + "/SECRET.TXT").c_str(), (sb.Folder('A') + "/LINK.TXT").c_str()), 0);
  ASSERT_EQ(::symlink((outside.path().string() + "/NEW.TXT").c_str(), (sb.Folder('A') + "/DANGLE.TXT").c_str()), 0);
  sb.WriteFile('A', "IN/FILE.TXT", "inside");
  ASSERT_EQ(::symlink((sb.Folder('A') + "/IN").c_str(), (sb.Folder('A') + "/ALIAS").c_str()), 0);

  for (const char* path : {"A:\\OUT\\SECRET.TXT", "A:\\OUT\\NEW.TXT", "A:\\LINK.TXT", "A:\\DANGLE.TXT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos::fopen(path, "w"), nullptr);
    EXPECT_EQ(dos::fopen(path, "r"), nullptr);
  }
  EXPECT_EQ(dos::mkdir("A:\\OUT\\DIR"), -1);
  EXPECT_EQ(dos::remove("A:\\LINK.TXT"), -1);
  EXPECT_EQ(testsupport::ReadHostFile(outside.path().string() + "/SECRET.TXT"), "outside");
  EXPECT_FALSE(testsupport::HostExists(outside.path().string() + "/NEW.TXT"));
  EXPECT_FALSE(testsupport::HostExists(outside.path().string() + "/DIR"));

  // Relative links: one that climbs out is refused, one that stays inside is followed.
  std::filesystem::create_directories(sb.Folder('A') + "/SUB");
  ASSERT_EQ(::symlink("../../..", (sb.Folder('A') + "/SUB/UP").c_str()), 0);
  ASSERT_EQ(::symlink("../IN", (sb.Folder('A') + "/SUB/BACK").c_str()), 0);
  EXPECT_EQ(dos::mkdir("A:\\SUB\\UP\\DIR"), -1);
  EXPECT_EQ(dos::chdir("A:\\SUB\\UP"), -1);

  // Links that stay inside the drive are followed, absolute or relative.
  for (const char* path : {"A:\\ALIAS\\FILE.TXT", "A:\\SUB\\BACK\\FILE.TXT"}) {
    SCOPED_TRACE(path);
    dos::FilePtr f(dos::fopen(path, "r"));
    ASSERT_TRUE(f);
    char buf[16];
    EXPECT_STREQ(dos::fgets(buf, sizeof buf, f.get()), "inside");
  }
}

// A path that cannot be resolved says why: the error and the place, as a reason for the
// restore log.
TEST_F(DosPaths, AFailedResolutionSaysWhy) {
  DriveSandbox sb("A=fixed B=floppy");
  testsupport::TempDir outside;
  sb.WriteFile('A', "PLAIN", "a file");
  ASSERT_EQ(::symlink(outside.path().c_str(), (sb.Folder('A') + "/OUT").c_str()), 0);
  std::filesystem::remove_all(sb.Folder('B'));  // no disk in B:
  struct Case {
    const char* path;
    int error;
    const char* names;  // what the reason names
  };
  const Case cases[] = {
      {"Q:\\X", ENODEV, "drive Q:"},
      {"A:\\NONE\\X", ENOENT, "A:\\NONE"},
      {"A:\\PLAIN\\X", ENOTDIR, "A:\\PLAIN"},
      {"A:\\...", ENOENT, "..."},
      {"A:\\OUT\\X", 0, "A:\\OUT is a link that leads out"},
      {"B:\\X", ENOMEDIUM, "drive B:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dos::ResolvedPath r;
    EXPECT_FALSE(dos::ResolvePath(c.path, r));
    EXPECT_EQ(r.failure.error, c.error) << r.failure.Reason();
    EXPECT_NE(r.failure.what.find(c.names), std::string::npos) << r.failure.Reason();
  }
}

// A link swapped in between the walk and the use leads nowhere: a folder already walked
// is held open (what is made lands in it, wherever it was moved inside the drive), and
// the last entry is opened or made without following a link.
TEST_F(DosPaths, ALinkSwappedInAfterTheWalkCannotLeadOut) {
  DriveSandbox sb;
  testsupport::TempDir outside;
  const std::string out = outside.path().string();
  const std::string a = sb.Folder('A');
  auto swap_folder = [&] {
    std::filesystem::rename(a + "/SUB", a + "/KEPT");
    std::filesystem::create_directory_symlink(out, a + "/SUB");
  };
  auto swap_file = [&] {
    std::filesystem::remove(a + "/SUB/OLD.TXT");
    std::filesystem::create_symlink(out + "/OLD.TXT", a + "/SUB/OLD.TXT");
  };
  struct Case {
    const char* what;
    std::function<void()> swap;
    std::function<bool()> use;  // true when the service reported success
    const char* inside;         // where a success lands, below A:
  };
  const Case cases[] = {
      {"new file, folder swapped", swap_folder,
       [] { return dos::FilePtr(dos::fopen("A:\\SUB\\NEW.TXT", "w")) != nullptr; }, "KEPT/NEW.TXT"},
      {"old file, folder swapped", swap_folder,
       [] {
         dos::FilePtr f(dos::fopen("A:\\SUB\\OLD.TXT", "w"));
         return f && dos::fputs("new", f.get()) == 0;
       },
       "KEPT/OLD.TXT"},
      {"old file swapped", swap_file, [] { return dos::FilePtr(dos::fopen("A:\\SUB\\OLD.TXT", "w")) != nullptr; },
       nullptr},
      {"new folder", swap_folder, [] { return dos::mkdir("A:\\SUB\\DIR") == 0; }, "KEPT/DIR"},
      {"removal", swap_folder, [] { return dos::remove("A:\\SUB\\OLD.TXT") == 0; }, nullptr},
      {"rename", swap_folder, [] { return dos::rename("A:\\SUB\\OLD.TXT", "A:\\SUB\\MOVED.TXT") == 0; },
       "KEPT/MOVED.TXT"},
  };
  static std::function<void()> swap;
  host::after_walk_hook = [] { swap(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(a + "/SUB");
    std::filesystem::remove_all(a + "/KEPT");
    sb.WriteFile('A', "SUB/OLD.TXT", "old");
    testsupport::WriteHostFile(out + "/OLD.TXT", "outside");
    swap = c.swap;
    const bool done = c.use();
    swap = [] {};
    EXPECT_EQ(testsupport::ReadHostFile(out + "/OLD.TXT"), "outside");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
    if (c.inside) {
      EXPECT_TRUE(done);
      EXPECT_TRUE(sb.Exists('A', c.inside));
    }
  }
  host::after_walk_hook = nullptr;
}

// A folder is listed only for a name not there as DOS writes it, and what another
// program changes there afterwards is seen: a name added in another case is found, a
// name removed is no longer found.
TEST_F(DosPaths, ChangesAfterAListingAreSeen) {
  DriveSandbox sb;
  const std::string a = sb.Folder('A');
  // An old time on the folder, so that any change to it shows even where the kernel
  // keeps coarse times.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old_times, 0), 0);
  dos::ResolvedPath r;
  ASSERT_TRUE(dos::ResolvePath("A:\\DOC", r));
  EXPECT_FALSE(r.exists);
  std::filesystem::create_directory(a + "/doc");
  ASSERT_TRUE(dos::ResolvePath("A:\\DOC\\X.TXT", r));
  EXPECT_EQ(r.host, std::filesystem::canonical(a).string() + "/doc/X.TXT");
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old_times, 0), 0);
  std::filesystem::remove(a + "/doc");
  ASSERT_TRUE(dos::ResolvePath("A:\\DOC", r));
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(dos::mkdir("A:\\DOC"), 0);
  EXPECT_EQ(dos::chdir("A:\\DOC"), 0);
  EXPECT_TRUE(sb.Exists('A', "DOC"));
}

// A name to be made must not meet a host entry DOS cannot see: a write would follow it.
TEST_F(DosPaths, NoWriteThroughAHostEntryDosCannotSee) {
  DriveSandbox sb;
  testsupport::TempDir outside;
  const std::string target = outside.path().string() + "/GOT";
  struct Case {
    const char* dos;
    std::string host_link;
  } cases[] = {
      {"A:\\.ABC", ".ABC"},                               // a hidden entry
      {"A:\\\x80.TXT", U8(u8"\uFFFD.TXT")},             // a byte code page 932 lacks
      {"A:\\\xED\x40.TXT", U8(u8"\u7E8A.TXT")},        // 纊, found again as itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_link);
    ASSERT_EQ(::symlink(target.c_str(), (sb.Folder('A') + "/" + c.host_link).c_str()), 0);
    EXPECT_EQ(dos::fopen(c.dos, "w"), nullptr);
    EXPECT_EQ(dos::mkdir(c.dos), -1);
    EXPECT_FALSE(testsupport::HostExists(target));
  }
  dos::ResolvedPath r;
  EXPECT_FALSE(dos::ResolvePath("A:\\X?Y.TXT", r));  // no DOS name: nothing is made
}

// A name with a double-byte character code page 932 does not have is not made: on the
// host it would hold U+FFFD, and DOS would never find it again.
TEST_F(DosPaths, NoNameIsMadeThatCouldNotBeFoundAgain) {
  DriveSandbox sb;
  for (const char* dos : {"A:\\\x82\x43.TXT", "A:\\\xEB\xEB\xEB\xEB", "A:\\OK.\xEB\xEB"}) {
    SCOPED_TRACE(dos);
    EXPECT_EQ(dos::fopen(dos, "w"), nullptr);
    EXPECT_EQ(dos::mkdir(dos), -1);
    EXPECT_EQ(dos::ReplaceFile(dos, "w", [](dos::File*) { return true; }), -1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(sb.Folder('A')));
}

// Code page 932 has two byte forms of the NEC and IBM row characters; both name the
// one host name they convert to.
TEST_F(DosPaths, NecAndIbmRowCharactersAreFoundAgain) {
  DriveSandbox sb;
  ASSERT_EQ(dos::mkdir("A:\\\xED\x40"), 0);  // 纊 in the NEC-selected IBM row
  ASSERT_EQ(dos::mkdir("A:\\\x87\x90"), 0);  // ≒ in the NEC row
  EXPECT_EQ(dos::chdir("A:\\\xED\x40"), 0);
  EXPECT_EQ(dos::chdir("A:\\\xFA\x5C"), 0);  // the IBM form of the same character
  EXPECT_EQ(dos::chdir("A:\\\x87\x90"), 0);
  EXPECT_EQ(dos::mkdir("A:\\\xFA\x5C"), -1);  // it exists already
}

TEST_F(DosPaths, ShiftJisDirectoryIsCreatedAsItsUtf8NameAndFoundAgain) {
  DriveSandbox sb;
  // ソフト and 表 carry the trail byte 0x5C, which must not split the name.
  ASSERT_EQ(dos::mkdir("A:\\ソフト"), 0);
  ASSERT_EQ(dos::mkdir("A:\\ソフト\\表計算"), 0);
  EXPECT_TRUE(sb.Exists('A', U8(u8"ソフト/表計算")));

  dos::FindBlock block;
  ASSERT_EQ(dos::findfirst("A:\\ソフト\\*.*", &block, dos::kAttrDirectory), 0);
  EXPECT_STREQ(block.name, "表計算");
  EXPECT_EQ(block.attrib & dos::kAttrDirectory, dos::kAttrDirectory);
  EXPECT_EQ(dos::findnext(&block), -1);

  ASSERT_EQ(dos::chdir("A:\\ソフト\\表計算"), 0);
  EXPECT_EQ(CurDir(1), "ソフト\\表計算");
}

TEST_F(DosPaths, NamesAreMadeInUpperCase) {
  DriveSandbox sb;
  dos::FilePtr f(dos::fopen("A:\\readme.txt", "w"));
  ASSERT_TRUE(f);
  EXPECT_TRUE(sb.Exists('A', "README.TXT"));
  EXPECT_EQ(dos::mkdir("A:\\README.TXT"), -1);  // exists already
}

}  // namespace
