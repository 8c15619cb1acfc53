// Outside programs on the real terminal (tmux): each runs in a process group of its own
// that never outlives the program, whatever way the program ends; the heading before
// each archiver run starts on a cleared screen at the top; the character set one leaves
// does not reach the program's screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/processes.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

using testsupport::Alive;
using testsupport::Ends;
using testsupport::HostExists;
using testsupport::ReadHostFile;
using testsupport::ShellQuote;
using testsupport::Tmux;
using testsupport::U8;
using testsupport::WriteHostFile;
using testsupport::WriteHostProgram;

// A tmux pane running a batch restore from B: into A: with the archiver script as ARC
// (in a folder of MIRALOFT_PATH); B: holds disk 1 of a set of two directories.
class Restore {
 public:
  // job_control: run by a shell with job control (set -m), so the program's group is a
  // job of its own below the shell.
  explicit Restore(const std::string& script, bool job_control = false) {
    std::filesystem::create_directories(dir_ + "/B");
    ok_ = WriteHostFile(dir_ + "/B/INDEX001.TXT",
                        "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n0002B0000002.LZH C:\\DATA\\D02\r\n") &&
          WriteHostFile(dir_ + "/B/B0000001.LZH", "1") && WriteHostFile(dir_ + "/B/B0000002.LZH", "2") &&
          WriteHostProgram(dir_ + "/bin/ARC", "#!/bin/sh\nDIR=" + ShellQuote(dir_) + "\n" + script) &&
          Start(job_control);
  }
  bool Started() const { return ok_; }

  bool Start(bool job_control) {
    for (const char* folder : {"/A", "/config/miraloft"}) std::filesystem::create_directories(dir_ + folder);
    const testsupport::ProgramSetup setup{dir_ + "/A",
                                          "A=fixed:" + dir_ + "/A;B=floppy:" + dir_ + "/B",
                                          dir_ + "/config",
                                          {"HOME=" + dir_, "MIRALOFT_PATH=" + dir_ + "/bin"}};
    return tmux.StartShell((job_control ? "set -m; " : "") + testsupport::ProgramLine(setup, {"-AARC", "B:", "A:"}));
  }
  const std::string& Dir() const { return dir_; }

  // The number a script wrote into the file name, once it is there; -1 if it never is.
  int Number(const std::string& name) {
    const std::string file = dir_ + "/" + name;
    for (int waited = 0; waited < 10000; waited += 20) {
      if (HostExists(file) && ReadHostFile(file).find('\n') != std::string::npos) return std::stoi(ReadHostFile(file));
      usleep(20 * 1000);
    }
    return -1;
  }

  Tmux tmux;

 private:
  std::string dir_ = tmux.Dir();
  bool ok_ = false;
};

class OutsideProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  }
};

// An archiver that will not stop: it ignores the signals a terminal or a user sends,
// and so does what it starts (SIG_IGN is inherited), a loop that keeps writing.
constexpr const char* kStubborn =
    "trap '' HUP TERM INT QUIT\n"
    "(while :; do echo x >>\"$DIR/late\"; sleep 0.1; done) &\n"
    "echo $! >\"$DIR/late.pid\"\n"
    "echo $PPID >\"$DIR/program.pid\"\n"
    "echo $$ >\"$DIR/archiver.pid\"\n"
    "while :; do sleep 0.1; done\n";

TEST_F(OutsideProgram, ItsGroupEndsWithTheProgramOnEveryWayOut) {
  struct Way {
    const char* name;
    int signal;  // 0: the terminal closes
    int status;
    bool job_control;
  };
  const Way ways[] = {
      {"SIGTERM", SIGTERM, 143, false},
      {"SIGHUP", SIGHUP, 129, false},
      {"SIGQUIT", SIGQUIT, 131, false},
      {"the terminal closes", 0, -1, false},
      // The program's group not orphaned: it must take the foreground back before it
      // gives the terminal back, or SIGTTOU stops it.
      {"SIGTERM under job control", SIGTERM, 143, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Restore r(kStubborn, way.job_control);
    ASSERT_TRUE(r.Started());
    const int archiver = r.Number("archiver.pid");
    const int program = r.Number("program.pid");
    ASSERT_GT(archiver, 0);
    ASSERT_GT(program, 0);
    const int late = r.Number("late.pid");
    ASSERT_GT(late, 0);
    if (way.signal) {
      ASSERT_EQ(kill(program, way.signal), 0);
      EXPECT_EQ(r.tmux.WaitForExit(), way.status) << r.tmux.Capture();
      EXPECT_EQ(r.tmux.ModesAfter(), r.tmux.ModesBefore());
    } else {
      r.tmux.KillServer();
    }
    EXPECT_TRUE(Ends(program)) << "the program did not end";
    EXPECT_TRUE(Ends(archiver)) << "the archiver outlived the program";
    EXPECT_TRUE(Ends(late)) << "what the archiver started outlived the program";
    for (const int pid : {archiver, late}) {
      if (Alive(pid)) kill(pid, SIGKILL);  // a test that failed leaves nothing running
    }
  }
}

// What an archiver leaves running when it exits is ended with it.
TEST_F(OutsideProgram, WhatAnArchiverLeavesBehindIsEnded) {
  Restore r(
      "trap '' HUP TERM\n"
      "(while :; do echo x >>\"$DIR/late\"; sleep 0.1; done) &\n"
      "echo $! >>\"$DIR/left\"\n"
      "exit 0\n");
  ASSERT_TRUE(r.Started());
  // Both directories done, the program asks for disk 2.
  ASSERT_TRUE(r.tmux.WaitForText("INDEX002.TXT")) << r.tmux.Capture();
  const std::string left = ReadHostFile(r.Dir() + "/left");
  int first = 0, second = 0;
  ASSERT_EQ(std::sscanf(left.c_str(), "%d %d", &first, &second), 2) << left;
  EXPECT_FALSE(Alive(first));
  EXPECT_FALSE(Alive(second));
  for (const int pid : {first, second}) {
    if (Alive(pid)) kill(pid, SIGKILL);
  }
  r.tmux.SendKeys({"Escape"});
  EXPECT_EQ(r.tmux.WaitForExit(), 0) << r.tmux.Capture();
}

// ESC[2J clears the screen and homes the cursor: the second heading starts on row 1
// too, not where the first archiver's output left the cursor.
TEST_F(OutsideProgram, EveryHeadingStartsAtTheTopOfAClearedScreen) {
  Restore r(
      "for i in 1 2 3 4 5 6; do echo \"output line $i\"; done\n"
      "case \"$PWD\" in *D02) while [ ! -e \"$DIR/go\" ]; do sleep 0.05; done ;; esac\n"
      "exit 0\n");
  ASSERT_TRUE(r.Started());
  const std::string heading = U8(u8"###ディレクトリA:\\DATA\\D02をリストアしています．．．");
  std::vector<std::string> lines;
  const bool shown = r.tmux.WaitForLines([&](const std::vector<std::string>& rows) {
    lines = rows;
    for (const std::string& row : rows)
      if (row == heading) return true;
    return false;
  });
  ASSERT_TRUE(shown) << r.tmux.Capture();
  ASSERT_TRUE(r.tmux.WaitForText("output line 6")) << r.tmux.Capture();
  lines = r.tmux.Lines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], heading) << r.tmux.Capture();
  EXPECT_EQ(lines[2], "output line 1") << r.tmux.Capture();
  ASSERT_TRUE(WriteHostFile(r.Dir() + "/go", "go"));
  ASSERT_TRUE(r.tmux.WaitForText("INDEX002.TXT")) << r.tmux.Capture();
  r.tmux.SendKeys({"Escape"});
  EXPECT_EQ(r.tmux.WaitForExit(), 0) << r.tmux.Capture();
}

// A join beyond the file-size limit: the write fails (SIGXFSZ is ignored), the
// directory fails as any failed join does, and the joined file is gone; the program
// goes on and ends as asked.
TEST_F(OutsideProgram, AJoinBeyondTheFileSizeLimitFailsCleanly) {
  Tmux tmux;
  const std::string d = tmux.Dir();
  for (const char* folder : {"/A", "/B", "/config/miraloft"}) std::filesystem::create_directories(d + folder);
  ASSERT_TRUE(WriteHostFile(d + "/B/INDEX001.TXT", "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n"));
  ASSERT_TRUE(WriteHostFile(d + "/B/B0000001.001", std::string(6000, 'a')));
  ASSERT_TRUE(WriteHostFile(d + "/B/B0000001.002", std::string(6000, 'b')));
  const testsupport::ProgramSetup setup{
      d + "/A", "A=fixed:" + d + "/A;B=floppy:" + d + "/B", d + "/config", {"HOME=" + d}};
  // At most 8 blocks of 512 bytes in a file, the program's own included.
  ASSERT_TRUE(tmux.StartShell("ulimit -f 8; " + testsupport::ProgramLine(setup, {"B:", "A:"})));
  ASSERT_TRUE(tmux.WaitForText(U8(u8"リストアに失敗しました。"))) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  // Stopped after a failed directory: the status says not everything came back, and
  // the summary names the system's error.
  EXPECT_EQ(tmux.WaitForExit(), 2) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("too large"), std::string::npos) << tmux.Capture();  // EFBIG
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(d + "/A"))
    if (e.is_regular_file()) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// A companion program that ends in the line-drawing character set (ESC ( 0, which
// neither tmux's nor screen's sgr0 undoes): the menu comes back in ASCII, no cell of it
// drawn in that set (tmux's capture marks such cells with SO).
TEST_F(OutsideProgram, TheLineDrawingSetItLeavesDoesNotReachTheMenu) {
  for (const char* term : {"tmux-256color", "screen"}) {
    SCOPED_TRACE(term);
    Tmux tmux;
    const std::string d = tmux.Dir();
    ASSERT_TRUE(
        WriteHostProgram(d + "/bin/KESTOVAN", "#!/bin/sh\nprintf '\\033(0'\ntouch " + ShellQuote(d + "/ran") + "\n"));
    ASSERT_TRUE(tmux.StartProgram({}, {"MIRALOFT_PATH=" + d + "/bin", std::string("TERM=") + term}));
    ASSERT_TRUE(tmux.WaitForText(U8(u8"メインメニュー"))) << tmux.Capture();
    tmux.SendKeys({"Enter"});  // the companion program, the item the bar starts on
    ASSERT_TRUE(tmux.WaitForText(U8(u8"起動オプション／引数の入力"))) << tmux.Capture();
    tmux.SendText("A:");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("KESTOVAN A:")) << tmux.Capture();
    tmux.SendText("Y");
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) {
      return HostExists(d + "/ran") && s.find(U8(u8"メインメニュー")) != std::string::npos &&
             s.find(U8(u8"ＫＥＳＴＯＶＡＮを")) == std::string::npos;
    })) << tmux.Capture();
    const std::string shown = tmux.Capture(true);
    EXPECT_NE(shown.find("Version 2.02"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x0e'), std::string::npos) << shown;
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
  }
}

}  // namespace
