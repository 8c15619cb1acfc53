// A tmux server of a test's own, on a private socket, running one program in an
// 80 x 25 pane, for tests of what the program shows on a real terminal and how it takes
// keys. Waits are bounded polls that give up at a deadline.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// s single-quoted for sh.
std::string ShellQuote(std::string_view s);

// How the program is run: from the host folder cwd, on the drive map drives
// (MIRALOFT_DRIVES), with Z: in config_home/miraloft (XDG_CONFIG_HOME), with the locale
// from LANG=C.UTF-8 alone and MIRALOFT and MIRALOFT_PATH unset; env holds further
// NAME=value settings (MIRALOFT_PATH, HOME); pid_file, when set, gets the program's
// process number before it starts.
struct ProgramSetup {
  std::string cwd;
  std::string drives;
  std::string config_home;
  std::vector<std::string> env;
  std::string pid_file = {};
};
// The sh command line that runs the program with args so.
std::string ProgramLine(const ProgramSetup& setup, const std::vector<std::string>& args = {});

class Tmux {
 public:
  Tmux();   // makes the private folder (socket, configuration, files of the test)
  ~Tmux();  // kills the server and removes the folder
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Whether tmux can be run at all.
  static bool Available();

  // Starts the session running command (argv, no shell) in a width x height pane, in
  // Dir(), with LANG and LC_ALL set to C.UTF-8 and TERM to tmux-256color. The pane stays
  // after the command ends, so what it left can still be read. False when tmux failed.
  bool Start(const std::vector<std::string>& command, int width = 80, int height = 25);

  // Starts the session running shell_line with sh between two records of the terminal's
  // modes (ModesBefore, ModesAfter), then has the shell keep the line's exit status for
  // WaitForExit, show it as "exit=N" and stay on: a pane whose program has ended may
  // lose its last lines (tmux 3.3a), remain-on-exit notwithstanding.
  bool StartShell(const std::string& shell_line, int width = 80, int height = 25);

  // Makes drives A: (fixed, Dir()/A), B: and C: (floppies, Dir()/B and Dir()/C) and Z:
  // (Dir()/config/miraloft), and runs the program with args from A:\ as StartShell
  // runs a line, with HOME=Dir() and env (as ProgramSetup takes it).
  bool StartProgram(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});

  // After StartShell: waits until the line has ended and the pane shows so; its exit
  // status, or -1 when it had not ended by the deadline.
  int WaitForExit(int timeout_ms = 10000);
  // The terminal's modes (stty -g) before and after the line of StartShell; empty until
  // written.
  std::string ModesBefore() const;
  std::string ModesAfter() const;

  // Keys by tmux name ("Up", "Escape", "C-c", "Enter", "F1").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is (UTF-8).
  void SendText(std::string_view utf8);
  void Resize(int width, int height);
  // Closes the terminal: the server ends, and with it the pane and its pseudo-terminal.
  void KillServer();

  // The pane's rows as UTF-8 text; with attributes, every cell to the row's end and SGR
  // sequences where the attributes change (for Cells).
  std::vector<std::string> Lines(bool attributes = false);
  std::string Capture(bool attributes = false);

  // Polls the pane until done holds for what it shows; false when it still did not at
  // the deadline.
  bool WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms = 10000);
  bool WaitForLines(const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms = 10000,
                    bool attributes = false);
  bool WaitForText(std::string_view text, int timeout_ms = 10000);

  // The private folder, for files the command writes.
  const std::string& Dir() const { return dir_; }

 private:
  // Runs tmux on the private socket with args; its output.
  std::string Run(const std::vector<std::string>& args, int* status = nullptr);

  TempDir temp_{"miraloft-tmux"};
  std::string dir_ = temp_.path().string();
  std::string socket_ = dir_ + "/socket";
  bool started_ = false;
};

// Cells that UTF-8 text takes on a terminal (wcwidth in C.UTF-8, as tmux counts them).
int DisplayWidth(std::string_view utf8);

// The 1-based column at which text starts in a row captured without attributes, or 0
// when the row does not hold it.
int ColumnOf(std::string_view row, std::string_view text);

// One cell of a row captured with attributes: its character's UTF-8 bytes ("" for the
// second cell of a wide character) and whether it is shown in reverse video.
struct Cell {
  std::string text;
  bool reverse = false;
};
std::vector<Cell> Cells(std::string_view attributed_row);

// Whether text starts in reverse video in a row captured with attributes; false when
// the row does not hold it.
bool ReverseAt(std::string_view attributed_row, std::string_view text);

}  // namespace testsupport
