#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "dos/dos_dir.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DriveMap, ParsesLettersKindsAndFolders) {
  host::DriveEntry map[host::kDriveLetters];
  std::string error;
  ASSERT_TRUE(host::ParseDriveMap("A=fixed:/srv/pc98/hd;b=floppy:/srv/pc98/fd1;;C=floppy:/srv/fd2/", map, error));
  EXPECT_EQ(map[0].kind, host::DriveKind::kFixed);
  EXPECT_EQ(map[0].folder, "/srv/pc98/hd");
  EXPECT_EQ(map[1].kind, host::DriveKind::kFloppy);
  EXPECT_EQ(map[2].folder, "/srv/fd2");
  EXPECT_EQ(map[3].kind, host::DriveKind::kNone);
}

TEST(DriveMap, RejectsMalformedValuesWithAMessage) {
  for (const char* bad : {"A", "A:fixed:/x", "A=fixed", "A=fixed:", "A=tape:/x", "1=fixed:/x",
                          "Z=fixed:/x", "A=fixed:/x;A=floppy:/y"}) {
    host::DriveEntry map[host::kDriveLetters];
    std::string error;
    EXPECT_FALSE(host::ParseDriveMap(bad, map, error)) << bad;
    EXPECT_NE(error.find("MIRALOFT_DRIVES"), std::string::npos) << bad;
  }
}

TEST(DriveMap, TildeIsHomeAndRelativeFoldersAreRefused) {
  const ScopedEnv home("HOME", "/home/user");
  host::DriveEntry map[host::kDriveLetters];
  std::string error;
  ASSERT_TRUE(host::ParseDriveMap("A=fixed:~/restored/;B=floppy:~;C=floppy:/abs/~/x", map, error)) << error;
  EXPECT_EQ(map[0].folder, "/home/user/restored");
  EXPECT_EQ(map[1].folder, "/home/user");
  EXPECT_EQ(map[2].folder, "/abs/~/x");

  // Each refusal names the entry at fault, not only the variable.
  for (const char* bad : {"hd", "./hd", "../hd", "~user/hd", "~hd", "restored/~/x"}) {
    const std::string entry = std::string("B=floppy:") + bad;
    SCOPED_TRACE(entry);
    EXPECT_FALSE(host::ParseDriveMap(("A=fixed:/ok;" + entry).c_str(), map, error));
    EXPECT_NE(error.find("'" + entry + "'"), std::string::npos) << error;
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
  }
}

TEST(DriveMap, TildeWithoutHomeIsAnError) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    const ScopedEnv home("HOME", value);
    host::DriveEntry map[host::kDriveLetters];
    std::string error;
    EXPECT_FALSE(host::ParseDriveMap("A=fixed:~/hd", map, error));
    EXPECT_NE(error.find("'A=fixed:~/hd'"), std::string::npos) << error;
    EXPECT_NE(error.find("HOME"), std::string::npos) << error;
  }
}

// Without HOME neither the default map nor Z: may fall back to a folder every user
// shares: the start fails with a message and makes nothing.
TEST(InitDrives, WithoutHomeNeedsTheDriveMapAndAConfigFolder) {
  testsupport::TempDir dir;
  const std::string drives = "A=fixed:" + (dir.path() / "hd").string();
  const std::string config = (dir.path() / "config").string();
  const ScopedEnv home("HOME", nullptr);
  struct Case {
    const char* drives;
    const char* xdg;
    bool ok;
    const char* named;  // what the message names
  };
  const Case cases[] = {
      {nullptr, nullptr, false, "HOME"},
      {nullptr, config.c_str(), false, "MIRALOFT_DRIVES"},
      {drives.c_str(), nullptr, false, "XDG_CONFIG_HOME"},
      {drives.c_str(), config.c_str(), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drives ? c.drives : "-") + " / " + (c.xdg ? c.xdg : "-"));
    const ScopedEnv map("MIRALOFT_DRIVES", c.drives);
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    std::string error;
    EXPECT_EQ(host::InitDrives(error), c.ok) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(fs::exists(dir.path() / "hd"), c.ok);
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "config" / "miraloft"));
  // Leave the drive state as the other tests expect it.
  testsupport::DriveSandbox reset;
}

// The start drive is the one whose folder holds the host's current directory, the
// deepest such; a sibling folder whose name merely begins with a drive's folder is held
// by none.
TEST(InitDrives, StartsInTheDriveWhoseFolderHoldsTheHostDirectory) {
  testsupport::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  for (const char* folder : {"hd/SUB", "hd2/SUB", "hd/FD/DEEP"}) fs::create_directories(root / folder);
  const std::string drives = "A=fixed:" + (root / "hd").string() + ";B=fixed:" + (root / "hd/FD").string();
  const ScopedEnv map("MIRALOFT_DRIVES", drives.c_str());
  const ScopedEnv xdg("XDG_CONFIG_HOME", (root / "config").c_str());
  struct Case {
    const char* host;  // below root
    int drive;
    const char* directory;
  };
  const Case cases[] = {
      {"hd/SUB", 0, "SUB"},
      {"hd2/SUB", 0, ""},  // no drive holds it: the first fixed drive's root
      {"hd/FD/DEEP", 1, "DEEP"},
  };
  const fs::path before = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    fs::current_path(root / c.host);
    std::string error;
    ASSERT_TRUE(host::InitDrives(error)) << error;
    char current[64];
    EXPECT_EQ(dos::getdisk(), c.drive);
    ASSERT_EQ(dos::getcurdir(0, current), 0);
    EXPECT_STREQ(current, c.directory);
  }
  fs::current_path(before);
  testsupport::DriveSandbox reset;
}

using DriveTypeListTest = testsupport::ProgramStateTest;

TEST_F(DriveTypeListTest, FollowsTheMapAndEndsAtTheFirstGap) {
  testsupport::DriveSandbox sb("A=fixed B=floppy C=floppy D=fixed F=floppy");
  const unsigned char* list = pc98::DriveTypeList();
  EXPECT_EQ(list[0], 0x80);
  EXPECT_EQ(list[1], 0x90);
  EXPECT_EQ(list[2], 0x91);
  EXPECT_EQ(list[3], 0x81);
  EXPECT_EQ(list[4], 0x00);  // E: is not mapped, so F: lies beyond the list

  EXPECT_EQ(pc98::DiskSense(0x90), 0x00);
  sb.RemoveDisk('B');
  EXPECT_EQ(pc98::DiskSense(0x90), 0x60);
  EXPECT_EQ(pc98::DiskSense(0x91), 0x00);
  EXPECT_EQ(pc98::DiskSense(0x00), 0x60);
  EXPECT_EQ(pc98::DiskSense(0x95), 0x60);
}

}  // namespace
