// A copy of a program in a folder that others may write to does not run the archiver
// another user put beside it, and says why; the same layout kept to the user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(BundledArchivers, ACopyInAFolderOthersMayWriteToRunsNoneOfThem) {
  testsupport::TempDir temp;
  const std::string top = fs::canonical(temp.path()).string() + "/top";
  const std::string archivers = (fs::path(top + "/bin/") / MIRALOFT_LIBEXEC_FROM_BIN).lexically_normal().string();
  fs::create_directories(top + "/bin");
  fs::create_directories(top + "/A");
  fs::copy_file(std::string(MIRALOFT_DRIVER_DIR) + "/run_command", top + "/bin/run_command");
  testsupport::WriteHostProgram(archivers + "/LHARC", "#!/bin/sh\n: > '" + top + "/ran'\n");
  const std::vector<std::string> env = {"PATH=", "MIRALOFT_PATH=", "MIRALOFT_DRIVES=A=fixed:" + top + "/A",
                                        "HOME=" + top};

  ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
  const auto refused = testsupport::RunProgram({top + "/bin/run_command", "LHARC"}, top, env);
  EXPECT_EQ(refused.output,
            "status -1: no program LHARC in MIRALOFT_PATH, the bundled archivers or PATH (the bundled "
            "archivers were not used: " +
                top + " is writable by others)\n");
  EXPECT_FALSE(fs::exists(top + "/ran"));

  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  const auto run = testsupport::RunProgram({top + "/bin/run_command", "LHARC"}, top, env);
  EXPECT_EQ(run.output, "status 0\n");
  EXPECT_TRUE(fs::exists(top + "/ran"));
}

}  // namespace
