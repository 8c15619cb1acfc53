// Runs the program on a real terminal: a detached tmux server of its own, one 80 x 25
// pane without a status row, read back with capture-pane.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e_ui {

// Single-quotes s for sh.
std::string ShellQuote(const std::string& s);

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts shell_command (run by sh) in the pane. False when tmux could not start.
  bool Start(const std::string& shell_command);
  // tmux send-keys with these key names ("Down", "Escape", "C-c") or literal text.
  void SendKeys(const std::vector<std::string>& keys);
  // The pane's rows (25): text without trailing blanks; with escapes, every cell and
  // the SGR sequences that set their attributes.
  std::vector<std::string> Capture(bool escapes = false);
  // Polls check on the captured rows every 50 ms until it is true (returns true) or
  // timeout_ms have passed (returns false).
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& check, int timeout_ms = 10000,
               bool escapes = false);
  std::string folder() const { return temp_.path().string(); }

 private:
  std::string Tmux(const std::string& arguments);
  testsupport::TempDir temp_;
  std::string socket_;
};

// Makes hd/, fd/ and config/ in the pane's folder and starts the program in the pane
// on a drive map of them (A: fixed, B: floppy) with arguments (words for sh), between
// two stty -g of the terminal (written to before and after); its exit status is
// written to status. The pane stays open afterwards, showing what the program left.
bool StartProgram(TmuxPane& pane, const std::string& arguments = "");

// One cell of a captured row: its text (a character's UTF-8 bytes, or "" for the
// second cell of a wide character) and whether it is shown in reverse video.
struct ShownCell {
  std::string text;
  bool reverse = false;
};
// The cells of a row captured with escapes.
std::vector<ShownCell> ParseRow(const std::string& row);
// The 1-based column at which text starts in a row captured without escapes, or 0.
int ColumnOf(const std::string& row, const std::string& text);

// Waits until path exists (bounded as WaitFor) and reads it; the writer should move the
// file into place whole.
bool WaitForFile(const std::string& path, std::string& contents, int timeout_ms = 10000);

}  // namespace e2e_ui
