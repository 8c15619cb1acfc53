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

// Runs tools/check-layers as a child process and judges it by exit status and output. The real
// source tree must pass with status 0. Then src is copied to a temporary folder once for each
// planted include, and the check must fail there, naming both the broken rule and the file. The
// script comes from the source tree in both tests; its argument says which tree to look at.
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
  // The spaces around # in the backup_index.cpp row make sure that the check reads a directive as
  // the preprocessor does, not as fixed text.
  const Case cases[] = {
      {"text/sjis.cpp", "#include \"ui/window_stack.h\"", "ui/ is above text/"},
      {"dos/dos_path.cpp", "#include \"console/conio.h\"", "console/ is above dos/"},
      {"common/program_state.cpp", "#include \"shell/lifecycle.h\"", "shell/ is above common/"},
      {"index/backup_index.cpp", "  #  include \"restore/full_restore.h\"", "restore/ is above index/"},
      {"restore/kestovan.cpp", "#include \"extra/thing.h\"", "in no layer"},
      // A room's private header, from another room and from above.
      {"programs/command.cpp", "#include \"dos/internal/dos_state.h\"", "private to dos/"},
      {"restore/directory_restore.cpp", "#include \"console/internal/console_terminal_state.h\"", "private to console/"},
      // Platform headers: in the host rooms only, and there only those allowed.
      {"ui/menu.cpp", "#include <unistd.h>", "<unistd.h>, which is no C++ standard header"},
      {"restore/full_restore.cpp", "#include <pwd.h>", "<pwd.h>, which is no C++ standard header"},
      {"ui/file_selector.cpp", "#include <fnmatch.h>", "<fnmatch.h>, which is no C++ standard header"},
      {"common/directories.cpp", "#include <sys/mman.h>", "<sys/mman.h>, which is no C++ standard header"},
      {"dos/dos_file.cpp", "#include <zlib.h>", "<zlib.h>, which is on no allow-list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh copy for each case keeps an earlier offence from causing this one's failure.
    TempDir copy;
    fs::copy(kSource / "src", copy.path() / "src", fs::copy_options::recursive);
    // Append mode leaves the real file in place, and the leading newline gives the include a line
    // of its own. The stream is a temporary, so the text is flushed and the file closed before the
    // check starts.
    std::ofstream(copy.path() / "src" / c.file, std::ios::app) << "\n" << c.line << "\n";
    const auto result = RunProgram({kCheck.string(), copy.path().string()}, copy.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.file), std::string::npos) << result.output;
  }
}

}  // namespace
