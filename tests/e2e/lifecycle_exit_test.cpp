#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::ShellQuote;
using testsupport::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

std::string Words(const std::vector<std::string>& arguments) {
  std::string words;
  for (const std::string& a : arguments) words += " " + ShellQuote(a);
  return words;
}

Outcome RunWithoutTerminal(const TempDir& temp, const std::string& drives, const std::vector<std::string>& arguments);

Outcome RunWithoutTerminal(const TempDir& temp, const std::string& drives, const std::string& argument = "") {
  return RunWithoutTerminal(temp, drives,
                            argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument});
}

// Runs the program without a terminal: standard input from /dev/null, the outputs to
// files.
Outcome RunWithoutTerminal(const TempDir& temp, const std::string& drives, const std::vector<std::string>& arguments) {
  const std::string d = temp.path().string();
  std::filesystem::create_directories(d + "/config");
  const std::string command = "env -u MIRALOFT LANG=C.UTF-8 MIRALOFT_DRIVES=" + ShellQuote(drives) +
                              " XDG_CONFIG_HOME=" + ShellQuote(d + "/config") + " " + ShellQuote(MIRALOFT_BINARY) +
                              Words(arguments) + " </dev/null >" + ShellQuote(d + "/out") + " 2>" +
                              ShellQuote(d + "/err");
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHostFile(d + "/out"), ReadHostFile(d + "/err")};
}

TEST(LifecycleWithoutTerminal, MalformedDriveMapEndsWithItsMessageAndStatusOne) {
  TempDir d;
  const Outcome r = RunWithoutTerminal(d, "A=tape:" + d.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("miraloft: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminal"), std::string::npos) << "the drive map is checked first: " << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(LifecycleWithoutTerminal, NoTerminalEndsWithAMessageAndStatusOne) {
  TempDir d;
  std::filesystem::create_directories(d.path().string() + "/hd");
  const Outcome r = RunWithoutTerminal(d, "A=fixed:" + d.path().string() + "/hd");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("miraloft: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// An argument code page 932 cannot hold would lose characters on the way into the
// program: it is refused before anything else happens.
TEST(LifecycleWithoutTerminal, AnArgumentWithoutACodePage932FormEndsWithAMessage) {
  TempDir d;
  std::filesystem::create_directories(d.path().string() + "/hd");
  const Outcome r = RunWithoutTerminal(d, "A=fixed:" + d.path().string() + "/hd", "-wC:\\\xF0\x9F\x98\x80");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("code page 932"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminal"), std::string::npos) << "the arguments are checked first: " << r.err;
}

// Mistakes in the set-up end the run at its start with a message naming the mistake and
// status 1, before the terminal is taken (a mistake in the drive map also before any
// drive folder is made); a right
// set-up gets as far as the terminal.
TEST(LifecycleWithoutTerminal, SetUpMistakesEndTheRunBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool images_in_folder;  // B:'s folder holds two disk images and no index file
    const char* floppy;     // B:'s folder below the test's, or its glob
    const char* message;    // empty: the run starts
  } cases[] = {
      {"an unmapped source drive", {"D:", "A:"}, false, "fd", "the source drive D: is not in the drive map"},
      {"an unmapped restore drive", {"B:", "E:"}, false, "fd", "the restore drive E: is not in the drive map"},
      {"a glob matching nothing", {"B:", "A:"}, false, "fd/DISK*", "matches no folder or disk image"},
      {"a folder of images", {"B:", "A:"}, true, "fd", "give the images as a glob, e.g. B=floppy:"},
      {"a floppy restore drive", {"A:", "B:"}, false, "fd", "is a floppy drive"},
      {"a right set-up", {"B:", "A:"}, true, "fd/DISK*", ""},
      {"a floppy drive without its folder yet", {"B:", "A:"}, false, "fd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string root = d.path().string();
    if (c.images_in_folder) {
      std::filesystem::create_directories(root + "/fd");
      std::filesystem::create_directories(root + "/empty");
      const std::vector<uint8_t> image = testsupport::FolderImage(root + "/empty", tools::kPc98TwoHd);
      ASSERT_TRUE(testsupport::WriteBytes(root + "/fd/DISK1.hdm", image));
      ASSERT_TRUE(testsupport::WriteBytes(root + "/fd/DISK2.hdm", image));
    }
    const std::string drives = "A=fixed:" + root + "/hd;B=floppy:" + root + "/" + c.floppy;
    const Outcome r = RunWithoutTerminal(d, drives, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (*c.message == '\0') {
      EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_NE(r.err.find(std::string("miraloft: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminal"), std::string::npos) << r.err;
    // The drive map is checked before its folders are made; the drives the options name
    // can be checked only once the option file on Z: is read.
    if (r.err.find("MIRALOFT_DRIVES: drive B:") != std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(root + "/hd")) << "a drive folder was made";
    }
  }
}

}  // namespace

namespace {

// A fatal error after the terminal was taken over (six drive arguments are too many):
// the message is on the terminal's normal screen, the status 1, the settings as before.
TEST(LifecycleOnTerminal, FatalErrorLeavesItsMessageOnTheNormalScreen) {
  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartProgram({"A:", "B:", "A:", "B:", "A:", "B:"}));
  const int status = tmux.WaitForExit();
  ASSERT_NE(status, -1);
  EXPECT_EQ(status, 1);
  const std::string before = tmux.ModesBefore();
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before, tmux.ModesAfter());

  const std::string message = reinterpret_cast<const char*>(u8"ドライブの指定が多過ぎます。");
  std::string screen;
  const bool shown = tmux.WaitForLines([&](const std::vector<std::string>& rows) {
    screen.clear();
    bool found = false;
    for (const std::string& row : rows) {
      screen += row + "\n";
      if (row == message) found = true;
    }
    return found;
  });
  EXPECT_TRUE(shown) << screen;
  EXPECT_EQ(screen.find(reinterpret_cast<const char*>(u8"ＭＩＲＡＬＯＦＴ")), std::string::npos)
      << "the program's screen is gone\n"
      << screen;
}

}  // namespace

namespace {

// A terminal type the screen cannot be drawn on (dumb cannot move the cursor) is refused
// at once, as one curses does not know: status 1, a message naming it, the terminal as
// it was.
TEST(LifecycleOnTerminal, ATerminalTypeItCannotDrawOnEndsWithAMessageAndStatusOne) {
  struct Case {
    const char* term;
    const char* message;
  };
  const Case cases[] = {
      {"dumb", "miraloft: cannot use the terminal type dumb: it cannot move the cursor"},
      {"miraloft-no-such-type", "miraloft: cannot use the terminal type miraloft-no-such-type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    testsupport::Tmux tmux;
    ASSERT_TRUE(tmux.StartProgram({}, {std::string("TERM=") + c.term}));
    EXPECT_EQ(tmux.WaitForExit(), 1) << tmux.Capture();
    // The message alone, nothing drawn or left over before or after it.
    const std::vector<std::string> lines = tmux.Lines();
    ASSERT_GE(lines.size(), 2u) << tmux.Capture();
    EXPECT_EQ(lines[0], c.message) << tmux.Capture();
    EXPECT_EQ(lines[1], "exit=1") << tmux.Capture();
    EXPECT_FALSE(tmux.ModesBefore().empty());
    EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  }
}

}  // namespace
