// Saving the option file: where it goes, and that a failed save keeps the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_dir.h"
#include "options/option_file.h"
#include "options/options.h"
#include "options_fixture.h"

namespace {

namespace fs = std::filesystem;
using options_testing::OptionsTest;

constexpr char kOldFile[] = "-bOLD\r\n-rA:\\OLD\\\r\n-w\\\r\n-z\r\nB:\r\nA:\r\n";

class OptionSave : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    sandbox_.WriteFile('Z', "MIRALOFT.OPT", kOldFile);
    std::strcpy(Options.KestovanCommand, "NEW");
  }
  // The old file is there, unchanged, and nothing is left beside it.
  void ExpectOldFileKept(long entries = 1) const {
    EXPECT_EQ(sandbox_.ReadFile('Z', "MIRALOFT.OPT"), kOldFile);
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.Folder('Z')), {}), entries);
  }
};

TEST_F(OptionSave, ARelativePathIsInTheStartDirectoryAndTheWorkDirectoryIsCurrentAfter) {
  fs::create_directories(sandbox_.Folder('A') + "/TOOLS");
  fs::create_directories(sandbox_.Folder('C') + "/WORK");
  std::strcpy(StartDirectory, "\\TOOLS");
  std::strcpy(Options.OptionFilePath, "MIRALOFT.OPT");
  std::strcpy(Options.WorkDirectory, "C:\\WORK\\");
  dos::setdisk(1);

  ASSERT_EQ(WriteOptionFile(), 1);
  EXPECT_TRUE(sandbox_.Exists('A', "TOOLS/MIRALOFT.OPT"));
  EXPECT_FALSE(sandbox_.Exists('A', "TOOLS/MIRALOFT.$$$"));
  char dir[80];
  EXPECT_EQ(dos::getdisk(), 2);
  ASSERT_EQ(dos::getcurdir(3, dir), 0);
  EXPECT_STREQ(dir, "WORK");
}

TEST_F(OptionSave, AFileThatCannotBeCreatedIsReported) {
  fs::create_directories(sandbox_.Folder('C') + "/WORK");
  std::strcpy(Options.WorkDirectory, "C:\\WORK\\");
  std::strcpy(Options.OptionFilePath, "C:\\MISSING\\MIRALOFT.OPT");
  EXPECT_EQ(WriteOptionFile(), 0);
  EXPECT_EQ(dos::getdisk(), 2);  // the work directory is current all the same
  ExpectOldFileKept();
}

// Leftovers of saves that were killed, under any name, stand in no save's way.
TEST_F(OptionSave, LeftoversOfEarlierSavesDoNotBlockASaveAndStayAsTheyAre) {
  const std::string stem = sandbox_.Folder('Z') + "/MIRALOFT.$$";
  fs::create_directories(stem + "$");
  for (const char* last : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
    testsupport::WriteHostFile(stem + last, "mine");
  EXPECT_EQ(WriteOptionFile(), 1);
  EXPECT_EQ(WriteOptionFile(), 1);
  EXPECT_NE(sandbox_.ReadFile('Z', "MIRALOFT.OPT"), kOldFile);
  EXPECT_TRUE(fs::is_directory(stem + "$"));
  EXPECT_EQ(testsupport::ReadHostFile(stem + "9"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.Folder('Z')), {}), 12);
}

TEST_F(OptionSave, AWriteErrorIsReportedAndKeepsTheOldFile) {
  // A file size limit makes the write of the new file fail when its buffer is flushed,
  // as a full disk would; only the child process carries the limit.
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 8;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteOptionFile() == 0 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  ExpectOldFileKept();
}

// A tiny tmpfs mounted over a folder, unmounted when the object goes.
class TinyFileSystem {
 public:
  explicit TinyFileSystem(const std::string& folder) : folder_(folder) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~TinyFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Takes every free block.
  void Fill() const {
    std::ofstream filler(folder_ + "/FILLER", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(OptionSave, ASaveOntoAFullDiskKeepsTheOldFile) {
  const TinyFileSystem disk(sandbox_.Folder('Z'));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << ")";
  sandbox_.WriteFile('Z', "MIRALOFT.OPT", kOldFile);
  disk.Fill();
  EXPECT_EQ(WriteOptionFile(), 0);
  ExpectOldFileKept(2);  // and the filler
}

}  // namespace
