// The layer check, run as a program on the source tree and on copies with one offence
// planted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProgram;
using testsupport::TempDir;

const fs::path kSource = MIRALOFT_SOURCE_DIR;
const fs::path kCheck = kSource / "tools" / "check-layers";

TEST(LayerCheck, TheTreeKeepsItsLayers) {
  const auto result = RunProgram({kCheck.string(), kSource.string()}, kSource);
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST(LayerCheck, AnIncludeAgainstTheLayersFails) {
  struct Case {
    const char* file;
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"host/sjis.cpp", "#include \"ui/window_stack.h\"", "ui/ is above host/"},
      {"common/program_state.cpp", "#include \"shell/lifecycle.h\"", "shell/ is above common/"},
      {"index/backup_index.cpp", "  #  include \"restore/full_restore.h\"", "restore/ is above index/"},
      {"ui/menu.cpp", "#include <unistd.h>", "platform header <unistd.h>"},
      {"restore/kestovan.cpp", "#include \"extra/thing.h\"", "in no layer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir copy;
    fs::copy(kSource / "src", copy.path() / "src", fs::copy_options::recursive);
    std::ofstream(copy.path() / "src" / c.file, std::ios::app) << "\n" << c.line << "\n";
    const auto result = RunProgram({kCheck.string(), copy.path().string()}, copy.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.file), std::string::npos) << result.output;
  }
}

}  // namespace
