// --help, --version and unknown "--" arguments: answered through the binary without a
// terminal, before anything is made.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/program_state.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::ShellQuote;
using testsupport::TempDir;
using testsupport::U8;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the program with HOME an empty folder and neither a drive map nor a config
// folder of its own, standard input from /dev/null and the outputs to files beside it.
Outcome RunMiraloft(const TempDir& temp, const std::string& arguments) {
  const fs::path home = temp.path() / "home";
  fs::create_directories(home);
  const std::string command =
      "cd " + ShellQuote(home.string()) +
      " && env -u MIRALOFT -u MIRALOFT_DRIVES -u XDG_CONFIG_HOME LANG=C.UTF-8 HOME=" + ShellQuote(home.string()) + " " +
      ShellQuote(MIRALOFT_BINARY) + " " + arguments + " </dev/null >../out 2>../err";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHostFile(temp.path() / "out"), ReadHostFile(temp.path() / "err")};
}

TEST(Usage, HelpIsWrittenOnStandardOutputInBothLanguages) {
  // -Z and a drive argument before it change nothing; /? is the DOS spelling.
  for (const char* arguments : {"--help", "'-?'", "'/?'", "-Z B: --help"}) {
    SCOPED_TRACE(arguments);
    TempDir temp;
    const Outcome r = RunMiraloft(temp, arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& part :
         {U8(u8"使い方: miraloft"), std::string("Usage: miraloft"), std::string("MIRALOFT_DRIVES"),
          std::string("~/pc98/hd"), std::string("Exit status"), U8(u8"終了コード"), std::string("-Wdir"),
          std::string("  2  a directory failed")}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    EXPECT_TRUE(fs::is_empty(temp.path() / "home")) << "a folder was made";
  }
}

TEST(Usage, TheArchiverSwitchLineStandsInItsPlaceInBothLanguages) {
  TempDir temp;
  const Outcome r = RunMiraloft(temp, "--help");
  ASSERT_EQ(r.status, 0);
  for (const std::string& lines :
       {U8(u8"、-B だけなら空)\n  -H -L -K -Z     アーカイバ LHARC、LARC、PKUNPAK、PKUNZIP (既定 LHARC)\n  -M  "),
        std::string("-B alone: none)\n  -H -L -K -Z     archiver LHARC, LARC, PKUNPAK or PKUNZIP (default LHARC)\n"
                    "  -M  ")}) {
    EXPECT_NE(r.out.find(lines), std::string::npos) << lines << "\n" << r.out;
  }
}

TEST(Usage, VersionIsTheTitleLinesVersion) {
  TempDir temp;
  const Outcome r = RunMiraloft(temp, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind("MIRALOFT ", 0), 0u) << r.out;
  const std::string version = r.out.substr(9, r.out.size() - 10);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_TRUE(std::string(TitleLine).ends_with("Version " + version)) << r.out;
  EXPECT_TRUE(fs::is_empty(temp.path() / "home"));
}

TEST(Usage, AnUnknownDoubleDashArgumentEndsWithAMessage) {
  for (const char* argument : {"--frob", "--", "--HELP", "--help=all", "--versions"}) {
    SCOPED_TRACE(argument);
    TempDir temp;
    const Outcome r = RunMiraloft(temp, std::string("-Z ") + argument + " A:");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("'") + argument + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(temp.path() / "home"));
  }
}

}  // namespace
