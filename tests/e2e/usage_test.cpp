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

// The result of one run: the exit status and the whole text of each output, read back from the
// files once the shell has ended.
struct Outcome {
  // The exit status, or -1 when the shell did not exit by itself, as when a signal ended it; no
  // test here expects -1, so such an end fails the status check.
  int status;
  std::string out, err;
};

// Runs the program with HOME an empty folder and neither a drive map nor a config
// folder of its own, under the locale lang, standard input from /dev/null and the
// outputs to files beside it.
Outcome RunMiraloft(const TempDir& temp, const std::string& arguments, const std::string& lang = "C.UTF-8") {
  // One level below the temporary folder, so that the outputs written to ../out and ../err stay
  // out of it and the tests can take an empty home as proof that the program made nothing.
  const fs::path home = temp.path() / "home";
  fs::create_directories(home);
  // The arguments go in unquoted so that the shell splits them into words; a caller must quote
  // what the shell would expand, as '-?' is. LC_ALL and LC_MESSAGES are removed because either
  // would take precedence over LANG and the lang parameter would have no effect.
  const std::string command =
      "cd " + ShellQuote(home.string()) +
      " && env -u MIRALOFT -u MIRALOFT_DRIVES -u XDG_CONFIG_HOME -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=" + lang +
      " HOME=" + ShellQuote(home.string()) + " " + ShellQuote(MIRALOFT_BINARY) + " " + arguments +
      " </dev/null >../out 2>../err";
  // The shell's own status is that of the program, the last command of the && list; system() gives
  // it in the encoded form that the wait macros take apart.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHostFile(temp.path() / "out"), ReadHostFile(temp.path() / "err")};
}

// Both languages are looked for in the output of one run under one locale, so the help must carry
// the two texts together.
TEST(Usage, HelpIsWrittenOnStandardOutputInBothLanguages) {
  // -Z, a drive argument and --overwrite before it change nothing; /? is the DOS spelling.
  for (const char* arguments : {"--help", "'-?'", "'/?'", "-Z B: --help", "--overwrite --help"}) {
    SCOPED_TRACE(arguments);
    // A new folder for each spelling: the check for an empty home then speaks of this run alone.
    TempDir temp;
    const Outcome r = RunMiraloft(temp, arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& part :
         {U8(u8"使い方: miraloft"), std::string("Usage: miraloft"), std::string("MIRALOFT_DRIVES"),
          std::string("~/pc98/hd"), std::string("Exit status"), U8(u8"終了コード"), std::string("-Wdir"),
          std::string("  2  a directory failed"),
          U8(u8"  --overwrite     リストア先の内容の違うファイルを置き換える (モードは元のまま)\n"),
          std::string("  --overwrite     replace files of other contents in the restore folder, each\n"),
          // Disk images, a glob for a whole set, the function keys, the restore log, the
          // summary and the end by a signal, in both languages.
          U8(u8"ベタイメージ (.hdm .img .xdf .dup)、.fdi、.d88 (.d98 .88d)、\n"),
          U8(u8".imd、.nfd (r0 と r1)、.fdd、.dim、1.44 MB 1.2 MB 720 KB\n"),
          std::string("raw 2HD image (.hdm .img .xdf .dup), an .fdi, a .d88 (.d98\n"),
          std::string(".88d), an .imd, an .nfd (revision 0 or 1), an .fdd, a .dim or\n"),
          std::string("a raw image of another size (1.44 MB, 1.2 MB, 720, 640, 320\n"),
          U8(u8"最後の要素をグロブ (* ? [...]) にすると、ディスクセット全体\n"),
          U8(u8"1 台のドライブに入れる (例 B=floppy:~/backup/DISK*)。"),
          std::string("Its last component may be a glob (* ? [...]) naming a whole\n"),
          std::string("before DISK10): B=floppy:~/backup/DISK*."),
          U8(u8"キー:\n  F1, F2, ...     ドライブマップの 1 番目、2 番目、... のフロッピードライブに\n"),
          std::string("Keys:\n  F1, F2, ...     put the next disk of its set into the first, second, ...\n"),
          U8(u8"  XDG_STATE_HOME   リストアログ (ディレクトリごとに 1 行) は\n"
             u8"                   $XDG_STATE_HOME/miraloft/restore.log、\n"
             u8"                   なければ ~/.local/state/miraloft/restore.log\n"),
          std::string("  XDG_STATE_HOME   the restore log (one line per directory) is\n"
                      "                   $XDG_STATE_HOME/miraloft/restore.log,\n"
                      "                   otherwise ~/.local/state/miraloft/restore.log\n"),
          U8(u8"端末を戻した後、実行の要約 (件数、"), U8(u8"を標準出力に表示します。\n"),
          std::string("After the terminal is given back, a summary of the run"),
          std::string("is written on standard output.\n"), U8(u8"\n  0  すべてのディレクトリをリストアした"),
          U8(u8"\n  2  リストアできなかったか飛ばしたディレクトリがある"), U8(u8"\n  1  エラーで終了した"),
          U8(u8"中止した\n  シグナルで終わったときは、そのシグナルで終了する (シェルでは 128 + N)\n"),
          std::string("\n  0  every directory was restored"), std::string("\n  1  ended on an error"),
          std::string("stopped\n  ended by a signal, it ends by that signal (the shell shows 128 + N)\n"),
          // The run without a terminal, and what goes where.
          U8(u8"        miraloft --unattended [スイッチ...] ソースドライブ... リストアドライブ\n"),
          U8(u8"  --unattended    端末なしの全リストア (スクリプト、cron 用): 質問にはすべて\n"
             u8"                  N と答え、標準出力には要約だけ、"),
          std::string("       miraloft --unattended [switches...] source drives... restore drive\n"),
          std::string("  --unattended    a full restore without a terminal (scripts, cron): every\n"
                      "                  question answered as N answers it; the summary alone on\n")}) {
      // Each part is searched for on its own, so their order is not tested; EXPECT lets one run
      // report all the parts that are missing.
      EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    EXPECT_TRUE(fs::is_empty(temp.path() / "home")) << "a folder was made";
  }
}

// Every line of the help fits an 80-column terminal, in each language (a character of
// three or more UTF-8 bytes is a Japanese one, two columns wide).
TEST(Usage, EveryLineOfTheHelpFitsEightyColumns) {
  for (const char* lang : {"C.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(lang);
    TempDir temp;
    const Outcome r = RunMiraloft(temp, "--help", lang);
    // Without this stop, a run that wrote nothing would pass, as the loop below would find no line
    // to measure.
    ASSERT_EQ(r.status, 0);
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = r.out.substr(start, end - start);
      size_t columns = 0;
      for (size_t i = 0; i < line.size(); ++i) {
        // Unsigned, because where char is signed a byte such as 0xE3 would be negative and never
        // reach 0xE0 in the comparison below.
        const auto c = static_cast<unsigned char>(line[i]);
        // Bytes of the form 10xxxxxx continue a character whose first byte has already been
        // counted.
        if ((c & 0xC0) == 0x80) continue;
        // A first byte from 0xE0 up begins a character of three or four bytes. The 19 bytes of
        // "使い方: miraloft" thus count as 3 * 2 + 10 = 16 columns.
        columns += c >= 0xE0 ? 2 : 1;
      }
      EXPECT_LE(columns, 80u) << line;
    }
  }
}

// Each text searched for runs over two line breaks, from the end of the -B entry to the start of
// the -M entry, so the switch line is found only between these two neighbours.
TEST(Usage, TheArchiverSwitchLineStandsInItsPlaceInBothLanguages) {
  TempDir temp;
  const Outcome r = RunMiraloft(temp, "--help");
  ASSERT_EQ(r.status, 0);
  for (const std::string& lines :
       {U8(u8"、-B で空)\n  -H -L -K -Z     アーカイバ LHARC、LARC、PKUNPAK、PKUNZIP (既定 LHARC)\n  -M  "),
        std::string("-B: none)\n  -H -L -K -Z     archiver LHARC, LARC, PKUNPAK or PKUNZIP (default LHARC)\n"
                    "  -M  ")}) {
    EXPECT_NE(r.out.find(lines), std::string::npos) << lines << "\n" << r.out;
  }
}

TEST(Usage, VersionIsTheTitleLinesVersion) {
  TempDir temp;
  const Outcome r = RunMiraloft(temp, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Must hold before the substr below, which throws when the output is shorter than the nine
  // characters of the prefix.
  ASSERT_EQ(r.out.rfind("MIRALOFT ", 0), 0u) << r.out;
  // Cuts off the 9 characters of the prefix and the newline at the end: "MIRALOFT 1.23\n" has 14
  // characters, and the 14 - 10 = 4 after the prefix are "1.23".
  const std::string version = r.out.substr(9, r.out.size() - 10);
  EXPECT_EQ(r.out.back(), '\n');
  // Compares with the constant the test is built with, so a new version number needs no change
  // here.
  EXPECT_TRUE(std::string(TitleLine).ends_with("Version " + version)) << r.out;
  EXPECT_TRUE(fs::is_empty(temp.path() / "home"));
}

TEST(Usage, AnUnknownDoubleDashArgumentEndsWithAMessage) {
  // Wrong case, an added "=all" and one letter too many are all unknown: an option counts only
  // when spelled exactly. A bare "--" is refused like the others.
  for (const char* argument : {"--frob", "--", "--HELP", "--help=all", "--versions", "--OVERWRITE", "--overwrites"}) {
    SCOPED_TRACE(argument);
    TempDir temp;
    const Outcome r = RunMiraloft(temp, std::string("-Z ") + argument + " A:");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Searched for with its quotes, since a bare "--" would be found in any other option the
    // message names.
    EXPECT_NE(r.err.find(std::string("'") + argument + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(temp.path() / "home"));
  }
}

}  // namespace
